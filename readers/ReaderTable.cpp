#include "readers/ReaderTable.h"

#include <exception>

#include "readers/Bytes.h"
#include "files/File.h"

namespace tagscope {

const ReaderKind* ReaderForSignature(File& F) {
    try {
        std::array<std::uint8_t, SignatureSize> start{};
        const std::int64_t got = F.Read(0, start.data(), std::int64_t(start.size()));
        const std::span<const std::uint8_t> head(start.data(), std::size_t(got));
        // A stream behind an ID3v2 tag (and its footer) starts where the tag ends.
        std::array<std::uint8_t, SignatureSize> after{};
        std::span<const std::uint8_t> behind = head;
        if (const std::int64_t at = ID3v2TagEnd(head); at > 0) {
            behind = std::span<const std::uint8_t>(
                after.data(), std::size_t(F.Read(at, after.data(), std::int64_t(after.size()))));
        }
        for (const ReaderKind& kind : ReaderKinds) {
            if (kind.Where == SignatureAt::Start && kind.Signature(head)) return &kind;
            if (kind.Where == SignatureAt::BehindID3v2 && kind.Signature(behind)) return &kind;
        }
    } catch (const std::exception&) {}
    return nullptr;
}

}  // namespace tagscope
