#pragma once
// INI lookups as the desktop's profile service does them.
#include <span>
#include <string>
#include <vector>

namespace tagscope {

// Folder where a profile given by a bare file name is looked for: $WINDIR when set and not
// empty, else $XDG_CONFIG_HOME, else ~/.config.
std::string WindowsDirectory();

// The value of Key in Section of FileName, or Default when the file, section or key is
// missing. Section and key compare without regard to ASCII letter case; blanks around names
// and values are removed; a value in matching double or single quotes loses them; lines
// beginning with ";" are comments; the first matching section and key win. The value is cut
// to its first 2047 characters. A FileName without a "/" is looked for in WindowsDirectory().
// Details: lines end with LF or CRLF; blanks are space, tab, CR, VT and FF; the names asked
// for lose their blanks too; a line that is neither "[section]" nor "key=value" (no "=", or
// "[" without "]") is skipped; the value ends at its first zero byte; a UTF-8 byte order mark
// at the start is skipped. The file is read in small pieces, so memory does not grow with
// it, and a long run of zero bytes (a hole of a sparse file) is passed without reading it
// byte by byte.
std::string GetProfileString(const std::string& FileName, const std::string& Section,
                             const std::string& Key, const std::string& Default);

// The values of several keys of one section in one pass over the file, each exactly as
// GetProfileString gives it. The pass ends as soon as every key is found or the section ends.
std::vector<std::string> GetProfileStrings(const std::string& FileName, const std::string& Section,
                                           std::span<const std::string> Keys,
                                           const std::string& Default);

}  // namespace tagscope
