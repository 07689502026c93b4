#include "cli/Report.h"

#include <cctype>
#include <memory>

#include "cli/Unicode.h"
#include "platform/File.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "readers/APEtag.h"
#include "readers/CDAtrack.h"
#include "readers/ID3v1.h"
#include "readers/ID3v2.h"
#include "readers/MPEGplus.h"

namespace {

Field MakeField(std::string_view Label, std::string_view Key, Field::Type Kind) {
    Field f;
    f.Label = Label;
    f.Key = Key;
    f.Kind = Kind;
    return f;
}

Section MakeSection(std::string_view Title, std::string_view Key, bool Read) {
    Section s;
    s.Title = Title;
    s.Key = Key;
    s.Read = Read;
    return s;
}

Field Bool(std::string_view Label, std::string_view Key, bool Value) {
    Field f = MakeField(Label, Key, Field::Type::Bool);
    f.BoolValue = Value;
    return f;
}

Field Int(std::string_view Label, std::string_view Key, std::int64_t Value) {
    Field f = MakeField(Label, Key, Field::Type::Int);
    f.IntValue = Value;
    return f;
}

Field Real(std::string_view Label, std::string_view Key, double Value) {
    Field f = MakeField(Label, Key, Field::Type::Real);
    f.RealValue = Value;
    return f;
}

// Tag text: code-page bytes, shown as the Unicode characters they stand for. Every byte has
// its own character, so nothing is lost on the way.
Field Text(std::string_view Label, std::string_view Key, std::string_view CodePageBytes) {
    Field f = MakeField(Label, Key, Field::Type::Text);
    f.TextValue = AnsiToWide(CodePageBytes);
    return f;
}

Field Wide(std::string_view Label, std::string_view Key, std::u16string Value) {
    Field f = MakeField(Label, Key, Field::Type::Text);
    f.TextValue = std::move(Value);
    return f;
}

Field PathField(std::string_view Label, std::string_view Key, std::string Value) {
    Field f = MakeField(Label, Key, Field::Type::Path);
    f.PathValue = std::move(Value);
    return f;
}

Field& Shown(Field& F, std::string Text, bool InJson = true) {
    F.Shown = std::move(Text);
    F.ShownInJson = InJson;
    return F;
}

Field& JsonOnly(Field& F) {
    F.InText = false;
    return F;
}

// When the format or tag is not there, the text output shows only the first line, "No",
// as the windows do; JSON keeps every (cleared) value.
void TextShowsOnlyFirst(Section& S) {
    for (std::size_t i = 1; i < S.Fields.size(); ++i) S.Fields[i].InText = false;
}

std::string Seconds(double Value, char Separator) { return FormatFloat000(Value, Separator) + " sec."; }

Section CDAtrackSection(const TCDAtrack& T, char Separator) {
    Section s = MakeSection("CD audio track", "cdatrack", true);
    s.Fields.push_back(Bool("Valid format", "valid", T.Valid()));
    s.Fields.push_back(Wide("Title", "title", T.Title()));
    s.Fields.push_back(Wide("Artist", "artist", T.Artist()));
    s.Fields.push_back(Wide("Album", "album", T.Album()));
    s.Fields.push_back(Real("Duration", "duration", T.Duration()));
    Shown(s.Fields.back(), Seconds(T.Duration(), Separator));
    s.Fields.push_back(Int("Track", "track", T.Track()));
    s.Fields.push_back(Real("Position", "position", T.Position()));
    Shown(s.Fields.back(), Seconds(T.Position(), Separator));
    const std::string database = DiscDatabasePath();
    const bool found = FileExists(database);
    s.Fields.push_back(PathField("Disc database", "disc_database", database));
    if (!found) Shown(s.Fields.back(), TerminalPath(database) + " (not found)", false);
    s.Fields.push_back(Bool("Disc database found", "disc_database_found", found));
    JsonOnly(s.Fields.back());
    if (!T.Valid()) TextShowsOnlyFirst(s);
    return s;
}

Section MPEGplusSection(const TMPEGplus& M, char Separator) {
    Section s = MakeSection("MPEGplus stream", "mpegplus", true);
    s.Fields.push_back(Bool("Valid header", "valid", M.Valid()));
    Shown(s.Fields.back(), std::string(M.Valid() ? "Yes" : "No") + (M.Corrupted() ? " (file corrupted)" : ""));
    s.Fields.push_back(Bool("Corrupted", "corrupted", M.Corrupted()));
    JsonOnly(s.Fields.back());
    s.Fields.push_back(Int("Channel mode ID", "channel_mode_id", M.ChannelModeID()));
    JsonOnly(s.Fields.back());
    s.Fields.push_back(Text("Channel mode", "channel_mode", M.ChannelMode()));
    s.Fields.push_back(Int("File size", "file_size", M.FileSize()));
    Shown(s.Fields.back(), IntToStr(M.FileSize()) + " bytes");
    s.Fields.push_back(Int("Frame count", "frame_count", M.FrameCount()));
    s.Fields.push_back(Int("Bit rate", "bit_rate", M.BitRate()));
    Shown(s.Fields.back(), IntToStr(M.BitRate()) + " kbit");
    s.Fields.push_back(Int("Header bit rate", "header_bit_rate", M.HeaderBitRate()));
    Shown(s.Fields.back(), IntToStr(M.HeaderBitRate()) + " kbit", false);
    std::string type = "Stream version " + IntToStr(M.StreamVersion());
    if (M.StreamVersion() == 7) type += ", profile " + std::string(M.Profile());
    s.Fields.push_back(Int("Type", "stream_version", M.StreamVersion()));
    Shown(s.Fields.back(), type, false);
    s.Fields.push_back(Text("Type", "type_text", type));
    JsonOnly(s.Fields.back());
    s.Fields.push_back(Int("Profile ID", "profile_id", M.ProfileID()));
    JsonOnly(s.Fields.back());
    s.Fields.push_back(Text("Profile", "profile", M.Profile()));
    JsonOnly(s.Fields.back());
    s.Fields.push_back(Real("Duration", "duration", M.Duration()));
    Shown(s.Fields.back(), Seconds(M.Duration(), Separator));
    if (!M.Valid()) TextShowsOnlyFirst(s);
    return s;
}

Section ID3v1Section(const TID3v1& T, bool Read) {
    Section s = MakeSection("ID3v1 tag", "id3v1", Read);
    s.Fields.push_back(Bool("Exists", "exists", T.Exists()));
    s.Fields.push_back(Int("Version", "version_id", T.VersionID()));
    Shown(s.Fields.back(), T.VersionID() == 2 ? "ID3v1.1" : "ID3v1.0", false);
    s.Fields.push_back(Text("Title", "title", T.Title()));
    s.Fields.push_back(Text("Artist", "artist", T.Artist()));
    s.Fields.push_back(Text("Album", "album", T.Album()));
    s.Fields.push_back(Text("Year", "year", T.Year()));
    s.Fields.push_back(Text("Comment", "comment", T.Comment()));
    s.Fields.push_back(Int("Track", "track", T.Track()));
    s.Fields.push_back(Int("Genre ID", "genre_id", T.GenreID()));
    s.Fields.push_back(Text("Genre", "genre", T.Genre()));
    if (!T.Exists()) TextShowsOnlyFirst(s);
    return s;
}

Section ID3v2Section(const TID3v2& T, bool Read) {
    Section s = MakeSection("ID3v2 tag", "id3v2", Read);
    s.Fields.push_back(Bool("Exists", "exists", T.Exists()));
    s.Fields.push_back(Int("Version", "version_id", T.VersionID()));
    Shown(s.Fields.back(), "ID3v2." + IntToStr(T.VersionID()), false);
    s.Fields.push_back(Int("Size", "size", T.Size()));
    Shown(s.Fields.back(), IntToStr(T.Size()) + " bytes", false);
    s.Fields.push_back(Text("Title", "title", T.Title()));
    s.Fields.push_back(Text("Artist", "artist", T.Artist()));
    s.Fields.push_back(Text("Album", "album", T.Album()));
    s.Fields.push_back(Int("Track", "track", T.Track()));
    s.Fields.push_back(Text("Year", "year", T.Year()));
    s.Fields.push_back(Text("Genre", "genre", T.Genre()));
    s.Fields.push_back(Text("Comment", "comment", T.Comment()));
    s.Fields.push_back(Text("Composer", "composer", T.Composer()));
    s.Fields.push_back(Text("Encoder", "encoder", T.Encoder()));
    s.Fields.push_back(Text("Copyright", "copyright", T.Copyright()));
    s.Fields.push_back(Text("Language", "language", T.Language()));
    s.Fields.push_back(Text("Link", "link", T.Link()));
    if (!T.Exists()) TextShowsOnlyFirst(s);
    return s;
}

Section APEtagSection(const TAPEtag& T, bool Read) {
    Section s = MakeSection("APE tag", "ape", Read);
    s.Fields.push_back(Bool("Exists", "exists", T.Exists()));
    s.Fields.push_back(Int("Version", "version", T.Version()));
    s.Fields.push_back(Int("Size", "size", T.Size()));
    Shown(s.Fields.back(), IntToStr(T.Size()) + " bytes", false);
    s.Fields.push_back(Text("Title", "title", T.Title()));
    s.Fields.push_back(Text("Artist", "artist", T.Artist()));
    s.Fields.push_back(Text("Album", "album", T.Album()));
    s.Fields.push_back(Int("Track", "track", T.Track()));
    s.Fields.push_back(Text("Year", "year", T.Year()));
    s.Fields.push_back(Text("Genre", "genre", T.Genre()));
    s.Fields.push_back(Text("Comment", "comment", T.Comment()));
    s.Fields.push_back(Text("Copyright", "copyright", T.Copyright()));
    if (!T.Exists()) TextShowsOnlyFirst(s);
    return s;
}

bool EndsWithNoCase(std::string_view S, std::string_view Suffix) {
    if (S.size() < Suffix.size()) return false;
    const std::string_view tail = S.substr(S.size() - Suffix.size());
    for (std::size_t i = 0; i < Suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != Suffix[i]) return false;
    return true;
}

}  // namespace

