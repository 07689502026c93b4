/*
 * Reads an MP4 file through TagLib in two ways. One folds the audio properties and tag values into
 * a single number, with 1 for a file that is not valid; the other compares a few of them with
 * expected values. Each call opens the file afresh and shares no state.
 */
#include "bench/M4A.h"

#include <mp4file.h>
#include <mp4properties.h>
#include <mp4tag.h>

namespace bench::m4a {

std::uint64_t LoadTagLib(const std::string& Path) {
    TagLib::MP4::File file(Path.c_str(), true, TagLib::AudioProperties::Average);
    if (!file.isValid()) return 1;
    std::uint64_t s = 4;
    if (const TagLib::MP4::Properties* p = file.audioProperties())
        s += std::uint64_t(p->lengthInMilliseconds()) + p->bitrate() + p->sampleRate() +
             p->channels();
    if (const TagLib::MP4::Tag* t = file.tag()) {
        // The factor makes order count: from s = 10, a title "AB" gives 10 * 131 + 2 + 65 = 1377.
        // An empty string has no first character to read.
        for (const TagLib::String& v : {t->title(), t->artist(), t->album(), t->comment(), t->genre()})
            s = s * 131 + v.size() + (v.isEmpty() ? 0 : std::uint8_t(v[0]));
        s = s * 7 + t->year() + t->track() + std::uint64_t(t->itemMap().size());
    }
    return s;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a path and the title expected in it.
bool CheckTagLib(const std::string& Path, const std::string& Title, int Track) {
    TagLib::MP4::File file(Path.c_str(), true, TagLib::AudioProperties::Average);
    if (!file.isValid() || !file.audioProperties() || !file.tag()) return false;
    // The cover is tested for presence alone, not for its size.
    return file.audioProperties()->sampleRate() == 44100 &&
           file.audioProperties()->lengthInMilliseconds() > 0 &&
           file.tag()->title() == TagLib::String(Title, TagLib::String::UTF8) &&
           int(file.tag()->track()) == Track && file.tag()->contains("covr");
}

}  // namespace bench::m4a
