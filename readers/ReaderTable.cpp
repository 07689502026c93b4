#include "readers/ReaderTable.h"

#include <exception>
#include <vector>

#include "readers/Bytes.h"
#include "files/File.h"

namespace tagscope {

const ReaderKind* ReaderForSignature(File& F) {
    try {
        std::array<std::uint8_t, SignatureSize> start{};
        const std::int64_t got = F.Read(0, start.data(), std::int64_t(start.size()));
        const std::span<const std::uint8_t> head(start.data(), std::size_t(got));
        // A stream behind an ID3v2 tag (and its footer) starts where the tag ends.
        const std::int64_t at = ID3v2TagEnd(head);
        std::vector<std::uint8_t> after;
        std::span<const std::uint8_t> behind = head;
        // Read as far as the row asks, once for every row before it that asked for less.
        const auto behindTag = [&](std::size_t Count) {
            if (at == 0 && Count <= SignatureSize) return behind;
            if (after.size() < Count) {
                after.resize(Count);
                after.resize(std::size_t(F.Read(at, after.data(), std::int64_t(Count))));
                behind = after;
            }
            return behind.first(std::min(behind.size(), Count));
        };
        for (const ReaderKind& kind : ReaderKinds) {
            if (kind.Where == SignatureAt::Start && kind.Signature(head)) return &kind;
            if (kind.Where == SignatureAt::BehindID3v2 &&
                kind.Signature(behindTag(kind.SignatureBytes)))
                return &kind;
        }
    } catch (const std::exception&) {}
    return nullptr;
}

}  // namespace tagscope
