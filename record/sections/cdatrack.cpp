#include "record/Sections.h"
#include "readers/Wording.h"

#include "record/Unicode.h"
#include "platform/Text.h"
#include "readers/CDAtrack.h"
#include "record/StandardView.h"

#include <cmath>

namespace tagscope {

namespace {

// What the stream and tags blocks of the standard view already show.
constexpr std::string_view StreamAndTagsShow[] = {"valid", "title",    "artist",
                                                  "album", "duration", "track"};

}  // namespace

Section CDAtrackSection(const TCDAtrack& T, std::string_view Separator) {
    Section s = MakeSection("CD audio track", "cdatrack", true);
    s.Details = "CD track details";
    s.Common = StreamAndTagsShow;
    s.Add(BoolField("Valid format", "valid", T.Valid()));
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
        R.Sections.push_back(CDAtrackSection(track, Separator));
        R.Stream = StreamField(TrackFacts(track));
    }
    AddMergedTags(R);
}

}  // namespace tagscope
