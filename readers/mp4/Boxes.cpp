#include "readers/mp4/Boxes.h"

#include <algorithm>

#include "files/BinaryFile.h"
#include "readers/Bytes.h"

namespace tagscope::mp4 {

std::string TypeBytes(std::uint32_t Type) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[std::size_t(i)] = char(Type >> (24 - 8 * i) & 0xFF);
    return s;
}

void BoxWalk::Warn(const std::string& Text) {
    if (std::find(FWarnings.begin(), FWarnings.end(), Text) == FWarnings.end())
        FWarnings.push_back(Text);
}

bool BoxWalk::Header(std::int64_t At, std::int64_t End, int Depth, Box& B) {
    // The words of a warning are made only for one: a walk meets many boxes and few warnings.
    const auto where = [&] { return std::string(Depth == 0 ? "in the file" : "inside its parent"); };
    std::array<std::uint8_t, 16> h{};
    const std::int64_t room = End - At;
    if (room < 8) {
        // Zero bytes of padding after the last box are common; anything else is cut.
        FFile.Seek(At);
        const std::int64_t got = FFile.Read(h.data(), room);
        if (std::any_of(h.begin(), h.begin() + got, [](std::uint8_t b) { return b != 0; }))
            Warn(std::to_string(room) + " bytes " + where() + " that are too few for a box header");
        return false;
    }
    // Eight bytes, and eight more only for a 64-bit size: a header read never reaches into
    // the audio of an mdat.
    FFile.Seek(At);
    std::int64_t got = FFile.Read(h.data(), 8);
    if (got < 8) {
        Warn("the file ends inside a box header");
        return false;
    }
    if (BE32(h, 0) == 1) got += FFile.Read(h.data() + 8, std::min<std::int64_t>(8, room - 8));
    const std::span<const std::uint8_t> b(h.data(), std::size_t(got));
    B.At = At;
    B.Type = BE32(b, 4);
    const std::uint32_t size = BE32(b, 0);
    std::int64_t header = 8;
    std::uint64_t total = size;
    if (size == 1) {
        if (got < 16) {
            Warn("a 64-bit box size cut short " + where());
            return false;
        }
        total = std::uint64_t(BE32(b, 8)) << 32 | BE32(b, 12);
        header = 16;
    } else if (size == 0) {
        total = std::uint64_t(room);
        B.ToEnd = true;
    }
    const auto name = [&] { return "a box \"" + TypeBytes(B.Type) + "\""; };
    if (total < std::uint64_t(header)) {
        Warn(name() + " with a size of " + std::to_string(total) + ", less than its header, at " +
             std::to_string(At));
        return false;
    }
    if (total > std::uint64_t(room)) {
        Warn(name() + " of " + std::to_string(total) + " bytes at " + std::to_string(At) +
             " runs past " + (Depth == 0 ? "the end of the file" : "its parent"));
        return false;
    }
    if (B.Type == Code("uuid")) header += 16;
    if (std::uint64_t(header) > total) {
        Warn(name() + " too short for its extended type at " + std::to_string(At));
        return false;
    }
    B.PayloadAt = At + header;
    B.End = At + std::int64_t(total);
    return true;
}

std::span<const std::uint8_t> BoxWalk::Payload(const Box& B, std::span<std::uint8_t> Buffer,
                                               std::int64_t Skip) {
    const std::int64_t from = B.PayloadAt + Skip;
    const std::int64_t count =
        std::clamp<std::int64_t>(B.End - from, 0, std::int64_t(Buffer.size()));
    FFile.Seek(from);
    const std::int64_t got = count > 0 ? FFile.Read(Buffer.data(), count) : 0;
    return Buffer.first(std::size_t(got));
}

}  // namespace tagscope::mp4
