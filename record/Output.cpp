#include "record/Output.h"

#include <charconv>
#include <cmath>

#include "record/Unicode.h"
#include "platform/Text.h"

namespace tagscope {

namespace {

constexpr std::size_t LabelWidth = 17;
constexpr std::size_t FieldIndent = 4;

std::string TextValue(const Field& F) {
    if (!F.Shown.empty()) return F.Shown;
    switch (F.Kind) {
    case Field::Type::Bool: return F.BoolValue ? "Yes" : "No";
    case Field::Type::Int: return IntToStr(F.IntValue);
    case Field::Type::Real: return FormatFloat000(F.RealValue, '.');
    case Field::Type::Text: return TerminalText(std::string_view(F.Bytes));
    case Field::Type::Path: return TerminalPath(F.Bytes);
    case Field::Type::Null:
    case Field::Type::Object:
    case Field::Type::Array: break;
    }
    return {};
}

// "    Label:" and the value in the column LabelWidth past the indent.
void AppendLine(std::string& Out, std::size_t Indent, std::string_view Label,
                const std::string& Value) {
    std::string label = std::string(Indent, ' ') + TerminalPath(Label) + ":";
    Out += label;
    if (!Value.empty()) {
        Out.append(label.size() < Indent + LabelWidth ? Indent + LabelWidth - label.size() : 1,
                   ' ');
        Out += Value;
    }
    Out += '\n';
}

void AppendFields(std::string& Out, const std::vector<Field>& Fields, std::size_t Indent,
                  bool Elements) {
    for (std::size_t i = 0; i < Fields.size(); ++i) {
        const Field& f = Fields[i];
        if (!f.InText) continue;
        if (Elements && f.Label.empty()) {
            char number[24] = "#";
            const auto [end, ec] = std::to_chars(number + 1, number + sizeof number, i + 1);
            AppendLine(Out, Indent, std::string_view(number, std::size_t(end - number)),
                       TextValue(f));
        } else {
            AppendLine(Out, Indent, f.Label, TextValue(f));
        }
        if (f.Kind == Field::Type::Object || f.Kind == Field::Type::Array)
            AppendFields(Out, f.Children, Indent + 2, f.Kind == Field::Type::Array);
    }
}

// JSON has no NaN or infinity: those are null.
void AppendNumber(std::string& Out, double Value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, Value);
    if (!std::isfinite(Value) || ec != std::errc())
        Out += "null";
    else
        Out.append(buffer, end);
}

void AppendInt(std::string& Out, std::int64_t Value) {
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, Value);
    Out.append(buffer, end);
}

void AppendJson(std::string& Out, const Field& F) {
    switch (F.Kind) {
    case Field::Type::Null: Out += "null"; return;
    case Field::Type::Bool: Out += F.BoolValue ? "true" : "false"; return;
    case Field::Type::Int: AppendInt(Out, F.IntValue); return;
    case Field::Type::Real: AppendNumber(Out, F.RealValue); return;
    case Field::Type::Text: AppendJsonText(Out, F.Bytes); return;
    case Field::Type::Path: AppendJsonPath(Out, F.Bytes); return;
    case Field::Type::Object:
        Out += '{';
        for (std::size_t i = 0; i < F.Children.size(); ++i) {
            if (i) Out += ',';
            AppendJsonPath(Out, F.Children[i].Key);
            Out += ':';
            AppendJson(Out, F.Children[i]);
        }
        Out += '}';
        return;
    case Field::Type::Array:
        Out += '[';
        for (std::size_t i = 0; i < F.Children.size(); ++i) {
            if (i) Out += ',';
            AppendJson(Out, F.Children[i]);
        }
        Out += ']';
        return;
    }
}

}  // namespace

std::string TextRecord(const Report& R) {
    std::string out = TerminalPath(R.Path) + '\n';
    if (!R.Note.empty()) out += "  " + TerminalPath(R.Note) + '\n';
    for (const Section& s : R.Sections) {
        if (!s.InText) continue;
        out += "  ";
        out += s.Title;
        out += '\n';
        if (!s.Ran) {
            AppendLine(out, FieldIndent, "Ran", "No");
            continue;
        }
        if (!s.Read) {
            AppendLine(out, FieldIndent, "Read", "No");
            if (!s.StandardWhenUnread) continue;
        }
        AppendFields(out, s.Fields, FieldIndent, false);
    }
    out += '\n';
    return out;
}

std::string JsonText(const Field& F) {
    std::string out;
    out.reserve(4096);
    AppendJson(out, F);
    return out;
}

std::string JsonRecord(Report R) { return JsonText(RecordTree(std::move(R))); }

}  // namespace tagscope
