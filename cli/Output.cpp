#include "cli/Output.h"

#include <charconv>

#include "cli/Unicode.h"
#include "platform/Text.h"

namespace {

constexpr std::size_t LabelWidth = 17;

std::string TextValue(const Field& F) {
    if (!F.Shown.empty()) return F.Shown;
    switch (F.Kind) {
    case Field::Type::Bool: return F.BoolValue ? "Yes" : "No";
    case Field::Type::Int: return IntToStr(F.IntValue);
    case Field::Type::Real: return FormatFloat000(F.RealValue, '.');
    case Field::Type::Text: return TerminalText(F.TextValue);
    case Field::Type::Path: return TerminalPath(F.PathValue);
    }
    return {};
}

void AppendLine(std::string& Out, std::string_view Label, const std::string& Value) {
    std::string label = "    " + std::string(Label) + ":";
    Out += label;
    if (!Value.empty()) {
        Out.append(label.size() < 4 + LabelWidth ? 4 + LabelWidth - label.size() : 1, ' ');
        Out += Value;
    }
    Out += '\n';
}

std::string JsonNumber(double Value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, Value);
    return ec == std::errc() ? std::string(buffer, end) : "null";
}

std::string JsonValue(const Field& F) {
    switch (F.Kind) {
    case Field::Type::Bool: return F.BoolValue ? "true" : "false";
    case Field::Type::Int: return IntToStr(F.IntValue);
    case Field::Type::Real: return JsonNumber(F.RealValue);
    case Field::Type::Text: return JsonString(F.TextValue);
    case Field::Type::Path: return JsonPath(F.PathValue);
    }
    return "null";
}

}  // namespace

std::string TextRecord(const Report& R) {
    std::string out = TerminalPath(R.Path) + '\n';
    for (const Section& s : R.Sections) {
        out += "  " + std::string(s.Title) + '\n';
        if (!s.Read) {
            AppendLine(out, "Read", "No");
            continue;
        }
        for (const Field& f : s.Fields)
            if (f.InText) AppendLine(out, f.Label, TextValue(f));
    }
    out += '\n';
    return out;
}

std::string JsonRecord(const Report& R) {
    std::string out = "{\"path\":" + JsonPath(R.Path) + ",\"kind\":" + JsonAscii(R.Kind) +
                      ",\"read\":" + (R.Read ? "true" : "false");
    if (!R.Read) out += ",\"error\":" + JsonPath(R.Error);
    for (const Section& s : R.Sections) {
        out += ",\"" + std::string(s.Key) + "\":{\"read\":" + (s.Read ? "true" : "false");
        if (s.Read) {
            for (const Field& f : s.Fields) {
                out += ",\"" + std::string(f.Key) + "\":" + JsonValue(f);
                if (f.ShownInJson) out += ",\"" + std::string(f.Key) + "_text\":" + JsonAscii(f.Shown);
            }
        }
        out += '}';
    }
    out += '}';
    return out;
}
