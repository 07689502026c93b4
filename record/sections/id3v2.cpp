/*
 * Builds the ID3v2 section from a parsed tag, with the same set of fields whether or not a tag
 * exists.
 */
#include "record/Sections.h"
#include "readers/Wording.h"

#include "platform/Text.h"
#include "readers/ID3v2.h"

namespace tagscope {

template <>
Section TagSection<ReaderKey::id3v2>(const TID3v2& T, bool Read) {
    Section s = MakeSection("ID3v2 tag", "id3v2", Read);
    s.Details = "ID3v2 frames";  // the standard view: those the tags block does not show
    s.Add(BoolField("Exists", "exists", T.Exists()));
    // The text is made from the number, so 3 shows as "ID3v2.3", while JSON keeps the plain 3.
    Shown(s.Add(IntField("Version", "version_id", T.VersionID())),
          "ID3v2." + IntToStr(T.VersionID()), false);
    Shown(s.Add(IntField("Size", "size", T.Size())), BytesText(T.Size()), false);
    s.Add(CodePageField("Title", "title", T.Title()));
    s.Add(CodePageField("Artist", "artist", T.Artist()));
    s.Add(CodePageField("Album", "album", T.Album()));
    s.Add(IntField("Track", "track", T.Track()));
    s.Add(CodePageField("Year", "year", T.Year()));
    s.Add(CodePageField("Genre", "genre", T.Genre()));
    s.Add(CodePageField("Comment", "comment", T.Comment()));
    s.Add(CodePageField("Composer", "composer", T.Composer()));
    s.Add(CodePageField("Encoder", "encoder", T.Encoder()));
    s.Add(CodePageField("Copyright", "copyright", T.Copyright()));
    s.Add(CodePageField("Language", "language", T.Language()));
    s.Add(CodePageField("Link", "link", T.Link()));
    // This comes after the last Add because it works on the fields already in the section. Exists
    // must stay the first field, as it is the one the text output keeps.
    if (!T.Exists()) TextShowsOnlyFirst(s);
    return s;
}

}  // namespace tagscope
