/*
 * Builds the values and sections from which the readers' part of a report is put together. Each
 * maker sets label, key and kind through one helper and then fills the single member that its kind
 * uses; text is brought to UTF-8 on the way in. The modifiers change a field or section already
 * made and decide what the text and JSON outputs show of it. Labels and keys are stored as views,
 * so their characters must outlive the record.
 */
#include "record/Sections.h"
#include "readers/Wording.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "record/Unicode.h"
#include "platform/Text.h"

namespace tagscope {

namespace {

// Eight bytes at a time: most tag texts are short ASCII.
bool IsAscii(std::string_view Bytes) {
    // The bytes are ORed together and tested once at the end: a byte of 0x80 or more leaves its
    // top bit set. Eleven bytes take one word and three single steps; empty text counts as ASCII.
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (std::uint64_t word; i + 8 <= Bytes.size(); i += 8) {
        // Copied with memcpy because the text may start at any address.
        std::memcpy(&word, Bytes.data() + i, 8);
        any |= word;
    }
    for (; i < Bytes.size(); ++i) any |= std::uint8_t(Bytes[i]);
    return (any & 0x8080808080808080u) == 0;
}

Field MakeField(std::string_view Label, std::string_view Key, Field::Type Kind) {
    Field f;
    f.Label = Label;
    f.Key = Key;
    f.Kind = Kind;
    return f;
}

}  // namespace

Field NullField(std::string_view Label, std::string_view Key) {
    return MakeField(Label, Key, Field::Type::Null);
}

Field BoolField(std::string_view Label, std::string_view Key, bool Value) {
    Field f = MakeField(Label, Key, Field::Type::Bool);
    f.BoolValue = Value;
    return f;
}

Field IntField(std::string_view Label, std::string_view Key, std::int64_t Value) {
    Field f = MakeField(Label, Key, Field::Type::Int);
    f.IntValue = Value;
    return f;
}

Field RealField(std::string_view Label, std::string_view Key, double Value) {
    Field f = MakeField(Label, Key, Field::Type::Real);
    f.RealValue = Value;
    return f;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): every field maker takes the label, then the key.
Field CodePageField(std::string_view Label, std::string_view Key, std::string_view CodePageBytes) {
    Field f = MakeField(Label, Key, Field::Type::Text);
    f.Bytes = IsAscii(CodePageBytes) ? std::string(CodePageBytes)
                                     : TextFromWide(AnsiToWide(CodePageBytes));
    return f;
}

Field WideField(std::string_view Label, std::string_view Key, std::u16string_view Value) {
    Field f = MakeField(Label, Key, Field::Type::Text);
    f.Bytes = TextFromWide(Value);
    return f;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): every field maker takes the label, then the key.
Field Utf8Field(std::string_view Label, std::string_view Key, std::string_view Value) {
    Field f = MakeField(Label, Key, Field::Type::Text);
    f.Bytes = TextFromUtf8(Value);
    return f;
}

Field PathField(std::string_view Label, std::string_view Key, std::string Value) {
    Field f = MakeField(Label, Key, Field::Type::Path);
    // Kept byte for byte, without the UTF-8 conversion of the text makers, since a file name may
    // hold any bytes.
    f.Bytes = std::move(Value);
    return f;
}

Field ObjectField(std::string_view Label, std::string_view Key) {
    return MakeField(Label, Key, Field::Type::Object);
}

Field ArrayField(std::string_view Label, std::string_view Key) {
    return MakeField(Label, Key, Field::Type::Array);
}

Section MakeSection(std::string_view Title, std::string_view Key, bool Read) {
    Section s;
    s.Title = Title;
    s.Key = Key;
    s.Read = Read;
    // Growth beyond this moves the fields, and references that Add returned earlier then dangle.
    s.Fields.reserve(40);  // the tag sections hold about this many, with their standard view
    return s;
}

Field& Shown(Field& F, std::string Text, bool InJson) {
    F.Shown = std::move(Text);
    F.ShownInJson = InJson;
    return F;
}

Field& JsonOnly(Field& F) {
    F.InText = false;
    return F;
}

void TextShowsOnlyFirst(Section& S) {
    // Only fields already present are hidden, so call this after the last Add; an empty section is
    // left as it is.
    for (std::size_t i = 1; i < S.Fields.size(); ++i) S.Fields[i].InText = false;
}

std::string DecimalText(double Value, std::string_view Separator) {
    return FormatFloat000(Value, Separator);
}

std::string FixedText(double Value, int Digits, std::string_view Separator) {
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::fixed, Digits);
    // A number longer than the buffer, such as 1e70, gives empty text.
    std::string text = ec == std::errc() ? std::string(buffer, end) : std::string();
    // With "," as separator "-7.03" becomes "-7,03"; with no decimals there is no point to
    // replace.
    if (const std::size_t dot = text.find('.'); dot != std::string::npos)
        text.replace(dot, 1, Separator);
    return text;
}

std::string Seconds(double Value, std::string_view Separator) {
    return SecondsText(Value, Separator);
}

}  // namespace tagscope
