#pragma once
// The words the viewers put around the readers' values, in one place, so that the inspector
// shows a file exactly as the windows do. Internal: not installed.
#include <cstdint>
#include <string>
#include <string_view>

class TMPEGplus;

namespace tagscope {

// The disc database of the track reader, looked for in WindowsDirectory().
inline constexpr char DiscDatabaseName[] = "cdplayer.ini";
// Where the track reader looks for the disc database.
std::string DiscDatabasePath();

// "Yes", "Yes (file corrupted)" or "No".
std::string ValidHeaderText(const TMPEGplus& Stream);
// "Stream version N", and for version 7 ", profile X".
std::string StreamTypeText(const TMPEGplus& Stream);
// The number picture ".000" and " sec.": "3.000 sec."; the separator may be a character of
// several bytes (UTF-8).
std::string SecondsText(double Value, std::string_view DecimalSeparator);
std::string SecondsText(double Value, char DecimalSeparator);
// "N bytes" and "N kbit".
std::string BytesText(std::int64_t Value);
std::string KbitText(std::int64_t Value);

}  // namespace tagscope
