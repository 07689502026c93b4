#pragma once
// The file that one fuzz input stands for. Most inputs are the file's bytes. An input that
// begins with HoleMark stands for a sparse file: after the mark come the hole's offset and
// length (LE32 each), then the stored bytes; the hole, that many zero bytes that take no
// space, stands at the offset (at most the end of the stored bytes). So a few bytes make
// files of gigabytes whose tags claim counts and sizes that only a hole can hold.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace checks {

inline constexpr std::string_view HoleMark = "sparse:";

class Input {
public:
    // Exactly these bytes.
    Input(const std::uint8_t* Data, std::size_t Size) : FStored(Data, Size) {}
    // Reads the hole mark when the input begins with it.
    static Input Decode(const std::uint8_t* Data, std::size_t Size) {
        const std::size_t head = HoleMark.size() + 8;
        if (Size < head || std::memcmp(Data, HoleMark.data(), HoleMark.size()) != 0)
            return {Data, Size};
        const auto le32 = [&](std::size_t At) {
            return std::int64_t(Data[At]) | std::int64_t(Data[At + 1]) << 8 |
                   std::int64_t(Data[At + 2]) << 16 | std::int64_t(Data[At + 3]) << 24;
        };
        Input in(Data + head, Size - head);
        in.FHoleAt = std::min(le32(HoleMark.size()), std::int64_t(Size - head));
        in.FHoleSize = le32(HoleMark.size() + 4);
        return in;
    }
    std::int64_t size() const { return std::int64_t(FStored.size()) + FHoleSize; }
    // Byte I of the file, 0 <= I < size().
    std::uint8_t operator[](std::int64_t I) const {
        if (I < FHoleAt) return FStored[std::size_t(I)];
        if (I < FHoleAt + FHoleSize) return 0;
        return FStored[std::size_t(I - FHoleSize)];
    }
    std::int64_t HoleAt() const { return FHoleAt; }
    std::int64_t HoleSize() const { return FHoleSize; }
    std::span<const std::uint8_t> Stored() const { return FStored; }

    // Writes the file's bytes from From on to Path (created or replaced), the hole as a hole.
    bool WriteTo(const std::string& Path, std::int64_t From = 0) const {
        const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const auto put = [&](std::int64_t Begin, std::int64_t End, std::int64_t Stored) {
            for (std::int64_t done = Begin; done < End;) {
                const ssize_t n = ::pwrite(fd, FStored.data() + Stored + (done - Begin),
                                           std::size_t(End - done), off_t(done - From));
                if (n <= 0) return false;
                done += n;
            }
            return true;
        };
        const std::int64_t tail = FHoleAt + FHoleSize;
        bool ok = put(std::max(From, std::int64_t(0)), std::max(From, FHoleAt),
                      std::max(From, std::int64_t(0)));
        ok = ok && ::ftruncate(fd, off_t(std::max(std::int64_t(0), size() - From))) == 0;
        ok = ok && put(std::max(From, tail), size(), std::max(From, tail) - FHoleSize);
        return (::close(fd) == 0) && ok;
    }

private:
    std::span<const std::uint8_t> FStored;
    std::int64_t FHoleAt = 0;
    std::int64_t FHoleSize = 0;
};

}  // namespace checks
