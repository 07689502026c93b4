#include "record/Sections.h"
#include "readers/Wording.h"

#include "files/File.h"
#include "platform/Profile.h"
#include "record/Unicode.h"
#include "platform/Text.h"
#include "readers/Bytes.h"
#include "readers/CDAtrack.h"
#include "record/StandardView.h"

#include <array>
#include <cmath>
#include <exception>
#include <optional>
#include <vector>

namespace tagscope {

namespace {

// The disc's section name in the database: its serial (header bytes 24..27, little-endian) in
// upper-case hexadecimal, at least two digits, as the track reader looks it up.
std::optional<std::string> DiscID(File* F) {
    std::array<std::uint8_t, 4> serial{};
    try {
        if (!F || F->Read(24, serial.data(), 4) != 4) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return IntToHex(LE32(serial, 0), 2);
}

// Whether the database holds an entry for the disc: its section with any of the keys the CD
// player writes there, or the track's title. The exact reader's lookup gives the empty default
// for a missing entry and for empty values alike, so the record asks with a default no value
// can be: values end at their line.
bool DiscEntryFound(const std::string& ID, std::uint16_t Track) {
    const std::string missing = "\n";
    std::vector<std::string> keys = {"EntryType", "artist", "title", "numtracks"};
    if (Track > 0) keys.push_back(IntToStr(Track - 1));  // the player numbers titles from 0
    try {
        for (const std::string& v : GetProfileStrings(DiscDatabaseName, ID, keys, missing))
            if (v != missing) return true;
    } catch (const std::exception&) {}
    return false;
}

// What the stream and tags blocks of the standard view already show.
constexpr std::string_view StreamAndTagsShow[] = {"valid", "title",    "artist",
                                                  "album", "duration", "track"};

}  // namespace

Section CDAtrackSection(const TCDAtrack& T, std::string_view Separator, File* F) {
    Section s = MakeSection("CD audio track", "cdatrack", true);
    s.Details = "CD track details";
    s.Common = StreamAndTagsShow;
    s.Add(BoolField("Valid format", "valid", T.Valid()));
    const std::optional<std::string> id = T.Valid() ? DiscID(F) : std::nullopt;
    const bool entry = id && DiscEntryFound(*id, T.Track());
    const std::size_t names = s.Fields.size();
    s.Add(WideField("Title", "title", T.Title()));
    s.Add(WideField("Artist", "artist", T.Artist()));
    s.Add(WideField("Album", "album", T.Album()));
    Shown(s.Add(RealField("Duration", "duration", T.Duration())), Seconds(T.Duration(), Separator));
    s.Add(IntField("Track", "track", T.Track()));
    Shown(s.Add(RealField("Position", "position", T.Position())), Seconds(T.Position(), Separator));
    const std::string database = DiscDatabasePath();
    const bool found = FileExists(database);
    Field& path = s.Add(PathField("Disc database", "disc_database", database));
    if (!found) Shown(path, TerminalPath(database) + " (not found)", false);
    JsonOnly(s.Add(BoolField("Disc database found", "disc_database_found", found)));
    JsonOnly(s.Add(id ? Utf8Field("Disc ID", "disc_id", *id) : NullField("Disc ID", "disc_id")));
    JsonOnly(s.Add(BoolField("Disc entry found", "disc_entry_found", entry)));
    // A disc the database does not know: one sentence says so, in the text in place of the
    // empty names.
    if (id && !entry) {
        const std::string sentence = "No entry for this disc in " + database;
        JsonOnly(s.Add(PathField("Disc entry", "disc_entry", sentence)));
        Field line = PathField("Disc entry", "disc_entry", sentence);
        line.InJson = false;
        s.Fields.insert(s.Fields.begin() + std::ptrdiff_t(names), std::move(line));
        for (std::size_t i = names + 1; i < names + 4; ++i) s.Fields[i].InText = false;
    } else {
        JsonOnly(s.Add(NullField("Disc entry", "disc_entry")));
    }
    if (!T.Valid()) TextShowsOnlyFirst(s);
    return s;
}

namespace {

// A CD track is 16-bit stereo PCM at 44100 Hz; its length is stored in frames of 1/75 s.
StreamFacts TrackFacts(const TCDAtrack& T) {
    if (!T.Valid()) return UnreadStream("cdda", "riff", "Not a CD audio track file.");
    StreamFacts s;
    s.Format = "cdda";
    s.Container = "riff";
    s.SampleRate = 44100;
    s.Channels = 2;
    s.BitsPerSample = 16;
    const std::int64_t frames = std::llround(T.Duration() * 75.0);
    if (frames >= 0)
        s.Samples = frames * 588;
    else
        s.Warnings.emplace_back("The track's length is negative.");
    s.BitRate = 44100 * 2 * 16;
    s.BitRateMode = "cbr";
    s.Lossless = true;
    s.EncoderDelay = 0;
    s.EncoderPadding = 0;
    return s;
}

}  // namespace

template <>
void InspectAs<ReaderKey::cdatrack>(Report& R, File* F, std::string_view Separator,
                                    TextView /*View*/) {
    TCDAtrack track;
    R.Read = F && track.LoadFromFile(*F);
    if (!R.Read) {
        R.Error = "Can not read track data: " + R.Path;
        R.Stream = StreamField(UnreadStream("cdda", "riff", R.Error));
    } else {
        R.Sections.push_back(CDAtrackSection(track, Separator, F));
        R.Stream = StreamField(TrackFacts(track));
    }
    AddMergedTags(R);
}

}  // namespace tagscope
