#include "record/Sections.h"
#include "record/Unicode.h"
#include "readers/Wording.h"

#include "readers/Lyrics3v2Text.h"

namespace tagscope {

template <>
Section TagSection<ReaderKey::lyrics3v2>(const Lyrics3v2Text& L, bool Read) {
    const Lyrics3v2Block& B = L.Block();
    Section s = MakeSection("Lyrics3v2 block", "lyrics3v2", Read);
    s.Details = "Lyrics3v2 fields";  // the standard view: the tags block shows none of them
    // Like the other tags' sections it is in every record; unlike them the text output shows
    // it only where a block is.
    s.InText = Read && B.Exists;
    s.Add(BoolField("Exists", "exists", B.Exists));
    Shown(s.Add(IntField("Size", "size", B.Size)), BytesText(B.Size), false);
    Field fields = ArrayField("Fields", "fields");
    fields.Children.reserve(B.Fields.size());
    for (const Lyrics3v2Field& f : B.Fields) {
        Field& field = fields.Add(ObjectField({}, {}));
        field.Children.reserve(4);
        field.Add(Utf8Field("ID", "id", f.ID));
        field.Add(IntField("Size", "size", f.Size));
        field.Add(Utf8Field("Text", "text", f.Text));
        field.Add(BoolField("Cut", "cut", f.Cut));
    }
    // The text output: a line a field, named by its ID.
    for (const Lyrics3v2Field& f : B.Fields) {
        Field& line = s.Add(Utf8Field(FieldName(f.ID), {}, f.Text));
        line.InJson = false;
        if (f.Cut) line.Shown = TerminalText(std::string_view(line.Bytes)) + " (cut)";
    }
    s.Add(std::move(JsonOnly(fields)));
    JsonOnly(s.Add(BoolField("Fields cut", "fields_cut", B.FieldsCut)));
    return s;
}

}  // namespace tagscope
