/*
 * Works backwards from the end of a file to find where the trailing ID3v1, Lyrics3v2 and APE tags
 * begin. One look at the last 160 bytes settles most cases; a Lyrics3v2 block and an APE footer
 * before it take reads of their own. Each tag accepted lowers End, and the next one is looked for
 * directly before it. The APE footer found, wherever it stood, is decoded once at the end to learn
 * where its tag starts.
 */
#include "readers/ape/TrailingTags.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "files/BinaryFile.h"
#include "readers/Bytes.h"
#include "readers/ape/Footer.h"

namespace tagscope {

namespace {

constexpr std::int64_t FooterSize = 32;
constexpr std::int64_t TailSize = TrailerSize + FooterSize;

void ReadAll(BinaryFile& File, std::int64_t At, void* Into, std::int64_t Count) {
    File.Seek(At);
    if (File.Read(Into, Count) != Count) throw FileError("The end of the file cannot be read");
}

// Count bytes at At: where the file holds them in memory (its last window), else read into
// Buffer.
const std::uint8_t* HeldOrRead(BinaryFile& File, std::int64_t At, std::uint8_t* Buffer,
                               std::int64_t Count) {
    // Held may give no pointer or fewer bytes than asked for, so its count is compared before the
    // pointer is used; otherwise the bytes are copied. Buffer must outlive the result, which may
    // point into it.
    File.Seek(At);
    std::int64_t held = 0;
    if (const unsigned char* bytes = File.Held(held); bytes && held >= Count) return bytes;
    ReadAll(File, At, Buffer, Count);
    return Buffer;
}

}  // namespace

TrailingTags FindTrailingTags(BinaryFile& File, std::int64_t Start, std::string* Lyrics3v2) {
    TrailingTags t;
    const std::int64_t size = File.Size();
    // A Start past the end would make the tail's length negative below.
    Start = std::clamp<std::int64_t>(Start, 0, size);
    t.End = size;
    // The last 160 bytes hold every mark but the footer before a Lyrics3v2 block.
    std::array<std::uint8_t, TailSize> buffer;  // used when the last window does not hold them
    const std::int64_t tailAt = std::max(Start, size - TailSize);
    const std::span<const std::uint8_t> tail(HeldOrRead(File, tailAt, buffer.data(), size - tailAt),
                                             std::size_t(size - tailAt));
    // Both ends are checked, so a mark that would begin before the tail of a short file is simply
    // absent.
    auto holds = [&](std::int64_t At, std::string_view Mark) {
        return At >= tailAt && At + std::int64_t(Mark.size()) <= size &&
               std::memcmp(tail.data() + (At - tailAt), Mark.data(), Mark.size()) == 0;
    };

    std::int64_t footerAt = -1;
    if (holds(size - FooterSize, "APETAGEX")) {
        footerAt = size - FooterSize;
    } else if (size - TrailerSize >= tailAt &&
               IsID3v1Trailer(tail.subspan(std::size_t(size - TrailerSize - tailAt)))) {
        t.ID3v1At = t.End = size - TrailerSize;
        // With 1000 bytes the trailer is at 872, the six digits at 857 and "LYRICS200" at 863.
        const std::int64_t digitsAt = t.ID3v1At - Lyrics3v2EndSize;
        if (holds(t.ID3v1At - FooterSize, "APETAGEX")) {
            footerAt = t.ID3v1At - FooterSize;
        } else if (holds(digitsAt + 6, "LYRICS200") && digitsAt >= tailAt) {
            const std::string_view digits(
                reinterpret_cast<const char*>(tail.data()) + (digitsAt - tailAt), 6);
            std::int64_t stored = 0;
            // Runs before the digits are checked: six characters cannot overflow, and the result
            // counts only once IsDecimal holds below.
            for (const char c : digits) stored = stored * 10 + (c - '0');
            const std::int64_t blockAt = digitsAt - stored;
            if (IsDecimal(digits) && stored >= Lyrics3v2BeginSize && blockAt >= Start) {
                std::string block(std::size_t(stored), '\0');
                ReadAll(File, blockAt, block.data(), stored);
                // The empty callback makes this a pure check of the fields.
                if (WalkLyrics3v2(block, [](std::string_view, std::string_view) {})) {
                    t.Lyrics3v2At = t.End = blockAt;
                    t.Lyrics3v2Size = stored;
                    if (Lyrics3v2) *Lyrics3v2 = std::move(block);
                    if (blockAt - FooterSize >= Start) {
                        std::array<char, 8> mark{};
                        ReadAll(File, blockAt - FooterSize, mark.data(), 8);
                        if (std::string_view(mark.data(), 8) == "APETAGEX")
                            footerAt = blockAt - FooterSize;
                    }
                }
            }
        }
    }
    if (footerAt < 0) return t;

    t.APEFooterAt = footerAt;
    std::array<std::uint8_t, FooterSize>& footer = t.APEFooter;
    if (footerAt >= tailAt)
        std::memcpy(footer.data(), tail.data() + (footerAt - tailAt), FooterSize);
    else
        ReadAll(File, footerAt, footer.data(), FooterSize);
    // A 1000-byte file with its footer at 968, a stored size of 200 and a header gives 232 bytes,
    // so the tag starts at 768. Where the size does not fit, APEFooterAt and APEFooter stay filled
    // and only APEAt stays -1.
    const std::int64_t total = ape::TagBytes(footer);
    if (total > 0 && total <= footerAt + FooterSize - Start)
        t.APEAt = t.End = footerAt + FooterSize - total;
    return t;
}

}  // namespace tagscope
