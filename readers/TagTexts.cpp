#include "readers/TagTexts.h"

#include <algorithm>
#include <exception>
#include <string_view>

#include "files/BinaryFile.h"
#include "files/File.h"
#include "readers/Guarded.h"
#include "readers/TrailingTags.h"
#include "readers/UTF8.h"

namespace tagscope {

void TagTexts::Clear() {
    FID3v1.Clear();
    FID3v2.Clear();
    FAPE.Clear();
    FLyrics3v2 = {};
    FID3v1Read = FID3v2Read = FAPERead = FLyrics3v2Read = false;
}

void TagTexts::LoadLyrics3v2(BinaryFile& File, Lyrics3v2Block& Block) {
    Block = {};
    std::string bytes;
    // The APE tag's extent is no matter here.
    const TrailingTags tags = FindTrailingTags(File, nullptr, 0, &bytes);
    if (tags.Lyrics3v2At < 0) return;
    Block.Exists = true;
    Block.Size = std::int32_t(tags.Lyrics3v2Size);
    std::size_t textLeft = TagTextLimit;
    WalkLyrics3v2(bytes, [&](std::string_view ID, std::string_view Text) {
        if (Block.Fields.size() >= TagEntryLimit) {
            Block.FieldsCut = true;
            return;
        }
        Lyrics3v2Field& field = Block.Fields.emplace_back();
        field.ID = ID;
        field.Size = std::uint32_t(Text.size());
        // Latin-1 never shrinks in UTF-8, so more than the limit is never needed.
        AppendLatin1(field.Text, Text.substr(0, std::min(Text.size(), TextValueLimit)));
        field.Cut =
            CutUTF8(field.Text, std::min(TextValueLimit, textLeft)) || Text.size() > TextValueLimit;
        textLeft -= field.Text.size();
    });
}

bool TagTexts::LoadFromFile(const std::string& FileName) { return LoadByPath(*this, FileName); }

bool TagTexts::LoadFromFile(File& File) {
    Clear();
    if (!File.IsOpen()) return false;  // as a path that cannot be opened
    try {
        BinaryFile file(File);
        // Each tag's load catches its own failure, so that one unreadable part leaves the others.
        auto loadOne = [&file](auto& Reader) {
            try {
                return Reader.Load(file);
            } catch (const std::exception&) {
                Reader.Clear();
                return false;
            }
        };
        FID3v1Read = loadOne(FID3v1);
        FID3v2Read = loadOne(FID3v2);
        FAPERead = loadOne(FAPE);
        try {
            LoadLyrics3v2(file, FLyrics3v2);
            FLyrics3v2Read = true;
        } catch (const std::exception&) {
            FLyrics3v2 = {};
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace tagscope
