/*
 * Reads the same trailer as display text: fields become UTF-8 and the genre code becomes a name or
 * a number. The chosen code page is a setting of the object, used by later loads and left alone by
 * Clear. Load clears the fields before filling them, which matters because the text conversion
 * appends.
 */
#include "readers/ID3v1Text.h"

#include <array>
#include <exception>
#include <optional>
#include <string_view>

#include "files/BinaryFile.h"
#include "files/File.h"
#include "platform/CodePages.h"
#include "readers/Guarded.h"
#include "readers/StandardText.h"
#include "readers/Bytes.h"
#include "readers/UTF8.h"

namespace tagscope {

namespace {

// A field's bytes up to its first zero, less trailing blanks, as UTF-8, into Out: Windows-1252,
// or the code page Legacy.
void FieldText(std::string& Out, const std::array<std::uint8_t, TrailerSize>& T, std::size_t At,
               std::size_t Length, LegacyCodePage Legacy) {
    std::string_view field(reinterpret_cast<const char*>(T.data()) + At, Length);
    // Cutting at the zero comes first, so blanks before it are trimmed too: "Abba", two spaces, a
    // zero and leftover bytes give "Abba". Without a zero the whole field is kept.
    field = field.substr(0, field.find('\0'));
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    if (Legacy == LegacyCodePage::None)
        AppendWindows1252(Out, field);
    else
        AppendCodePage(Out, field, Legacy);
}

}  // namespace

void ID3v1Text::Clear() {
    FExists = false;
    for (std::string* s : {&FTitle, &FArtist, &FAlbum, &FYear, &FComment, &FGenre}) s->clear();
    FTrack = std::nullopt;
    FWarnings.clear();
}

// An empty name goes back to Windows-1252. An unknown one returns false and leaves the earlier
// choice in place. Texts already loaded are not converted again.
bool ID3v1Text::SetLegacyEncoding(std::string_view Name) {
    const std::optional<LegacyCodePage> codePage =
        Name.empty() ? LegacyCodePage::None : LegacyCodePageNamed(Name);
    if (codePage) FLegacyCodePage = std::uint8_t(*codePage);
    return codePage.has_value();
}

bool ID3v1Text::LoadFromFile(const std::string& FileName) { return LoadByPath(*this, FileName); }

bool ID3v1Text::LoadFromFile(File& File) {
    return ClearedOnFailure(*this, [&] {
        BinaryFile file(File);
        return Load(file);
    });
}

//  off 0 "TAG"  3 title (30)  33 artist (30)  63 album (30)  93 year (4)  97 comment (30)
//  127 genre code; ID3v1.1: comment 28 bytes, off 125 a zero byte, off 126 the track
bool ID3v1Text::Load(BinaryFile& File) {
    Clear();
    if (File.Size() < TrailerSize) return false;
    std::array<std::uint8_t, TrailerSize> t{};
    File.Seek(File.Size() - TrailerSize);
    File.ReadExact(t.data(), TrailerSize);
    if (!IsID3v1Trailer(t)) return true;
    FExists = true;
    const auto legacy = LegacyCodePage(FLegacyCodePage);
    FieldText(FTitle, t, 3, 30, legacy);
    FieldText(FArtist, t, 33, 30, legacy);
    FieldText(FAlbum, t, 63, 30, legacy);
    FieldText(FYear, t, 93, 4, legacy);
    // Only a zero byte marks v1.1 here; a space at 125 leaves a 30-byte comment and no track.
    const bool v11 = t[125] == 0 && t[126] != 0;
    FieldText(FComment, t, 97, v11 ? 28 : 30, legacy);
    if (v11) FTrack = t[126];
    // Code 255 means no genre and leaves the text empty. Another code without a name is shown as
    // its decimal digits, so the stored value is not lost.
    if (t[127] != 255) {
        const std::string_view name = GenreName(t[127]);
        if (name.empty())
            FGenre = std::to_string(t[127]);
        else
            FGenre.assign(name);
    }
    return true;
}

}  // namespace tagscope
