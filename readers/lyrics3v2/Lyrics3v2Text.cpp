/*
 * Reads the fields of a Lyrics3v2 block found among a file's trailing tags and keeps them as UTF-8
 * text, limited per field, in total and in number; a file without the block loads successfully
 * with nothing in it.
 */
#include "readers/Lyrics3v2Text.h"

#include <algorithm>
#include <string_view>

#include "files/BinaryFile.h"
#include "readers/Guarded.h"
#include "readers/StandardText.h"
#include "readers/ape/TrailingTags.h"
#include "readers/UTF8.h"

namespace tagscope {

bool Lyrics3v2Text::Load(BinaryFile& File) {
    Clear();
    std::string bytes;
    const TrailingTags tags = FindTrailingTags(File, 0, &bytes);
    if (tags.Lyrics3v2At < 0) return true;
    FBlock.Exists = true;
    FBlock.Size = std::int32_t(tags.Lyrics3v2Size);
    // One budget for the whole block: once it is spent, later fields still get their ID and stored
    // size, but their text is cut to nothing.
    std::size_t textLeft = TagTextLimit;
    WalkLyrics3v2(bytes, [&](std::string_view ID, std::string_view Text) {
        if (FBlock.Fields.size() >= TagEntryLimit) {
            FBlock.FieldsCut = true;
            return;
        }
        Lyrics3v2Field& field = FBlock.Fields.emplace_back();
        field.ID = ID;
        field.Size = std::uint32_t(Text.size());
        // Latin-1 never shrinks in UTF-8, so more than the limit is never needed.
        AppendLatin1(field.Text, Text.substr(0, std::min(Text.size(), TextValueLimit)));
        // CutUTF8 stands left of the || because it also trims the text, which a short-circuit
        // would skip.
        field.Cut =
            CutUTF8(field.Text, std::min(TextValueLimit, textLeft)) || Text.size() > TextValueLimit;
        textLeft -= field.Text.size();
    });
    return true;
}

bool Lyrics3v2Text::LoadFromFile(const std::string& FileName) {
    return LoadByPath(*this, FileName);
}

bool Lyrics3v2Text::LoadFromFile(File& File) {
    return ClearedOnFailure(*this, [&] {
        BinaryFile file(File);
        return Load(file);
    });
}

}  // namespace tagscope
