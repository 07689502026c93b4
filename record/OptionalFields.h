/*
 * Turns values that may be missing into report fields. Each helper taking an optional tests it
 * first and hands an empty one to UnknownField, so the value is dereferenced only when present. A
 * present value goes to its builder unformatted, and units, rounding or Yes/No wording are put
 * only into the text given to Shown.
 */
#pragma once
// Fields of facts a stream may not store: an unknown one is JSON null and no line of text.
// For the sections of the stream formats.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record/Sections.h"

namespace tagscope {

inline Field UnknownField(std::string_view Label, std::string_view Key) {
    Field f = NullField(Label, Key);
    JsonOnly(f);
    return f;
}

// T must convert to int64_t without loss, as any 32-bit count does. 44100 with the unit "Hz" keeps
// the number 44100 and is shown as "44100 Hz".
template <class T>
Field OptionalIntField(std::string_view Label, std::string_view Key, const std::optional<T>& Value,
                       std::string_view Unit = {}) {
    if (!Value) return UnknownField(Label, Key);
    Field f = IntField(Label, Key, std::int64_t(*Value));
    if (!Unit.empty())
        Shown(f, std::to_string(std::int64_t(*Value)) + " " + std::string(Unit), false);
    return f;
}

inline Field OptionalBoolField(std::string_view Label, std::string_view Key,
                               const std::optional<bool>& Value) {
    // Tests presence, not truth: a stored false goes on to be shown as "No".
    if (!Value) return UnknownField(Label, Key);
    Field f = BoolField(Label, Key, *Value);
    Shown(f, *Value ? "Yes" : "No", false);
    return f;
}

inline Field YesNoField(std::string_view Label, std::string_view Key, bool Value) {
    return OptionalBoolField(Label, Key, std::optional<bool>(Value));
}

inline Field OptionalRealField(std::string_view Label, std::string_view Key,
                               const std::optional<double>& Value, int Digits,
                               std::string_view Separator, std::string_view Unit = {}) {
    if (!Value) return UnknownField(Label, Key);
    Field f = RealField(Label, Key, *Value);
    // Digits and Separator shape this text alone; the field was built from the unrounded value.
    Shown(f, FixedText(*Value, Digits, Separator) + (Unit.empty() ? "" : " ") + std::string(Unit),
          false);
    return f;
}

inline Field OptionalTextField(std::string_view Label, std::string_view Key,
                               const std::optional<std::string>& Value) {
    if (!Value) return UnknownField(Label, Key);
    return Utf8Field(Label, Key, *Value);
}

// JSON "warnings", always there; a "Warning" line of text each.
inline void AddStreamWarnings(Section& S, const std::vector<std::string>& Warnings) {
    // The array is filled before the next loop adds to S, so the reference is not used once S
    // grows further.
    Field& list = JsonOnly(S.Add(ArrayField("Warnings", "warnings")));
    for (const std::string& w : Warnings) list.Add(Utf8Field({}, {}, w));
    // Kept out of the JSON because the array already holds the same words: two warnings make one
    // array of two and two text lines.
    for (const std::string& w : Warnings) S.Add(Utf8Field("Warning", "warning", w)).InJson = false;
}

}  // namespace tagscope
