/*
 * Turns what the APE tag reader holds into one report section, adding the tag's state and size
 * first and then its texts, whether or not a tag exists.
 */
#include "record/Sections.h"
#include "record/Unicode.h"
#include "readers/Wording.h"

#include "platform/Text.h"
#include "readers/APEtag.h"

namespace tagscope {

template <>
Section TagSection<ReaderKey::ape>(const TAPEtag& T, bool Read) {
    // AddStandardViews adds its items to the section "ape", so the key must stay the same.
    Section s = MakeSection("APE tag", "ape", Read);
    s.Details = "APE items";  // the standard view: those the tags block does not show
    // Must stay the first field: without a tag, the last step leaves the text output this one
    // alone.
    s.Add(BoolField("Exists", "exists", T.Exists()));
    s.Add(IntField("Version", "version", T.Version()));
    // The field holds the plain number; the text output shows the BytesText wording instead.
    Shown(s.Add(IntField("Size", "size", T.Size())), BytesText(T.Size()), false);
    s.Add(CodePageField("Title", "title", T.Title()));
    s.Add(CodePageField("Artist", "artist", T.Artist()));
    s.Add(CodePageField("Album", "album", T.Album()));
    s.Add(IntField("Track", "track", T.Track()));
    s.Add(CodePageField("Year", "year", T.Year()));
    s.Add(CodePageField("Genre", "genre", T.Genre()));
    s.Add(CodePageField("Comment", "comment", T.Comment()));
    s.Add(CodePageField("Copyright", "copyright", T.Copyright()));
    if (!T.Exists()) TextShowsOnlyFirst(s);
    return s;
}

}  // namespace tagscope
