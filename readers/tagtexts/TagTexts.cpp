#include "readers/TagTexts.h"

#include <exception>

#include "files/BinaryFile.h"
#include "files/File.h"
#include "readers/Guarded.h"

namespace tagscope {

void TagTexts::Clear() {
    FID3v1.Clear();
    FID3v2.Clear();
    FAPE.Clear();
    FLyrics3v2.Clear();
    FID3v1Read = FID3v2Read = FAPERead = FLyrics3v2Read = false;
}

bool TagTexts::SetLegacyEncoding(std::string_view Name) {
    return FID3v1.SetLegacyEncoding(Name) && FID3v2.SetLegacyEncoding(Name);
}

bool TagTexts::LoadFromFile(const std::string& FileName) { return LoadByPath(*this, FileName); }

bool TagTexts::LoadFromFile(File& File) {
    Clear();
    if (!File.IsOpen()) return false;  // as a path that cannot be opened
    try {
        BinaryFile file(File);
        // Each tag's load catches its own failure, so that one unreadable part leaves the others.
        auto loadOne = [&file](auto& Reader) {
            try {
                return Reader.Load(file);
            } catch (const std::exception&) {
                Reader.Clear();
                return false;
            }
        };
        FID3v1Read = loadOne(FID3v1);
        FID3v2Read = loadOne(FID3v2);
        FAPERead = loadOne(FAPE);
        FLyrics3v2Read = loadOne(FLyrics3v2);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace tagscope
