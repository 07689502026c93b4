// The inspector runs its readers over one open file: one open per inspected file, and a file
// renamed over the path between two of its reads does not mix into the record.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include "record/Output.h"
#include "record/Report.h"
#include "faults/ReadGate.h"
#include "testkit/Builders.h"
#include "support/OwnWindir.h"
#include "support/Opens.h"
#include "support/TempFile.h"

namespace {

using tagscope::Inspect;
using tagscope::JsonRecord;

// Another tagged stream whose tags and header differ from TaggedStream's in every reader.
Bytes OtherStream() {
    return build::ID3v2(3, 0, build::Frame(3, "TIT2", Bytes{0} + Str("Other"))) +
           build::MpcOld(5, 2000, 160, true) + Zeros(900) + build::ApeItem("Title", "Other") +
           build::ApeFooter("APETAGEX", 2000, 32 + 9 + 6 + 5, 1, 0) +
           build::SampleID3v1("Other", 2, 2);
}

const struct {
    const char* name;
    Bytes (*first)();
    Bytes (*second)();
} Kinds[] = {
    {"stream.mpc", [] { return build::TaggedStream(); }, OtherStream},
    {"tags.mp3", [] { return build::TaggedStream(); }, OtherStream},
    {"track.cda", build::Track, [] { return build::CdaHeader(9, 0x1A2B3C4D, 100, 200); }},
};

class Inspecting : public WithOwnWindir {};

TEST_F(Inspecting, OneOpenPerFile) {
    for (const auto& kind : Kinds) {
        SCOPED_TRACE(kind.name);
        const std::string path = FDir.write(kind.name, kind.first());
        EXPECT_EQ(OpensOf(path, [&] { EXPECT_TRUE(Inspect(path, ".").Read); }), 1);
    }
}

TEST_F(Inspecting, AFileRenamedOverBetweenReadsIsReadAsOneFile) {
    for (const auto& kind : Kinds) {
        const std::string name = kind.name;
        // The record names the path it was given: both are inspected under the same one.
        const std::string path = FDir.file(name);
        FDir.write(name, kind.second());
        const std::string other = JsonRecord(Inspect(path, "."));
        FDir.write(name, kind.first());
        const std::string expected = JsonRecord(Inspect(path, "."));
        ASSERT_NE(expected, other);
        for (int at = 1;; ++at) {
            SCOPED_TRACE(name + ", renamed over before read " + std::to_string(at));
            FDir.write(name, kind.first());
            const std::string saved = FDir.write(name + ".tmp", kind.second());
            bool renamed = false;
            ReadGate gate(path, [&](int read) {
                if (read == at) renamed = std::rename(saved.c_str(), path.c_str()) == 0;
            });
            if (!gate.Works()) GTEST_SKIP() << "fanotify permission events cannot be had here";
            const std::string record = JsonRecord(Inspect(path, "."));
            if (at > gate.Reads()) break;
            EXPECT_TRUE(renamed);
            EXPECT_EQ(record, expected);
        }
    }
}

}  // namespace

namespace {

// A report made for JSON only leaves out lines of the text output, and nothing else: each view
// gives the same record.
TEST_F(Inspecting, EveryViewGivesTheSameJson) {
    using tagscope::TextView;
    for (const auto& kind : Kinds) {
        SCOPED_TRACE(kind.name);
        const std::string path = FDir.write(kind.name, kind.first());
        for (const char* separator : {".", ","}) {
            const std::string json = JsonRecord(Inspect(path, separator, TextView::None));
            EXPECT_NE(json.find("\"read\":true"), std::string::npos) << json;
            for (const TextView view : {TextView::Standard, TextView::Exact, TextView::Both})
                EXPECT_EQ(JsonRecord(Inspect(path, separator, view)), json) << int(view);
        }
    }
}

}  // namespace
