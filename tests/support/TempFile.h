#pragma once
// Test helpers: files and folders that remove themselves; the bytes come from testkit/.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <array>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "testkit/Bytes.h"
#include "testkit/TempDir.h"

// One file with the given bytes in its own temporary folder.
class TempFile {
public:
    explicit TempFile(const Bytes& Content, const std::string& Name = "file.bin")
        : FPath(FDir.write(Name, Content)) {}
    template <std::size_t N>
    explicit TempFile(const std::array<std::uint8_t, N>& Content,
                      const std::string& Name = "file.bin")
        : TempFile(Bytes(Content.begin(), Content.end()), Name) {}
    const std::string& path() const { return FPath; }
    operator const std::string&() const { return FPath; }
    // Extends the file to Size bytes without writing them (a sparse hole reads as zeros).
    void resize(std::int64_t Size) const {
        std::filesystem::resize_file(FPath, std::uintmax_t(Size));
    }
    // Writes bytes at an absolute position (after resize, to place a tail in a sparse file).
    void writeAt(std::int64_t Position, const Bytes& B) const {
        std::fstream f(FPath, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(Position);
        f.write(reinterpret_cast<const char*>(B.data()), std::streamsize(B.size()));
    }

private:
    TempDir FDir;
    std::string FPath;
};

// Open file descriptors of this process, to show that loads close what they open.
inline int OpenFileCount() {
    int n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}
