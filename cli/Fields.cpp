#include "cli/Fields.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "platform/Text.h"
#include "record/Output.h"
#include "record/Unicode.h"

namespace tagscope::cli {
namespace {

struct KnownField {
    std::string_view Path;
    FieldShape Shape;
};

// Every member a record can have, made by the build from the output's JSON Schema, which the
// tests hold every record to: a field is known exactly when the schema lets a record have it.
constexpr KnownField KnownFields[] = {
#include "SchemaFields.inc"
};

constexpr std::string_view DefaultFields[] = {"path",
                                              "kind",
                                              "stream.format",
                                              "stream.duration",
                                              "stream.sample_rate",
                                              "stream.channels",
                                              "stream.bit_rate",
                                              "tags.title",
                                              "tags.artist",
                                              "tags.album",
                                              "tags.year",
                                              "tags.track",
                                              "tags.genre"};

const Field* Member(const Field& Object, std::string_view Key) {
    if (Object.Kind != Field::Type::Object) return nullptr;
    for (const Field& m : Object.Children)
        if (m.Key == Key) return &m;
    return nullptr;
}

// The member at a dotted path, or nullptr where the record has none.
const Field* At(const Field& Tree, std::string_view Path) {
    const Field* f = &Tree;
    for (;;) {
        const std::size_t dot = Path.find('.');
        f = Member(*f, Path.substr(0, dot));
        if (!f || dot == std::string_view::npos) return f;
        Path.remove_prefix(dot + 1);
    }
}

// The shortest digits that read back as the value, as JSON has them; none for NaN or infinity.
std::string JsonNumber(double Value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, Value);
    if (!std::isfinite(Value) || ec != std::errc()) return {};
    return {buffer, end};
}

// For people: at most six decimals, no trailing zeros, the locale's separator.
std::string ReadableNumber(double Value, std::string_view Separator) {
    char buffer[400];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::fixed, 6);
    if (!std::isfinite(Value) || ec != std::errc()) return {};
    std::string text(buffer, end);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    if (text == "-0") text = "0";
    const std::size_t point = text.find('.');
    if (point != std::string::npos) text.replace(point, 1, Separator);
    return text;
}

// A value as people read it; empty for null and for what holds other values.
std::string ReadableValue(const Field& F, std::string_view Separator) {
    switch (F.Kind) {
    case Field::Type::Bool: return F.BoolValue ? "true" : "false";
    case Field::Type::Int: return IntToStr(F.IntValue);
    case Field::Type::Real: return ReadableNumber(F.RealValue, Separator);
    case Field::Type::Text: return TerminalText(std::string_view(F.Bytes));
    case Field::Type::Path: return TerminalPath(F.Bytes);
    case Field::Type::Null:
    case Field::Type::Object:
    case Field::Type::Array: break;
    }
    return {};
}

// A list of values as one, "; " between them, as the standard view joins several values.
template <class Each>
std::string Joined(const Field& List, Each&& Text) {
    std::string joined;
    for (std::size_t i = 0; i < List.Children.size(); ++i) {
        if (i) joined += "; ";
        joined += Text(List.Children[i]);
    }
    return joined;
}

bool IsValueList(const Field& F) {
    return F.Kind == Field::Type::Array &&
           std::none_of(F.Children.begin(), F.Children.end(), [](const Field& E) {
               return E.Kind == Field::Type::Object || E.Kind == Field::Type::Array;
           });
}

// "name: value", or "name:" alone for no value.
void AppendLine(std::string& Out, std::string_view Name, const std::string& Value) {
    Out.append(Name).append(":");
    if (!Value.empty()) Out.append(" ").append(Value);
    Out += '\n';
}

// A field and, for an object or a list of objects, each value below it by its path (the
// elements of a list numbered from 1).
void AppendText(std::string& Out, const std::string& Name, const Field* F,
                std::string_view Separator) {
    if (!F || (F->Kind != Field::Type::Object && F->Kind != Field::Type::Array) ||
        F->Children.empty()) {
        AppendLine(Out, Name, F ? ReadableValue(*F, Separator) : std::string());
        return;
    }
    if (IsValueList(*F)) {
        AppendLine(Out, Name,
                   Joined(*F, [&](const Field& E) { return ReadableValue(E, Separator); }));
        return;
    }
    for (std::size_t i = 0; i < F->Children.size(); ++i) {
        const Field& child = F->Children[i];
        const std::string name = F->Kind == Field::Type::Array
                                     ? Name + '.' + IntToStr(std::int64_t(i) + 1)
                                     : Name + '.' + std::string(child.Key);
        AppendText(Out, name, &child, Separator);
    }
}

