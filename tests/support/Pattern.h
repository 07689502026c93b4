#pragma once
// Files whose every byte tells where it came from, and changes made to them in place: what the
// tests of the file layer read back.
#include <cstddef>
#include <cstdint>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "testkit/Bytes.h"

// Byte i of a pattern file is i mod 251, so any slice shows where it came from.
inline Bytes Pattern(std::size_t Size) {
    Bytes b(Size);
    for (std::size_t i = 0; i < Size; ++i) b[i] = std::uint8_t(i % 251);
    return b;
}

// Writes B over the file's bytes at Position.
inline void Overwrite(const std::string& Path, std::int64_t Position, const Bytes& B) {
    const int fd = open(Path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, B.data(), B.size(), Position), ssize_t(B.size()));
    close(fd);
}
