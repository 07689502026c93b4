/*
 * Turns reader values into display text, each function returning a new string and keeping no
 * state, with units and suffixes appended after the platform's number formatting.
 */
#include "readers/Wording.h"

#include "platform/Profile.h"
#include "platform/Text.h"
#include "readers/MPEGplus.h"

namespace tagscope {

// A slash is added only when the folder lacks one; an empty folder gives the bare file name, a
// relative path.
std::string DiscDatabasePath() {
    std::string folder = WindowsDirectory();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + DiscDatabaseName;
}

std::string ValidHeaderText(const TMPEGplus& Stream) {
    return std::string(Stream.Valid() ? "Yes" : "No") +
           (Stream.Corrupted() ? " (file corrupted)" : "");
}

std::string StreamTypeText(const TMPEGplus& Stream) {
    std::string type = "Stream version " + IntToStr(Stream.StreamVersion());
    if (Stream.StreamVersion() == 7) type += ", profile " + std::string(Stream.Profile());
    return type;
}

std::string SecondsText(double Value, std::string_view DecimalSeparator) {
    return FormatFloat000(Value, DecimalSeparator) + " sec.";
}

// The view covers the by-value parameter, which outlives the inner call, and its length of 1 makes
// a terminating zero unnecessary.
std::string SecondsText(double Value, char DecimalSeparator) {
    return SecondsText(Value, std::string_view(&DecimalSeparator, 1));
}

std::string BytesText(std::int64_t Value) { return IntToStr(Value) + " bytes"; }

std::string KbitText(std::int64_t Value) { return IntToStr(Value) + " kbit"; }

}  // namespace tagscope
