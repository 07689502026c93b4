/*
 * Walks a Vorbis setup header bit by bit to reach the mode list at its end, then uses the modes'
 * block flags to count the samples a run of audio packets adds. The header does not say how long
 * its parts are, so codebooks, floors, residues and mappings must be parsed in that order, each
 * one's end being the next one's start. The parsers share one Bits cursor, and counts read earlier
 * bound the indices read later. A value out of range, or data that runs out, ends the walk with
 * nullopt.
 */
#include "readers/ogg/VorbisSetup.h"

#include <cmath>

namespace tagscope {

namespace {

// Bits packed from each byte's least significant bit on, as Vorbis packs them. A read past the
// end gives zeros and marks the reader bad, so that every loop over a count ends with the data.
class Bits {
public:
    explicit Bits(std::span<const std::uint8_t> B) : FB(B) {}
    std::uint32_t Read(unsigned Count) {
        std::uint32_t v = 0;
        // FAt never passes the end, so the subtraction cannot wrap. A short read moves to the end
        // instead of leaving the last bits, so later reads of one bit or more fail too.
        if (std::uint64_t(FB.size()) * 8 - FAt < Count) {
            FBad = true;
            FAt = std::uint64_t(FB.size()) * 8;
            return 0;
        }
        for (unsigned i = 0; i < Count; ++i, ++FAt)
            v |= std::uint32_t(FB[std::size_t(FAt >> 3)] >> (FAt & 7) & 1) << i;
        return v;
    }
    // Count has 64 bits because a lookup table's size can pass 32; it is compared with what is
    // left before it is added, so FAt cannot overflow.
    bool Skip(std::uint64_t Count) {
        if (std::uint64_t(FB.size()) * 8 - FAt < Count) FBad = true;
        FAt = FBad ? std::uint64_t(FB.size()) * 8 : FAt + Count;
        return !FBad;
    }
    bool Bad() const { return FBad; }

private:
    std::span<const std::uint8_t> FB;
    std::uint64_t FAt = 0;
    bool FBad = false;
};

// The bits a value below 2^n takes: the position of its highest set bit, from 1; 0 for 0.
unsigned ILog(std::uint32_t V) {
    unsigned n = 0;
    for (; V; V >>= 1) ++n;
    return n;
}

// The greatest r whose Dimensions-th power is at most Entries (a lookup table of type 1).
std::uint64_t Lookup1Values(std::uint32_t Entries, std::uint32_t Dimensions) {
    const auto power = [&](std::uint64_t R) {
        std::uint64_t p = 1;
        for (std::uint32_t i = 0; i < Dimensions && p <= Entries; ++i) p *= R;
        return p;
    };
    // The floating-point root can land just off, so the loops settle it in integers: should 125
    // and 3 give 4, power(5) = 125 lifts it to 5. Dimensions must not be 0: each power would be 1
    // and the second loop would not end.
    auto r = std::uint64_t(std::floor(std::pow(double(Entries), 1.0 / Dimensions)));
    while (r > 0 && power(r) > Entries) --r;
    while (power(r + 1) <= Entries) ++r;
    return r;
}

bool Codebook(Bits& B) {
    if (B.Read(24) != 0x564342) return false;  // "BCV"
    const std::uint32_t dimensions = B.Read(16), entries = B.Read(24);
    if (B.Read(1) == 0) {
        const bool sparse = B.Read(1) != 0;
        for (std::uint32_t i = 0; i < entries && !B.Bad(); ++i)
            if (!sparse || B.Read(1)) B.Read(5);
    } else {
        std::uint32_t length = B.Read(5) + 1;
        // Each pass reads how many entries share this length, in a field just wide enough for
        // those left: of 8 entries the first count takes 4 bits, and if it is 2, the next takes 3.
        // Counts of 0 still use up lengths, so the limit of 32 ends the loop.
        for (std::uint32_t at = 0; at < entries && !B.Bad(); ++length) {
            if (length > 32) return false;
            at += B.Read(ILog(entries - at));
            if (at > entries) return false;
        }
    }
    const std::uint32_t lookup = B.Read(4);
    if (lookup > 2) return false;
    if (lookup == 0) return !B.Bad();
    B.Skip(64);  // minimum and delta
    const std::uint32_t valueBits = B.Read(4) + 1;
    B.Skip(1);
    if (lookup == 1 && dimensions == 0) return false;
    // Type 1 shares one list of values among the dimensions, type 2 has a value for each entry and
    // dimension: 81 entries of 4 dimensions take 3 values or 324.
    const std::uint64_t values =
        lookup == 1 ? Lookup1Values(entries, dimensions) : std::uint64_t(entries) * dimensions;
    return B.Skip(values * valueBits);
}

bool Floor(Bits& B, std::uint32_t Books) {
    const std::uint32_t type = B.Read(16);
    if (type == 0) {
        B.Skip(8 + 16 + 16 + 6 + 8);  // order, rate, bark map size, amplitude bits and offset
        const std::uint32_t books = B.Read(4) + 1;
        for (std::uint32_t i = 0; i < books; ++i)
            if (B.Read(8) >= Books) return false;
        return !B.Bad();
    }
    if (type != 1) return false;
    const std::uint32_t partitions = B.Read(5);
    std::vector<std::uint32_t> classOf(partitions);
    std::uint32_t classes = 0;
    // Definitions follow for class 0 up to the highest class named, even where a number between is
    // unused: partitions of classes 0, 2 and 2 bring three.
    for (std::uint32_t& c : classOf) {
        c = B.Read(4);
        classes = std::max(classes, c + 1);
    }
    std::vector<std::uint32_t> dimensions(classes);
    for (std::uint32_t c = 0; c < classes; ++c) {
        dimensions[c] = B.Read(3) + 1;
        const std::uint32_t subclasses = B.Read(2);
        if (subclasses && B.Read(8) >= Books) return false;
        for (std::uint32_t j = 0; j < 1u << subclasses; ++j)
            if (B.Read(8) > Books) return false;  // the book plus one, 0 for none
    }
    B.Skip(2);  // multiplier
    const std::uint32_t rangeBits = B.Read(4);
    for (const std::uint32_t c : classOf) B.Skip(std::uint64_t(dimensions[c]) * rangeBits);
    return !B.Bad();
}

bool Residue(Bits& B, std::uint32_t Books) {
    if (B.Read(16) > 2) return false;
    B.Skip(24 + 24 + 24);  // begin, end, partition size
    const std::uint32_t classifications = B.Read(6) + 1;
    if (B.Read(8) >= Books) return false;
    // The cascades all come before the first book number, so they are kept. Each set bit stands
    // for one book: low bits 5 and high bits 2 give 21, which is bits 0, 2 and 4, so three numbers
    // follow.
    std::vector<std::uint32_t> cascade(classifications);
    for (std::uint32_t& c : cascade) {
        c = B.Read(3);
        if (B.Read(1)) c |= B.Read(5) << 3;
    }
    for (const std::uint32_t c : cascade)
        for (unsigned j = 0; j < 8; ++j)
            if ((c >> j & 1) && B.Read(8) >= Books) return false;
    return !B.Bad();
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the counts in the order the header gives them.
bool Mapping(Bits& B, unsigned Channels, std::uint32_t Floors, std::uint32_t Residues) {
    if (B.Read(16) != 0) return false;
    const std::uint32_t submaps = B.Read(1) ? B.Read(4) + 1 : 1;
    if (B.Read(1)) {
        const std::uint32_t steps = B.Read(8) + 1;
        // Channels must be at least 1 here. Two channels take 1 bit, six take 3; mono takes none,
        // so both numbers read as 0 and any coupling is refused.
        const unsigned width = ILog(Channels - 1);
        for (std::uint32_t i = 0; i < steps; ++i) {
            const std::uint32_t magnitude = B.Read(width), angle = B.Read(width);
            if (magnitude == angle || magnitude >= Channels || angle >= Channels) return false;
        }
    }
    if (B.Read(2) != 0) return false;
    if (submaps > 1)
        for (unsigned c = 0; c < Channels; ++c)
            if (B.Read(4) >= submaps) return false;
    for (std::uint32_t i = 0; i < submaps; ++i) {
        B.Skip(8);
        if (B.Read(8) >= Floors || B.Read(8) >= Residues) return false;
    }
    return !B.Bad();
}

}  // namespace

std::optional<std::vector<bool>> VorbisModeBlockFlags(std::span<const std::uint8_t> Packet,
                                                      unsigned Channels) {
    static constexpr std::uint8_t Head[] = {5, 'v', 'o', 'r', 'b', 'i', 's'};
    if (Channels == 0 || Packet.size() < sizeof Head ||
        !std::equal(std::begin(Head), std::end(Head), Packet.begin()))
        return std::nullopt;
    Bits b(Packet.subspan(sizeof Head));
    const std::uint32_t books = b.Read(8) + 1;
    for (std::uint32_t i = 0; i < books; ++i)
        if (!Codebook(b)) return std::nullopt;
    const std::uint32_t times = b.Read(6) + 1;
    for (std::uint32_t i = 0; i < times; ++i)
        if (b.Read(16) != 0) return std::nullopt;
    const std::uint32_t floors = b.Read(6) + 1;
    for (std::uint32_t i = 0; i < floors; ++i)
        if (!Floor(b, books)) return std::nullopt;
    const std::uint32_t residues = b.Read(6) + 1;
    for (std::uint32_t i = 0; i < residues; ++i)
        if (!Residue(b, books)) return std::nullopt;
    const std::uint32_t mappings = b.Read(6) + 1;
    for (std::uint32_t i = 0; i < mappings; ++i)
        if (!Mapping(b, Channels, floors, residues)) return std::nullopt;
    const std::uint32_t modes = b.Read(6) + 1;
    std::vector<bool> flags(modes);
    for (std::uint32_t i = 0; i < modes; ++i) {
        flags[i] = b.Read(1) != 0;
        if (b.Read(16) != 0 || b.Read(16) != 0 || b.Read(8) >= mappings) return std::nullopt;
    }
    // Zeros read past the end would pass the checks on the modes, so the closing framing bit,
    // which must be 1, and Bad() catch a header cut short there.
    if (b.Read(1) != 1 || b.Bad()) return std::nullopt;
    return flags;
}

std::optional<std::int64_t>
VorbisPacketSamples(const std::vector<std::optional<std::uint8_t>>& FirstBytes,
                    const std::vector<bool>& LongBlock, std::uint32_t BlockSize0,
                    std::uint32_t BlockSize1) {
    // LongBlock must hold at least one mode, as a result of VorbisModeBlockFlags does. A single
    // mode takes 0 bits; 64, the most a header can list, take 6, which still fit in the first byte
    // above the packet type bit.
    const unsigned modeBits = ILog(std::uint32_t(LongBlock.size() - 1));
    std::int64_t samples = 0;
    std::uint32_t previous = 0;
    for (const auto& first : FirstBytes) {
        if (!first) continue;
        if (*first & 1) return std::nullopt;
        const std::uint32_t mode = std::uint32_t(*first >> 1) & ((1u << modeBits) - 1);
        if (mode >= LongBlock.size()) return std::nullopt;
        const std::uint32_t block = LongBlock[mode] ? BlockSize1 : BlockSize0;
        // Blocks of 256, 2048 and 2048 add 0, then 64 + 512 = 576, then 1024: 1600 in all. A
        // zero-length packet leaves previous as it was.
        if (previous) samples += previous / 4 + block / 4;
        previous = block;
    }
    return samples;
}

}  // namespace tagscope
