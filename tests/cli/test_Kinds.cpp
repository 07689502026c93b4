// The kinds of file the readers' table tells apart: each row's signature against the heads of
// every format, the inspector's choice for a file, its signature first and then its name, for
// every row of the table, and the lists of a record's kinds in the help and the docs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Json.h"
#include "cli/Run.h"
#include "record/Report.h"
#include "readers/ReaderTable.h"
#include "support/OwnWindir.h"
#include "support/TempFile.h"
#include "testkit/Builders.h"
#include "testkit/rows/monkeys_audio.h"
#include "testkit/rows/ogg.h"
#include "testkit/rows/tta.h"
#include "testkit/rows/wavpack.h"

namespace {

using tagscope::ReaderKind;
using tagscope::ReaderKinds;
using tagscope::SignatureAt;

struct Head {
    const char* Name;
    Bytes Content;
    std::string_view Owner;  // the row whose signature this is; empty: no row's
    bool BehindTag = false;  // the owner's signature is also found behind an ID3v2 tag
    bool BehindJunk = false;  // and behind other bytes in front, which it searches through
};

// The first bytes of every format the rows know, and near misses of their signatures. A row
// with a signature needs its own head here.
const std::vector<Head>& Heads() {
    static const std::vector<Head> heads = {
        {"CD audio track", build::Track(), "cdatrack", false},
        {"RIFF of another form", Str("RIFF") + LE32(36) + Str("WAVEfmt ") + Zeros(32), {}},
        {"RIFF cut inside its form", Str("RIFF") + LE32(36) + Str("CDD"), {}},
        {"Musepack SV8", Str("MPCK") + Zeros(60), "musepack", true},
        {"Musepack SV8 in lower case", Str("mpck") + Zeros(60), {}},
        {"MPEGplus SV7", build::Mpc7(10, 0xA0, 0x40) + Zeros(2000), "musepack", true},
        {"MPEGplus SV7, upper bits set", Str("MP+") + Bytes{0x17} + Zeros(60), "musepack", true},
        {"MP+ of the draft version 8", Str("MP+") + Bytes{0x08} + Zeros(60), {}},
        {"MPEGplus SV6", build::MpcOld(6, 100, 0, true) + Zeros(300), {}},
        {"MP+ cut before its version", Str("MP+"), {}},
        {"MPEG-1 Layer III frames", build::MpegFrames(0xFFFB9064, 417, 4), "mpeg", true, true},
        {"MPEG frames behind junk", Zeros(300) + build::MpegFrames(0xFFFB9064, 417, 3), "mpeg", true, true},
        {"MPEG-2.5 Layer III mono frames", build::MpegFrames(0xFFE348C4, 288, 3), "mpeg", true, true},
        {"one MPEG frame header and zeros", build::MpegFrame(0xFFFB9064, 2000), {}},
        {"MPEG frames that disagree in rate",
         build::MpegFrame(0xFFFB9064, 417) + build::MpegFrame(0xFFFB9864, 384) +
             build::MpegFrame(0xFFFB9064, 417) + Zeros(10),
         {}},
        {"WavPack block", build::WvFile(), "wavpack", false},
        {"WavPack signature in upper case", Str("WVPK") + Zeros(60), {}},
        {"TTA header", build::TtaFile(), "tta", true},
        {"TTA of another version", Str("TTA2") + Zeros(60), {}},
        {"MP4 with ftyp", BE32(28) + Str("ftypM4A ") + Zeros(20), "mp4"},
        {"MP4 of moov first", BE32(8) + Str("moov"), "mp4"},
        {"MP4 of mdat first", BE32(16) + Str("mdat") + Zeros(8), "mp4"},
        {"free box first", BE32(16) + Str("free") + Zeros(8), {}},
        {"ftyp not at offset 4", Str("ftypM4A ") + Zeros(8), {}},
        {"FLAC", build::SampleFlac(), "flac", true},
        {"FLAC in lower case", Str("flac") + Zeros(60), {}},
        {"FLAC cut inside its signature", Str("fLa"), {}},
        {"Monkey's Audio from 3.98", build::MacFile(), "monkeys_audio", true},
        {"Monkey's Audio before 3.98", build::MacOld(build::MacOldFacts()), "monkeys_audio", true},
        {"MAC without its space", Str("MAC") + Zeros(60), {}},
        {"Ogg Vorbis", checks::Row<tagscope::ReaderKey::ogg>::GoodFile(), "ogg", false},
        {"Ogg of another stream structure version", Str("OggS") + Bytes{1} + Zeros(40), {}},
        {"Ogg cut inside its signature", Str("Ogg"), {}},
        {"APE tag", build::SampleApeTag(2000, true), {}},
        {"ID3v1 tag", build::SampleID3v1("Title", 1, 1), {}},
        {"nothing", {}, {}},
    };
    return heads;
}

const ReaderKind* Row(std::string_view Key) {
    for (const ReaderKind& kind : ReaderKinds)
        if (kind.Key == Key) return &kind;
    return nullptr;
}

TEST(ReaderSignatures, EachRecognisesItsOwnHeadsAndNoOther) {
    for (const ReaderKind& kind : ReaderKinds) {
        SCOPED_TRACE(kind.Key);
        EXPECT_EQ(kind.Signature == nullptr, kind.Where == SignatureAt::None);
        if (!kind.Signature) continue;
        EXPECT_TRUE(std::any_of(Heads().begin(), Heads().end(), [&](const Head& h) {
            return h.Owner == kind.Key;
        })) << "no head of this row's format in the table";
        for (const Head& h : Heads()) {
            SCOPED_TRACE(h.Name);
            // As much as the inspector gives a signature.
            const std::span<const std::uint8_t> first(
                h.Content.data(), std::min(h.Content.size(), kind.SignatureBytes));
            EXPECT_EQ(kind.Signature(first), h.Owner == kind.Key);
        }
    }
    for (const Head& h : Heads()) EXPECT_TRUE(h.Owner.empty() || Row(h.Owner)) << h.Owner;
}

// Where a head sits in a file: at its start, or behind an ID3v2 tag, which only a row whose
// signature is looked for there sees through.
struct Place {
    const char* Name;
    Bytes Before;
    bool Tag;  // Before is an ID3v2 tag that the probe skips
};

const Place Places[] = {
    {"at the start", {}, false},
    {"behind an ID3v2 tag", build::ID3v2(3, 0, build::TextFrames(3)), true},
    {"behind an ID3v2 tag and its footer",
     build::ID3v2(4, 0x10, build::TextFrames(4)) + Str("3DI") + Zeros(7), true},
    // Read as if it were syncsafe, its size (128) would lead to the head.
    {"behind an ID3v2 header whose size is not syncsafe",
     Str("ID3") + Bytes{3, 0, 0, 0, 0, 0, 0x80} + Zeros(128), false},
};

// The names to try: every extension of the table in its own case, the first one in upper case
// as well, and a name no row claims.
std::vector<std::string> Names() {
    std::vector<std::string> names = {"file.bin"};
    for (const ReaderKind& kind : ReaderKinds)
        for (std::string_view extension : kind.Extensions) {
            const std::string name = "file" + std::string(extension);
            if (extension.empty() || std::count(names.begin(), names.end(), name)) continue;
            names.push_back(name);
            if (extension == kind.Extensions[0]) {
                std::string upper = name;
                std::transform(upper.begin(), upper.end(), upper.begin(),
                               [](char c) { return char(std::toupper(c)); });
                names.push_back(upper);
            }
        }
    return names;
}

// The row whose extension ends Name, the first one in the table, or none.
std::string_view KindOfName(std::string Name) {
    std::transform(Name.begin(), Name.end(), Name.begin(),
                   [](char c) { return char(std::tolower(c)); });
    for (const ReaderKind& kind : ReaderKinds)
        for (std::string_view extension : kind.Extensions)
            if (!extension.empty() && Name.ends_with(extension)) return kind.Key;
    return "tags";
}

class FileKinds : public WithOwnWindir {};

TEST_F(FileKinds, TheSignatureGoesFirstThenTheName) {
    const std::vector<std::string> names = Names();
    int file = 0;
    for (const Head& h : Heads())
        for (const Place& p : Places)
            for (const std::string& name : names) {
                SCOPED_TRACE(std::string(h.Name) + ", " + p.Name + ", " + name);
                const ReaderKind* owner = Row(h.Owner);
                if (owner && p.Tag && !h.BehindTag) owner = nullptr;
                if (owner && !p.Tag && !p.Before.empty() && !h.BehindJunk) owner = nullptr;
                const std::string_view byName = KindOfName(name);
                const std::string path =
                    FDir.write(std::to_string(file++) + name, p.Before + h.Content);

                const tagscope::Report r = tagscope::Inspect(path, ".", tagscope::TextView::None);
                EXPECT_EQ(r.Kind, owner ? owner->Key : byName);
                if (owner && owner->Key != byName) {
                    const ReaderKind* named = Row(byName);
                    EXPECT_EQ(r.Note, "Read by its signature as " + std::string(owner->Called) +
                                          "; its name says " +
                                          std::string(named ? named->Called : "no stream"));
                } else {
                    EXPECT_EQ(r.Note, "");
                }
                // The work of the file's kind ran, and no other kind's: only a kind's own
                // section is keyed by its row.
                for (const ReaderKind& kind : ReaderKinds) {
                    if (!tagscope::IsFileKind(kind)) continue;
                    const bool section =
                        std::any_of(r.Sections.begin(), r.Sections.end(),
                                    [&](const tagscope::Section& s) { return s.Key == kind.Key; });
                    EXPECT_EQ(section, r.Read && r.Kind == kind.Key) << kind.Key;
                }
                EXPECT_EQ(r.Read, r.Error.empty());
            }
}

// The values of a record's "kind": the rows that are kinds of file in the table's order, then
// a file for the tag readers and a folder that could not be listed.
std::vector<std::string> RecordKinds() {
    std::vector<std::string> kinds;
    for (const ReaderKind& kind : ReaderKinds)
        if (tagscope::IsFileKind(kind)) kinds.emplace_back(kind.Key);
    kinds.emplace_back("tags");
    kinds.emplace_back("folder");
    return kinds;
}

std::string SourceFile(const std::string& Path) {
    std::ifstream in(TAGSCOPE_SOURCE_DIR "/" + Path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The line of Text that starts with Start, without it; empty when there is none.
std::string LineBehind(const std::string& Text, const std::string& Start) {
    const std::size_t at = Text.find("\n" + Start);
    if (at == std::string::npos) return {};
    const std::size_t begin = at + 1 + Start.size();
    return Text.substr(begin, Text.find('\n', begin) - begin);
}

std::vector<std::string> Matches(const std::string& Text, const std::regex& Word) {
    std::vector<std::string> words;
    for (std::sregex_iterator m(Text.begin(), Text.end(), Word), end; m != end; ++m)
        words.push_back((*m)[1]);
    return words;
}

TEST(RecordKinds, TheHelpTheManualPageTheSchemaAndTheDocsListTheTablesKinds) {
    const std::vector<std::string> kinds = RecordKinds();

    const Outcome help = RunTagscope({"--help"});
    const std::string helpLine = LineBehind(help.Out, "JSON: a record's \"kind\" is one of: ");
    EXPECT_EQ(Matches(helpLine, std::regex("([a-z0-9_]+)")), kinds)
        << "tagscope --help, the line 'JSON: a record's \"kind\" is one of: ...': " << helpLine;

    // The word list behind ".B kind" in the JSON section: .RB ( cdatrack ", " ... " or " folder ),
    const std::string manual = SourceFile("docs/tagscope.1");
    const std::string json = manual.substr(std::min(manual.find("\n.SH JSON\n"), manual.size()));
    const std::string manualLine = LineBehind(json, ".B kind\n.RB ");
    EXPECT_EQ(Matches(std::regex_replace(manualLine, std::regex("\"[^\"]*\""), " "),
                      std::regex("([a-z0-9_]+)")),
              kinds)
        << "docs/tagscope.1, the JSON section's line under \".B kind\": " << manualLine;

    const std::string docsLine = LineBehind(SourceFile("docs/tagscope.md"), "- `kind`: ");
    EXPECT_EQ(Matches(docsLine, std::regex("`([a-z0-9_]+)`")), kinds)
        << "docs/tagscope.md, the entry \"- `kind`:\": " << docsLine;

    std::vector<std::string> schemaKinds;
    const Json schema = JsonParser::Parse(SourceFile("docs/tagscope.schema.json"));
    for (const Json& kind : schema["$defs"]["record"]["properties"]["kind"]["enum"].Array)
        schemaKinds.push_back(kind.Utf8());
    EXPECT_EQ(schemaKinds, kinds)
        << "docs/tagscope.schema.json, the enum of $defs/record/properties/kind";
}

}  // namespace
