/*
 * Reads an Opus file through TagLib, either folding its properties, tag values and picture sizes
 * into one number or comparing some of them with what is expected. Each call opens its own file
 * object, which owns the properties and the tag, so their pointers last no longer than the call.
 */
#include "bench/Opus.h"

#include <opusfile.h>
#include <opusproperties.h>
#include <xiphcomment.h>

namespace bench::opus {

std::uint64_t LoadTagLib(const std::string& Path) {
    TagLib::Ogg::Opus::File file(Path.c_str(), true, TagLib::AudioProperties::Average);
    if (!file.isValid()) return 1;
    std::uint64_t s = 4;
    if (const TagLib::Ogg::Opus::Properties* p = file.audioProperties())
        s += std::uint64_t(p->lengthInMilliseconds()) + p->bitrate() + p->sampleRate() +
             p->channels() + p->inputSampleRate();
    // Not a pointer to const, because pictureList() is not a const member.
    if (TagLib::Ogg::XiphComment* t = file.tag()) {
        for (const TagLib::String& v :
             {t->title(), t->artist(), t->album(), t->comment(), t->genre()})
            s = s * 131 + v.size() + (v.isEmpty() ? 0 : std::uint8_t(v[0]));
        s = s * 7 + t->year() + t->track() + t->fieldCount();
        // Adds the size of the decoded image, not of its base64 text; the pictures remain the
        // tag's.
        for (const TagLib::FLAC::Picture* p : t->pictureList()) s = s * 3 + p->data().size();
    }
    return s;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a path and the title expected in it.
bool CheckTagLib(const std::string& Path, const std::string& Title, int Track) {
    TagLib::Ogg::Opus::File file(Path.c_str(), true, TagLib::AudioProperties::Average);
    // Guards the pointers followed below.
    if (!file.isValid() || !file.audioProperties() || !file.tag()) return false;
    // Opus decodes at 48 kHz whatever the input's rate was, which TagLib gives apart as
    // inputSampleRate.
    return file.audioProperties()->sampleRate() == 48000 &&
           file.audioProperties()->lengthInMilliseconds() > 0 &&
           file.tag()->title() == TagLib::String(Title, TagLib::String::UTF8) &&
           int(file.tag()->track()) == Track && file.tag()->pictureList().size() == 1;
}

}  // namespace bench::opus
