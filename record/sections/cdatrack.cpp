#include "record/Sections.h"
#include "readers/Wording.h"

#include "record/Unicode.h"
#include "platform/Text.h"
#include "readers/CDAtrack.h"

namespace tagscope {

Section CDAtrackSection(const TCDAtrack& T, std::string_view Separator) {
    Section s = MakeSection("CD audio track", "cdatrack", true);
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

template <>
void InspectAs<ReaderKey::cdatrack>(Report& R, File* F, std::string_view Separator,
                                    TextView /*View*/) {
    TCDAtrack track;
    R.Read = F && track.LoadFromFile(*F);
    if (!R.Read)
        R.Error = "Can not read track data: " + R.Path;
    else
        R.Sections.push_back(CDAtrackSection(track, Separator));
}

}  // namespace tagscope
