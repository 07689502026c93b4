/*
 * Turns a path into a Report, and a Report into the tree of fields that the JSON, CSV and table
 * outputs work from. Inspect takes a kind from the name, lets the file's signature override it,
 * runs that kind's readers over one open file and gathers their sections; a failure comes back as
 * Read false with its message in Error. RecordTree then consumes the Report, sending each
 * section's fields through AppendMembers and JsonShape, which call each other down nested objects.
 */
#include "cli/Report.h"

#include <cctype>
#include <memory>

#include <sys/stat.h>

#include "cli/Sections.h"
#include "cli/SectionsText.h"
#include "cli/Unicode.h"
#include "readers/File.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "readers/APEtag.h"
#include "readers/CDAtrack.h"
#include "readers/ID3v1.h"
#include "readers/ID3v2.h"
#include "readers/MPEGplus.h"
#include "readers/ReaderTable.h"

namespace tagscope {

namespace {

// Members of an object as JSON carries them: every value, each shown text meant for JSON
// after its value. The values are moved, not copied.
void AppendMembers(std::vector<Field>& Out, std::vector<Field>&& Members);

// Label, Shown and the output flags stay behind: for an object's member, AppendMembers has already
// acted on them.
Field JsonShape(Field&& F) {
    Field out;
    out.Key = std::move(F.Key);
    out.Kind = F.Kind;
    out.BoolValue = F.BoolValue;
    out.IntValue = F.IntValue;
    out.RealValue = F.RealValue;
    out.TextValue = std::move(F.TextValue);
    out.PathValue = std::move(F.PathValue);
    if (F.Kind == Field::Type::Object) {
        AppendMembers(out.Children, std::move(F.Children));
    } else if (F.Kind == Field::Type::Array) {
        out.Children.reserve(F.Children.size());
        // Elements go over one for one, with no InJson test, so each keeps its index: FindPictures
        // passes that index on as the entry to read.
        for (Field& e : F.Children) out.Children.push_back(JsonShape(std::move(e)));
    }
    return out;
}

void AppendMembers(std::vector<Field>& Out, std::vector<Field>&& Members) {
    Out.reserve(Out.size() + 2 * Members.size());
    for (Field& m : Members) {
        if (!m.InJson) continue;
        if (!m.ShownInJson) {
            Out.push_back(JsonShape(std::move(m)));
            continue;
        }
        // Key and text are taken first, because JsonShape moves the key out of m. A bit_rate shown
        // as "92 kbit" gives bit_rate with its number, then bit_rate_text with "92 kbit".
        const std::string key = m.Key + "_text";
        const std::string shown = std::move(m.Shown);
        Out.push_back(JsonShape(std::move(m)));
        Out.push_back(Utf8Field({}, key, shown));
    }
}

}  // namespace

std::string_view KindOf(std::string_view Path) {
    const ReaderKind* kind = ReaderForName(Path);
    return kind ? kind->Key : "tags";
}

Report Inspect(const std::string& Path, std::string_view DecimalSeparator, TextView View) {
    Report r;
    r.Path = Path;
    r.Kind = KindOf(Path);
    if (!FileExists(Path)) {
        // Tells a folder from the rest; a path that stat cannot reach for any other reason also
        // gets the second message.
        struct stat st{};
        if (stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            r.Kind = "folder";
            r.Error = "Is a folder (use -r): " + Path;
        } else {
            r.Error = "The file does not exist: " + Path;
        }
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
    // A signature outweighs the name; the text output says when they disagree.
    if (const std::string_view signature = file ? SignatureKind(*file) : std::string_view();
        !signature.empty() && signature != r.Kind) {
        // Made before Kind is overwritten, since it names both kinds; from here on the signature's
        // kind picks the readers.
        r.Note = SignatureNote(signature, r.Kind);
        r.Kind = signature;
    }
    if (r.Kind == "cdatrack") {
        TCDAtrack track;
        r.Read = load(track);
        if (!r.Read) r.Error = "Can not read track data: " + Path;
        else r.Sections.push_back(CDAtrackSection(track, DecimalSeparator));
    } else if (r.Kind == "musepack") {
        InspectMusepack(r, file.get(), Path, DecimalSeparator, View);
    } else {
        TID3v1 id3v1;
        TID3v2 id3v2;
        TAPEtag ape;
        // Three separate calls, since a chain of || would stop at the first success and leave the
        // later tags unread.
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
            AddStandardViews(r.Sections, file.get(), View);
        }
    }
    return r;
}

// Read keeps its default, false, so the outputs handle this like a file that failed.
Report UnreadableFolder(const std::string& Path) {
    Report r;
    r.Path = Path;
    r.Kind = "folder";
    r.Error = "Can not read the folder: " + Path;
    return r;
}

Field RecordTree(Report R) {
    Field record = ObjectField({}, {});
    record.Children.reserve(4 + R.Sections.size());
    record.Add(PathField({}, "path", std::move(R.Path)));
    record.Add(Utf8Field({}, "kind", R.Kind));
    record.Add(BoolField({}, "read", R.Read));
    if (!R.Read) record.Add(PathField({}, "error", std::move(R.Error)));
    for (Section& s : R.Sections) {
        Field& section = record.Add(ObjectField({}, s.Key));
        // A section whose reader did not run holds only "ran": false; one that ran and failed
        // holds only "read": false.
        if (!s.Ran) {
            section.Add(BoolField({}, "ran", false));
            continue;
        }
        section.Add(BoolField({}, "read", s.Read));
        if (s.Read) AppendMembers(section.Children, std::move(s.Fields));
    }
    return record;
}

}  // namespace tagscope
