#include "record/Report.h"

#include <cctype>
#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "record/AllReaders.h"
#include "record/Sections.h"
#include "record/StandardView.h"
#include "record/Unicode.h"
#include "files/File.h"
#include "platform/Profile.h"
#include "readers/ReaderTable.h"

namespace tagscope {

namespace {

// The "_text" member's key of a field's key.
std::string_view TextKey(std::string_view Key) {
    // Each thread keeps the names it has asked for; the names themselves are made once.
    thread_local std::unordered_map<std::string_view, std::string_view> known;
    if (const auto found = known.find(Key); found != known.end()) return found->second;
    std::string key(Key);
    key += "_text";
    const std::string_view name = FieldName(key);
    known.emplace(FieldName(Key), name);
    return name;
}

void Shape(Field& F);

// Members of an object as JSON carries them, appended to Out: every value, each shown text meant
// for JSON after its value. The values are moved, not copied.
void AppendShaped(std::vector<Field>& Out, std::vector<Field>&& Members) {
    std::size_t count = 0;
    for (const Field& m : Members) count += m.InJson ? 1 + m.ShownInJson : 0;
    Out.reserve(Out.size() + count);
    for (Field& m : Members) {
        if (!m.InJson) continue;
        const bool withText = m.ShownInJson;
        std::string text = withText ? TextFromUtf8(m.Shown) : std::string();
        const std::string_view key = withText ? TextKey(m.Key) : std::string_view();
        Shape(m);
        Out.push_back(std::move(m));
        if (withText) {
            Field& t = Out.emplace_back();
            t.Key = key;
            t.Kind = Field::Type::Text;
            t.Bytes = std::move(text);
        }
    }
}

// The same in place.
void ShapeMembers(std::vector<Field>& Members) {
    bool same = true;
    for (const Field& m : Members) same &= m.InJson && !m.ShownInJson;
    if (same) {
        for (Field& m : Members) Shape(m);
        return;
    }
    std::vector<Field> out;
    AppendShaped(out, std::move(Members));
    Members = std::move(out);
}

// A value as JSON carries it: no label and no text of the windows.
void Shape(Field& F) {
    F.Label = {};
    F.Shown.clear();
    F.ShownInJson = false;
    F.InText = true;
    F.InJson = true;
    if (F.Kind == Field::Type::Object)
        ShapeMembers(F.Children);
    else if (F.Kind == Field::Type::Array)
        for (Field& e : F.Children) Shape(e);
}

}  // namespace

std::string_view FieldName(std::string_view Name) {
    static std::mutex lock;
    static auto* names = new std::unordered_set<std::string>();  // lives as long as the program
    const std::lock_guard<std::mutex> hold(lock);
    return *names->emplace(Name).first;
}

namespace {

// A file that no row claims: the tag rows' readers.
void InspectTags(Report& R, File* F, TextView View) {
    R.Read = AddTagSections(R, F, NoneHeld);
    if (!R.Read) {
        R.Sections.clear();
        R.Error = "Can not read tags in the file: " + R.Path;
        return;
    }
    AddStandardViews(R, F, View);
}

using Inspection = void (*)(Report& R, File* F, std::string_view Separator, TextView View);

// The row's InspectAs; only a kind of file must have one.
template <ReaderKey Key>
constexpr Inspection InspectionOf() {
    Inspection inspect = nullptr;
    if constexpr (IsFileKind(RowOf(Key))) inspect = &InspectAs<Key>;
    return inspect;
}

#define TAGSCOPE_INSPECTION(Key, ...) InspectionOf<ReaderKey::Key>(),
constexpr Inspection Inspections[] = {TAGSCOPE_READERS(TAGSCOPE_INSPECTION)};
#undef TAGSCOPE_INSPECTION

// A file of no bytes holds nothing any reader could take, whatever its name says: one message
// tells so. The readers have run over it all the same and answered as they do.
void MarkEmpty(Report& R) {
    R.Read = false;
    R.Error = "The file is empty: " + R.Path;
    R.Sections.clear();
    if (R.Stream.Kind == Field::Type::Object)
        for (Field& f : R.Stream.Children)
            if (f.Key == "warnings") {
                f.Children.clear();
                f.Add(Utf8Field({}, {}, R.Error));
            }
    AddMergedTags(R);
}

std::string_view Called(const ReaderKind* Kind) {
    return Kind && !Kind->Called.empty() ? Kind->Called : "no stream";
}

}  // namespace

std::string_view KindOf(std::string_view Path) {
    const ReaderKind* kind = ReaderForName(Path);
    return kind ? kind->Key : "tags";
}

namespace {

// The record of the file at Path, which F is (nullptr: it could not be opened).
Report InspectOpen(const std::string& Path, tagscope::File* F, int ErrorNumber,
                   std::string_view DecimalSeparator, TextView View, const RecordOptions& Options) {
    Report r;
    r.Path = Path;
    r.View = View;
    r.Options = Options;
    r.Separator = DecimalSeparator;
    r.ErrorNumber = ErrorNumber;
    r.Sections.reserve(std::size(ReaderKinds));  // at most a section a row
    const ReaderKind* kind = ReaderForName(Path);
    r.Kind = kind ? kind->Key : "tags";
    // A signature outweighs the name; the text output says when they disagree.
    if (const ReaderKind* signature = F ? ReaderForSignature(*F) : nullptr;
        signature && signature != kind) {
        r.Note = "Read by its signature as ";
        r.Note += Called(signature);
        r.Note += "; its name says ";
        r.Note += Called(kind);
        r.Kind = signature->Key;
        kind = signature;
    }
    if (const Inspection inspect = kind ? Inspections[std::size_t(kind->Id)] : nullptr)
        inspect(r, F, DecimalSeparator, View);
    else
        InspectTags(r, F, View);
    if (F && F->Size() == 0) MarkEmpty(r);
    return r;
}

}  // namespace

namespace {

Report InspectPath(const std::string& Path, File::Known Type, std::string_view DecimalSeparator,
                   TextView View, const RecordOptions& Options) {
    // One open for all the readers of a file: they read the same file, and mostly out of
    // its two cached windows. Its one look at the path tells a missing path and a folder
    // apart; a file that cannot be opened otherwise is one that no reader can read.
    // The file is on the stack: its windows are a few KiB, which a heap block of their size
    // would take from the allocator's slow path for every file. Only the open's failures are
    // caught here; the readers' own go on as they are.
    int error = 0;
    bool opened = false;
    try {
        tagscope::File file(Path, File::Reads::Windows, Type);
        opened = true;
        return InspectOpen(Path, &file, 0, DecimalSeparator, View, Options);
    } catch (const FileError& e) {
        if (opened) throw;
        error = e.Error();
        if (e.Missing() || e.Error() == EISDIR) {
            Report r;
            r.Path = Path;
            r.View = View;
            r.Options = Options;
            r.Separator = DecimalSeparator;
            r.ErrorNumber = error;
            r.Kind = e.Missing() ? KindOf(Path) : "folder";
            r.Error = (e.Missing() ? "The file does not exist: " : "Is a folder (use -r): ") + Path;
            return r;
        }
    } catch (const std::exception&) {
        if (opened) throw;
    }
    return InspectOpen(Path, nullptr, error, DecimalSeparator, View, Options);
}

}  // namespace

Report Inspect(const std::string& Path, std::string_view DecimalSeparator, TextView View,
               const RecordOptions& Options) {
    return InspectPath(Path, File::Known::Nothing, DecimalSeparator, View, Options);
}

Report InspectListed(const std::string& Path, std::string_view DecimalSeparator, TextView View,
                     const RecordOptions& Options) {
    return InspectPath(Path, File::Known::Regular, DecimalSeparator, View, Options);
}

Report Inspect(const std::string& Path, File& F, std::string_view DecimalSeparator, TextView View,
               const RecordOptions& Options) {
    return InspectOpen(Path, &F, 0, DecimalSeparator, View, Options);
}

Report Inspect(File& F, std::string_view DecimalSeparator, TextView View,
               const RecordOptions& Options) {
    Report r = InspectOpen({}, &F, 0, DecimalSeparator, View, Options);
    r.Named = false;
    // The messages name no file: "The file is empty".
    if (r.Error.ends_with(": ")) r.Error.resize(r.Error.size() - 2);
    return r;
}

Report UnreadableFolder(const std::string& Path) {
    Report r;
    r.Path = Path;
    r.Kind = "folder";
    r.Error = "Can not read the folder: " + Path;
    return r;
}

Field RecordTree(Report R) {
    Field record = ObjectField({}, {});
    record.Children.reserve(7 + R.Sections.size());
    if (R.Named)
        record.Add(PathField({}, "path", std::move(R.Path)));
    else
        record.Add(PathField({}, "path", {})).Kind = Field::Type::Null;
    record.Add(Utf8Field({}, "kind", R.Kind));
    record.Add(BoolField({}, "read", R.Read));
    if (!R.Read) record.Add(PathField({}, "error", std::move(R.Error)));
    const auto add = [&](Field& F, std::string_view Key, Field::Type Empty) {
        Field& member = record.Add(std::move(F));
        member.Key = Key;
        if (member.Kind == Field::Type::Null) member.Kind = Empty;
        Shape(member);
    };
    add(R.Stream, "stream", Field::Type::Null);
    add(R.Tags, "tags", Field::Type::Object);
    add(R.TagsFrom, "tags_from", Field::Type::Object);
    for (Section& s : R.Sections) {
        Field& section = record.Add(ObjectField({}, s.Key));
        if (!s.Ran) {
            section.Add(BoolField({}, "ran", false));
            continue;
        }
        section.Add(BoolField({}, "read", s.Read));
        if (s.Read || s.StandardWhenUnread) AppendShaped(section.Children, std::move(s.Fields));
    }
    return record;
}

}  // namespace tagscope
