/*
 * Builds the ID3v1 section from a parsed tag; when no tag exists the fields are still added, but
 * the text output is cut to the first.
 */
#include "record/Sections.h"

#include "readers/ID3v1.h"

namespace tagscope {

template <>
Section TagSection<ReaderKey::id3v1>(const TID3v1& T, bool Read) {
    Section s = MakeSection("ID3v1 tag", "id3v1", Read);
    s.Details = "ID3v1 tag";  // the standard view: its warnings, as it has no other fields
    s.Add(BoolField("Exists", "exists", T.Exists()));
    // JSON gets the number, the text a name: 2 shows as ID3v1.1, any other value, 0 included, as
    // ID3v1.0.
    Shown(s.Add(IntField("Version", "version_id", T.VersionID())),
          T.VersionID() == 2 ? "ID3v1.1" : "ID3v1.0", false);
    s.Add(CodePageField("Title", "title", T.Title()));
    s.Add(CodePageField("Artist", "artist", T.Artist()));
    s.Add(CodePageField("Album", "album", T.Album()));
    s.Add(CodePageField("Year", "year", T.Year()));
    s.Add(CodePageField("Comment", "comment", T.Comment()));
    s.Add(IntField("Track", "track", T.Track()));
    s.Add(IntField("Genre ID", "genre_id", T.GenreID()));
    s.Add(CodePageField("Genre", "genre", T.Genre()));
    if (!T.Exists()) TextShowsOnlyFirst(s);
    return s;
}

}  // namespace tagscope
