#include "readers/ReaderTable.h"

#include <exception>

#include "readers/File.h"

namespace tagscope {

const ReaderKind* ReaderForSignature(File& F) {
    try {
        std::array<std::uint8_t, SignatureSize> start{};
        const std::int64_t got = F.Read(0, start.data(), std::int64_t(start.size()));
        const std::span<const std::uint8_t> head(start.data(), std::size_t(got));
        // A stream behind an ID3v2 tag (and its footer) starts where the tag ends.
        std::array<std::uint8_t, SignatureSize> after{};
        std::span<const std::uint8_t> behind = head;
        if (got >= 10 && start[0] == 'I' && start[1] == 'D' && start[2] == '3' &&
            (start[6] | start[7] | start[8] | start[9]) < 0x80) {
            const std::int64_t at = 10 +
                                    (std::int64_t(start[6]) << 21 | std::int64_t(start[7]) << 14 |
                                     std::int64_t(start[8]) << 7 | start[9]) +
                                    (start[5] & 0x10 ? 10 : 0);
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