// The members of Tree that some path of Paths (relative to Tree) names or lies in.
void Select(Field& Tree, const std::vector<std::string_view>& Paths) {
    std::vector<Field> kept;
    for (Field& member : Tree.Children) {
        bool whole = false;
        std::vector<std::string_view> inner;
        for (const std::string_view p : Paths) {
            if (p == member.Key)
                whole = true;
            else if (p.size() > member.Key.size() && p.substr(0, member.Key.size()) == member.Key &&
                     p[member.Key.size()] == '.')
                inner.push_back(p.substr(member.Key.size() + 1));
        }
        // An object on the way stays, with what it holds of the paths; any other value holds
        // no member, so a path into it selects nothing.
        if (!whole && (inner.empty() || member.Kind != Field::Type::Object)) continue;
        if (!whole) Select(member, inner);
        kept.push_back(std::move(member));
    }
    Tree.Children = std::move(kept);
}

// Text as UTF-8 with its bytes back: a byte that was not UTF-8 (kept in the record as the lone
// surrogate U+DC80..U+DCFF) is written as itself, as a path's bytes are; any other lone
// surrogate, which UTF-8 cannot carry, as U+FFFD.
std::string TextBytes(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    for (std::size_t i = 0; i < Text.size(); ++i) {
        const auto b = std::uint8_t(Text[i]);
        if (b == 0xED && i + 2 < Text.size() && (std::uint8_t(Text[i + 1]) & 0xE0) == 0xA0) {
            const auto b1 = std::uint8_t(Text[i + 1]), b2 = std::uint8_t(Text[i + 2]);
            const unsigned unit = 0xD000u | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
            if (unit >= 0xDC80 && unit <= 0xDCFF)
                out += char(unit - 0xDC00);
            else
                out += "\xEF\xBF\xBD";
            i += 2;
            continue;
        }
        out += char(b);
    }
    return out;
}

std::string CsvValue(const Field& F) {
    switch (F.Kind) {
    case Field::Type::Bool: return F.BoolValue ? "true" : "false";
    case Field::Type::Int: return IntToStr(F.IntValue);
    case Field::Type::Real: return JsonNumber(F.RealValue);
    case Field::Type::Text: return TextBytes(F.Bytes);
    case Field::Type::Path: return F.Bytes;
    case Field::Type::Null: return {};
    case Field::Type::Array:
        if (IsValueList(F)) return Joined(F, CsvValue);
        break;
    case Field::Type::Object: break;
    }
    return JsonText(F);  // no column holds one; the schema says so
}

void AppendCsvCell(std::string& Out, const std::string& Cell) {
    if (Cell.find_first_of(",\"\r\n") == std::string::npos) {
        Out += Cell;
        return;
    }
    Out += '"';
    for (const char c : Cell) {
        if (c == '"') Out += '"';
        Out += c;
    }
    Out += '"';
}

// Code points that a terminal shows two columns wide (the East Asian wide and full-width
// blocks, the emoji) and the combining marks it shows on the character before.
constexpr std::array<std::pair<char32_t, char32_t>, 13> Wide = {{
    {0x1100, 0x115F},
    {0x2E80, 0x303E},
    {0x3041, 0x33FF},
    {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},
    {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F},
    {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},
    {0x1F300, 0x1FAFF},
    {0x20000, 0x3FFFD},
}};
constexpr std::array<std::pair<char32_t, char32_t>, 6> Combining = {{
    {0x0300, 0x036F},
    {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF},
    {0x200B, 0x200F},
    {0x20D0, 0x20FF},
    {0xFE20, 0xFE2F},
}};

template <std::size_t N>
bool In(const std::array<std::pair<char32_t, char32_t>, N>& Ranges, char32_t C) {
    return std::any_of(Ranges.begin(), Ranges.end(),
                       [C](const auto& R) { return C >= R.first && C <= R.second; });
}

// The columns a terminal gives UTF-8 text; a byte of no character counts one.
std::size_t Columns(std::string_view Text) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < Text.size();) {
        const auto b = std::uint8_t(Text[i]);
        const std::size_t length = b < 0x80           ? 1
                                   : (b >> 5) == 0x6  ? 2
                                   : (b >> 4) == 0xE  ? 3
                                   : (b >> 3) == 0x1E ? 4
                                                      : 1;
        if (length == 1 || i + length > Text.size()) {
            ++columns;
            ++i;
            continue;
        }
        char32_t c = b & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (std::uint8_t(Text[i + k]) & 0x3F);
        columns += In(Combining, c) ? 0 : In(Wide, c) ? 2 : 1;
        i += length;
    }
    return columns;
}

}  // namespace

