/*
 * Decodes box headers, serves the file's bytes from one held block, and words the warnings of a
 * walk. A walk asks Blocks for each header; common headers are settled inline in BoxWalk, and
 * OtherHeader takes those left over and either fills in the Box or warns and ends that parent.
 * Blocks keeps a single range at a time, so a span it returned is good only until the next
 * request, and how far it reads ahead depends on the reach its caller last set.
 */
#include "readers/mp4/Boxes.h"

#include <algorithm>
#include <cstring>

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

// The constructor keeps a number's bits as unsigned 64-bit, so a signed one is cast back here: -5
// is held as 2^64 - 5 and prints as -5 again.
void Word::AppendTo(std::string& Out) const {
    if (!FNumber)
        Out.append(FText);
    else if (FSigned)
        Out.append(std::to_string(std::int64_t(FValue)));
    else
        Out.append(std::to_string(FValue));
}

std::string Words(std::initializer_list<Word> Parts) {
    std::string out;
    for (const Word& w : Parts) w.AppendTo(out);
    return out;
}

Blocks::Blocks(BinaryFile& File) : FFile(File), FSize(File.Size()) {}

std::span<const std::uint8_t> Blocks::Fetch(std::int64_t Position, std::int64_t Count) {
    if (Position < 0 || Position >= FSize || Count <= 0) return {};
    Count = std::min({Count, BlockSize, FSize - Position});
    FFile.Seek(Position);
    std::int64_t held = 0;
    if (const unsigned char* bytes = FFile.Held(held); bytes && held >= Count) {
        FData = bytes;
        FCount = held;
    } else {
        // With a reach at or before Position, ahead is zero or negative and Count wins. At
        // position 1000 with a reach of 1600, a request for 8 bytes reads 600.
        const std::int64_t ahead = std::min({BlockSize, FReach - Position, FSize - Position});
        FCount = 0;  // a read that throws leaves nothing held
        FCount = FFile.Read(FBlock.data(), std::max(Count, ahead));
        FData = FBlock.data();
    }
    FStart = Position;
    return {FData, std::size_t(std::min(Count, FCount))};
}

std::span<const std::uint8_t> Blocks::Exact(std::int64_t Position, std::int64_t Count) {
    const auto b = At(Position, Count);
    if (std::int64_t(b.size()) != Count) throw FileError("Unexpected end of the file");
    return b;
}

std::int64_t Blocks::Copy(std::int64_t Position, void* Out, std::int64_t Count) {
    // A larger copy goes straight to the file and leaves the held block as it was.
    if (Count <= BlockSize) {
        const auto b = At(Position, Count);
        if (!b.empty()) std::memcpy(Out, b.data(), b.size());
        return std::int64_t(b.size());
    }
    FFile.Seek(Position);
    return FFile.Read(Out, Count);
}

void BoxWalk::TooDeep() {
    Warn("boxes nested more than " + std::to_string(DepthLimit) +
         " deep; the deeper ones are not read");
}

void BoxWalk::TooMany() {
    Warn("more than " + std::to_string(BoxLimit) + " boxes; the rest are not read");
}

bool BoxWalk::OtherHeader(std::int64_t At, std::int64_t End, int Depth,
                          std::span<const std::uint8_t> H, Box& B) {
    // The words of a warning are made only for one: a walk meets many boxes and few warnings.
    const auto where = [&] {
        return std::string(Depth == 0 ? "in the file" : "inside its parent");
    };
    const std::int64_t room = End - At;
    if (room < 8) {
        // Zero bytes of padding after the last box are common; anything else is cut.
        const auto h = FBytes.At(At, room);
        if (std::any_of(h.begin(), h.end(), [](std::uint8_t b) { return b != 0; }))
            Warn(std::to_string(room) + " bytes " + where() + " that are too few for a box header");
        return false;
    }
    // Eight bytes, and eight more only for a 64-bit size: a header read never reaches into
    // the audio of an mdat.
    auto h = H;
    if (h.size() < 8) {
        Warn("the file ends inside a box header");
        return false;
    }
    B.At = At;
    B.Type = BE32(h, 4);
    const std::uint32_t size = BE32(h, 0);
    std::int64_t header = 8;
    std::uint64_t total = size;
    if (size == 1) {
        // This second request may replace the held block, so h is assigned anew and H must not be
        // used from here on.
        h = FBytes.At(At, std::min<std::int64_t>(16, room));
        if (h.size() < 16) {
            Warn("a 64-bit box size cut short " + where());
            return false;
        }
        total = std::uint64_t(BE32(h, 8)) << 32 | BE32(h, 12);
        header = 16;
    } else if (size == 0) {
        total = std::uint64_t(room);
        B.ToEnd = true;
    }
    const auto name = [&] { return "a box \"" + TypeBytes(B.Type) + "\""; };
    // A box of at least its header's size moves the walk forward; a smaller size could leave
    // Children at the same place.
    if (total < std::uint64_t(header)) {
        Warn(name() + " with a size of " + std::to_string(total) + ", less than its header, at " +
             std::to_string(At));
        return false;
    }
    // Compared unsigned, before the cast to a signed End below: once total is within room, the
    // cast and the sum cannot overflow.
    if (total > std::uint64_t(room)) {
        Warn(name() + " of " + std::to_string(total) + " bytes at " + std::to_string(At) +
             " runs past " + (Depth == 0 ? "the end of the file" : "its parent"));
        return false;
    }
    // The 16 bytes of extended type follow the size fields, so a uuid box's payload starts at 24,
    // or at 32 with a 64-bit size.
    if (B.Type == Code("uuid")) header += 16;
    if (std::uint64_t(header) > total) {
        Warn(name() + " too short for its extended type at " + std::to_string(At));
        return false;
    }
    B.PayloadAt = At + header;
    B.End = At + std::int64_t(total);
    return true;
}

}  // namespace tagscope::mp4