std::string_view KindOf(std::string_view Path) {
    if (EndsWithNoCase(Path, ".cda")) return "cdatrack";
    if (EndsWithNoCase(Path, ".mpc") || EndsWithNoCase(Path, ".mp+")) return "mpegplus";
    return "tags";
}

std::string DiscDatabasePath() {
    std::string folder = WindowsDirectory();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + "cdplayer.ini";
}

Report Inspect(const std::string& Path, char DecimalSeparator) {
    Report r;
    r.Path = Path;
    r.Kind = KindOf(Path);
    if (!FileExists(Path)) {
        r.Error = "The file does not exist: " + Path;
        return r;
    }
    // One open for all the readers of a file: they read the same file, and mostly out of
    // its two cached windows. A file that cannot be opened is one that no reader can read.
    std::unique_ptr<tagscope::File> file;
    try {
        file = std::make_unique<tagscope::File>(Path);
    } catch (const std::exception&) {
    }
    const auto load = [&](auto& Reader) { return file && Reader.LoadFromFile(*file); };
    if (r.Kind == "cdatrack") {
        TCDAtrack track;
        r.Read = load(track);
        if (!r.Read) r.Error = "Can not read track data: " + Path;
        else r.Sections.push_back(CDAtrackSection(track, DecimalSeparator));
    } else if (r.Kind == "mpegplus") {
        TMPEGplus stream;
        r.Read = load(stream);
        if (!r.Read) {
            r.Error = "Can not read header in the file: " + Path;
        } else {
            // The stream reader runs its ID3v1 and APE readers only for a recognised header.
            r.Sections.push_back(MPEGplusSection(stream, DecimalSeparator));
            r.Sections.push_back(ID3v1Section(stream.ID3v1(), stream.Valid()));
            r.Sections.push_back(ID3v2Section(stream.ID3v2(), true));
            r.Sections.push_back(APEtagSection(stream.APEtag(), stream.Valid()));
        }
    } else {
        TID3v1 id3v1;
        TID3v2 id3v2;
        TAPEtag ape;
        const bool read1 = load(id3v1);
        const bool read2 = load(id3v2);
        const bool readApe = load(ape);
        r.Read = read1 || read2 || readApe;
        if (!r.Read) {
            r.Error = "Can not read tags in the file: " + Path;
        } else {
            r.Sections.push_back(ID3v1Section(id3v1, read1));
            r.Sections.push_back(ID3v2Section(id3v2, read2));
            r.Sections.push_back(APEtagSection(ape, readApe));
        }
    }
    return r;
}

Report UnreadableFolder(const std::string& Path) {
    Report r;
    r.Path = Path;
    r.Kind = "folder";
    r.Error = "Can not read the folder: " + Path;
    return r;
}