const FieldShape* ShapeOf(std::string_view Path) {
    for (const KnownField& f : KnownFields)
        if (f.Path == Path) return &f.Shape;
    return nullptr;
}

std::vector<std::string> DefaultColumns() {
    return {std::begin(DefaultFields), std::end(DefaultFields)};
}

std::string FieldsText(const Field& Tree, const std::vector<std::string>& Fields,
                       std::string_view Separator) {
    std::string out;
    for (const std::string& name : Fields) AppendText(out, name, At(Tree, name), Separator);
    out += '\n';
    return out;
}

Field SelectFields(Field Tree, const std::vector<std::string>& Fields) {
    Select(Tree, {Fields.begin(), Fields.end()});
    return Tree;
}

std::string CsvHeader(const std::vector<std::string>& Fields) {
    std::string out;
    for (std::size_t i = 0; i < Fields.size(); ++i) {
        if (i) out += ',';
        AppendCsvCell(out, Fields[i]);
    }
    return out + "\r\n";
}

std::string CsvRow(const Field& Tree, const std::vector<std::string>& Fields) {
    std::string out;
    for (std::size_t i = 0; i < Fields.size(); ++i) {
        if (i) out += ',';
        if (const Field* f = At(Tree, Fields[i])) AppendCsvCell(out, CsvValue(*f));
    }
    return out + "\r\n";
}

std::vector<TableCell> TableCells(const Field& Tree, const std::vector<std::string>& Fields,
                                  std::string_view Separator) {
    std::vector<TableCell> cells;
    cells.reserve(Fields.size());
    for (const std::string& name : Fields) {
        TableCell& cell = cells.emplace_back();
        const Field* f = At(Tree, name);
        if (!f) continue;
        if (IsValueList(*f))
            cell.Text = Joined(*f, [&](const Field& E) { return ReadableValue(E, Separator); });
        else
            cell.Text = ReadableValue(*f, Separator);
        cell.Number = f->Kind == Field::Type::Int || f->Kind == Field::Type::Real;
    }
    return cells;
}

Table::Table(const std::vector<std::string>& Fields) {
    for (const std::string& name : Fields) FHeader.push_back({name, false});
}

std::string Table::Add(std::vector<TableCell> Row) {
    if (FReleased) return Line(Row);
    FHeld.push_back(std::move(Row));
    return FHeld.size() < WidthRows ? std::string() : Release();
}

std::string Table::Finish() { return FReleased ? std::string() : Release(); }

std::string Table::Release() {
    FWidths.assign(FHeader.size(), 0);
    const auto widen = [&](const std::vector<TableCell>& Row) {
        for (std::size_t i = 0; i < Row.size() && i < FWidths.size(); ++i)
            FWidths[i] = std::max(FWidths[i], Columns(Row[i].Text));
    };
    widen(FHeader);
    for (const auto& row : FHeld) {
        widen(row);
        // A column of numbers has its name at the right too.
        for (std::size_t i = 0; i < row.size() && i < FHeader.size(); ++i)
            FHeader[i].Number = FHeader[i].Number || row[i].Number;
    }
    std::string out = Line(FHeader);
    for (const auto& row : FHeld) out += Line(row);
    FHeld.clear();
    FHeld.shrink_to_fit();
    FReleased = true;
    return out;
}

// Two spaces between columns; no spaces at the end of a line: the empty cells at the end of a
// row are left out, and the last cell is not padded.
std::string Table::Line(const std::vector<TableCell>& Row) const {
    std::size_t used = Row.size();
    while (used && Row[used - 1].Text.empty()) --used;
    std::string line;
    for (std::size_t i = 0; i < used; ++i) {
        const TableCell& cell = Row[i];
        const std::size_t width = i < FWidths.size() ? FWidths[i] : 0;
        const std::size_t columns = Columns(cell.Text);
        const std::size_t pad = width > columns ? width - columns : 0;
        if (i) line += "  ";
        if (cell.Number) line.append(pad, ' ');
        line += cell.Text;
        if (!cell.Number && i + 1 < used) line.append(pad, ' ');
    }
    return line + '\n';
}

}  // namespace tagscope::cli
