/*
 * Reads Musepack, MP3 and WavPack files through TagLib. For each format one function folds the
 * audio properties and two tags into a number, and another compares chosen values with those
 * expected. The folding functions share Texts, which reduces one tag to a number, and return 1 for
 * a file that is not valid. Every call opens the file anew, so nothing carries over between calls.
 */
#include "bench/Contenders.h"

#include <apetag.h>
#include <cstdlib>
#include <id3v1tag.h>
#include <id3v2tag.h>
#include <mpcfile.h>
#include <mpcproperties.h>
#include <mpegfile.h>
#include <mpegproperties.h>
#include <wavpackfile.h>
#include <wavpackproperties.h>

namespace bench {
namespace {

// A null tag gives 0, so callers can pass on what TagLib returns untested. A tag with five empty
// texts, year 2004 and track 1 gives 0 * 7 + 2004 + 1 = 2005.
std::uint64_t Texts(const TagLib::Tag* T) {
    if (!T) return 0;
    std::uint64_t s = 0;
    for (const TagLib::String& v : {T->title(), T->artist(), T->album(), T->comment(), T->genre()})
        s = s * 131 + v.size() + (v.isEmpty() ? 0 : std::uint8_t(v[0]));
    return s * 7 + T->year() + T->track();
}

}  // namespace

std::uint64_t LoadTagLib(const std::string& Path) {
    TagLib::MPC::File file(Path.c_str(), true, TagLib::AudioProperties::Average);
    if (!file.isValid()) return 1;
    std::uint64_t s = 0;
    if (const TagLib::MPC::Properties* p = file.audioProperties())
        s = std::uint64_t(p->lengthInMilliseconds()) + p->bitrate() + p->sampleRate() +
            p->channels() + p->mpcVersion() + p->totalFrames();
    // The argument false tells TagLib not to create a missing tag, so the pointer may be null.
    // Multiplying by 3 before each tag keeps their places apart: properties 10, APE 5 and ID3v1 2
    // give (10 * 3 + 5) * 3 + 2 = 107.
    s = s * 3 + Texts(file.APETag(false));
    s = s * 3 + Texts(file.ID3v1Tag(false));
    return s;
}

std::uint64_t LoadTagLibMp3(const std::string& Path) {
    TagLib::MPEG::File file(Path.c_str(), true, TagLib::AudioProperties::Average);
    if (!file.isValid()) return 1;
    std::uint64_t s = 0;
    if (const TagLib::MPEG::Properties* p = file.audioProperties())
        s = std::uint64_t(p->lengthInMilliseconds()) + p->bitrate() + p->sampleRate() +
            p->channels() + std::uint64_t(p->layer());
    // For MP3 the ID3v2 tag takes the place of the APE tag; an APE tag is not asked for.
    s = s * 3 + Texts(file.ID3v2Tag(false));
    s = s * 3 + Texts(file.ID3v1Tag(false));
    return s;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a path, the title and length expected.
bool CheckTagLibMp3(const std::string& Path, const std::string& Title, int LengthMs) {
    TagLib::MPEG::File file(Path.c_str(), true, TagLib::AudioProperties::Average);
    if (!file.isValid() || !file.audioProperties() || !file.ID3v2Tag(false)) return false;
    const TagLib::MPEG::Properties* p = file.audioProperties();
    // The length may be off by 100 ms either way: 10,000 frames of 1,152 samples make 261,224 ms,
    // so 261,124 to 261,324 pass. Title is converted as Latin-1, TagLib's default, which suits
    // ASCII titles.
    return p->sampleRate() == 44100 && std::abs(p->lengthInMilliseconds() - LengthMs) <= 100 &&
           file.ID3v2Tag(false)->title() == TagLib::String(Title);
}

// Returns -1 when there is no length to give, so a caller can tell that from a length of 0.
int TagLibMp3LengthMs(const std::string& Path) {
    TagLib::MPEG::File file(Path.c_str(), true, TagLib::AudioProperties::Average);
    if (!file.isValid() || !file.audioProperties()) return -1;
    return file.audioProperties()->lengthInMilliseconds();
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a path and the title expected in it.
bool CheckTagLib(const std::string& Path, const std::string& Title, int Track) {
    TagLib::MPC::File file(Path.c_str(), true, TagLib::AudioProperties::Average);
    // Both tags are needed, since title and track are compared in each of them below.
    if (!file.isValid() || !file.audioProperties() || !file.APETag(false) || !file.ID3v1Tag(false))
        return false;
    const TagLib::MPC::Properties* p = file.audioProperties();
    return p->mpcVersion() == 7 && p->sampleRate() == 44100 && p->lengthInMilliseconds() > 0 &&
           file.APETag(false)->title() == TagLib::String(Title) &&
           file.ID3v1Tag(false)->title() == TagLib::String(Title) &&
           int(file.APETag(false)->track()) == Track && int(file.ID3v1Tag(false)->track()) == Track;
}

// Bits per sample and the count of sample frames enter the sum here, in place of the Musepack
// version and frame count.
std::uint64_t LoadTagLibWavPack(const std::string& Path) {
    TagLib::WavPack::File file(Path.c_str(), true, TagLib::AudioProperties::Average);
    if (!file.isValid()) return 1;
    std::uint64_t s = 0;
    if (const TagLib::WavPack::Properties* p = file.audioProperties())
        s = std::uint64_t(p->lengthInMilliseconds()) + p->bitrate() + p->sampleRate() +
            p->channels() + p->bitsPerSample() + p->sampleFrames();
    s = s * 3 + Texts(file.APETag(false));
    s = s * 3 + Texts(file.ID3v1Tag(false));
    return s;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a path and the title expected in it.
bool CheckTagLibWavPack(const std::string& Path, const std::string& Title, int Track) {
    TagLib::WavPack::File file(Path.c_str(), true, TagLib::AudioProperties::Average);
    if (!file.isValid() || !file.audioProperties() || !file.APETag(false) || !file.ID3v1Tag(false))
        return false;
    const TagLib::WavPack::Properties* p = file.audioProperties();
    // The sample count must match exactly and is the same for every file, so it has to change
    // along with the generated stream. The ID3v1 tag is compared by its track alone, the APE tag
    // by title and track.
    return p->sampleRate() == 44100 && p->channels() == 2 && p->bitsPerSample() == 16 &&
           p->sampleFrames() == 1234567 && file.APETag(false)->title() == TagLib::String(Title) &&
           int(file.APETag(false)->track()) == Track && int(file.ID3v1Tag(false)->track()) == Track;
}

}  // namespace bench
