// --picture N FILE, run as a user runs it: the bytes of the record's N-th picture on standard
// output, and the answers of wrong usage.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "cli/Json.h"
#include "cli/Run.h"
#include "support/TempFile.h"
#include "testkit/Builders.h"

using namespace std::string_literals;

namespace {

// Name is a path below the fixtures folder, its subfolder and extension included.
std::string Fixture(const std::string& Name) {
    return TAGSCOPE_SOURCE_DIR "/tests/readers/fixtures/" + Name;
}

// compressBound gives the largest size the result can take, so the buffer can't be too small.
// compress2 then puts the real length into size, and the rest is cut off, since left-over zeros
// would become part of the frame built from it.
Bytes Compress(const Bytes& Plain) {
    uLongf size = compressBound(uLong(Plain.size()));
    Bytes out(size);
    compress2(out.data(), &size, Plain.data(), uLong(Plain.size()), Z_BEST_COMPRESSION);
    out.resize(size);
    return out;
}

// The raw bytes, with no change to line ends. A file that can't be opened reads as an empty
// string.
std::string Contents(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each "picture" member of the record, in its order.
void Pictures(const Json& J, std::vector<const Json*>& Out) {
    // Goes depth first and notes a picture before looking inside it, which gives the order in
    // which --picture counts: Out[0] is picture 1. The entries point into J, so J must stay alive
    // and unchanged while they are used.
    for (const Json::Member& m : J.Object) {
        if (m.Key == u"picture") Out.push_back(&m.Value);
        Pictures(m.Value, Out);
    }
    for (const Json& e : J.Array) Pictures(e, Out);
}

// The exit status of tagscope with its standard output on a pseudo-terminal.
int StatusOnTerminal(const std::vector<std::string>& Args) {
    int terminal = -1;
    // The child gets the new terminal as its standard input, output and error; the parent holds
    // the other end in terminal.
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        // execv wants pointers to non-const char and a null pointer after the last. The strings
        // belong to Args, which stays in place until the program is replaced.
        std::vector<char*> argv{const_cast<char*>(TAGSCOPE_CLI)};
        for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(TAGSCOPE_CLI, argv.data());
        // Reached only if execv fails. _exit leaves at once, without running the exit handlers or
        // flushing the buffers copied from the test program, and 127 can't be mistaken for the 2
        // that the test expects.
        _exit(127);
    }
    char buffer[4096];
    // Empties the terminal before waiting: a child that writes more than the terminal holds would
    // otherwise block, and waitpid would never return. Once the child has closed its end, read
    // gives 0 or an error, and both end the loop.
    while (read(terminal, buffer, sizeof buffer) > 0) {}
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status; -1 matches none that a test expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(Picture, BytesOfEachListedPicture) {
    // mutagen's APIC frames (a 600-byte PNG) and APE "Cover Art (Front)" item (32 bytes), the
    // FLAC encoder's PICTURE block (a 69-byte PNG) and AtomicParsley's covr (a 222-byte JPEG).
    for (const auto& [name, magic] : {std::pair{"id3/v23_mutagen.mp3", "\x89PNG"},
                                      {"id3/v24_mutagen.mp3", "\x89PNG"},
                                      {"text/mutagen-apev2.ape", "\x89PNG"},
                                      {"flac/tags.flac", "\x89PNG"},
                                      {"mp4/files/tags_atomicparsley.m4a", "\xFF\xD8\xFF\xE0"}}) {
        SCOPED_TRACE(name);
        const std::string path = Fixture(name);
        const Outcome record = RunTagscope({"--json", path});
        // The pointers point into the parsed record, which must outlive them.
        const Json parsed = JsonParser::Parse(record.Out);
        std::vector<const Json*> pictures;
        Pictures(parsed, pictures);
        // Exactly one picture, as the code below uses the first entry unasked and compares it with
        // what --picture 1 gives.
        ASSERT_EQ(pictures.size(), 1u);
        const Outcome o = RunTagscope({"--picture", "1", path});
        EXPECT_EQ(o.Status, 0) << o.Err;
        EXPECT_EQ(o.Err, "");
        EXPECT_EQ(o.Out.substr(0, 4), magic);
        const Json& p = *pictures[0];
        // An assertion that stops the test: the size must be right before it is used to cut the
        // same stretch out of the file.
        ASSERT_EQ(std::int64_t(o.Out.size()), p["size"].Int());
        // These pictures lie in the file as they are, so the recorded offset, counted from the
        // start of the file, must lead to the very bytes that were written out.
        EXPECT_EQ(o.Out, Contents(path).substr(std::size_t(p["offset"].Int()), o.Out.size()));
    }
    // opusenc's METADATA_BLOCK_PICTURE: base64 over the comment's pages, so no offset; the PNG
    // it was given.
    const std::string opus = Fixture("ogg/o_64_44s.opus");
    const Json parsed = JsonParser::Parse(RunTagscope({"--json", opus}).Out);
    std::vector<const Json*> pictures;
    Pictures(parsed, pictures);
    ASSERT_EQ(pictures.size(), 1u);
    const Outcome o = RunTagscope({"--picture", "1", opus});
    EXPECT_EQ(o.Status, 0) << o.Err;
    EXPECT_EQ(o.Err, "");
    // With no offset to follow, the decoded picture is compared with the whole image file.
    EXPECT_EQ(o.Out, Contents(Fixture("ogg/cover.png")));
    EXPECT_EQ(std::int64_t(o.Out.size()), (*pictures[0])["size"].Int());
}

TEST(Picture, NumberedInRecordOrderAcrossTags) {
    // An unsynchronised and a compressed frame, whose offsets the record cannot give, then an
    // APE item: 1, 2, 3 in the record, and the bytes each holds.
    const Bytes head = Bytes{0} + Str("image/png"s + '\0') + Bytes{3, 0};
    // The first picture has 0xFF before 0xE0 and again as its last byte, so unsynchronisation
    // changes it both inside and at its end. The head in front of the first two is an APIC
    // frame's: encoding, MIME type with its zero, picture type and an empty description.
    const Bytes one = Str("\x89PNG one \xFF\xE0\xFF"), two = Str("\x89PNG two"),
                three = Str("\x89PNG three");
    const Bytes plainTwo = head + two;
    const Bytes packed = Compress(plainTwo);
    Bytes unsync;
    // Puts a zero after each 0xFF, whatever comes next. The reader has to take these zeros out
    // again, or the picture would come back two bytes too long.
    for (std::uint8_t b : head + one) {
        unsync.push_back(b);
        if (b == 0xFF) unsync.push_back(0);
    }
    // Frame flag 0x02 marks unsynchronisation; 0x09 is compression together with a data length,
    // which is why the plain size stands in front of the packed bytes. The text frame between the
    // two shows that other frames aren't counted. The APE item's 6 extra bytes are the name
    // "b.png" and its zero.
    const TempFile file(
        build::ID3v2(
            4, 0,
            build::Frame(4, "APIC", unsync, 0x02) + build::TextFrame(4, "TIT2", "t") +
                build::Frame(4, "APIC", Syncsafe(std::uint32_t(plainTwo.size())) + packed, 0x09)) +
            Zeros(64) +
            build::ApeTag(build::ApeItem("Cover Art (Back)", std::uint32_t(6 + three.size()),
                                         Str("b.png"s + '\0') + three, 2),
                          1, false),
        "three.mp3");
    std::vector<const Json*> pictures;
    const Json record = JsonParser::Parse(RunTagscope({"--json", file.path()}).Out);
    Pictures(record, pictures);
    ASSERT_EQ(pictures.size(), 3u);
    // Neither picture stands in the file byte for byte, so there is no offset that could lead to
    // it.
    EXPECT_EQ((*pictures[0])["offset"].Kind, Json::Type::Null);
    EXPECT_EQ((*pictures[1])["offset"].Kind, Json::Type::Null);
    const std::string before = Contents(file.path());
    const Bytes expected[] = {one, two, three};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        // The number is joined on with "=" here, while the other tests pass it as an argument of
        // its own. Both forms must work.
        const Outcome o = RunTagscope({"--picture=" + std::to_string(n), file.path()});
        EXPECT_EQ(o.Status, 0) << o.Err;
        const Bytes& want = expected[n - 1];
        EXPECT_EQ(o.Out, std::string(want.begin(), want.end()));
    }
    // One past the last picture: nothing goes to standard output, and the message says how many
    // there are.
    const Outcome none = RunTagscope({"--picture", "4", file.path()});
    EXPECT_EQ(none.Status, 1);
    EXPECT_EQ(none.Out, "");
    EXPECT_EQ(none.Err,
              "tagscope: The file holds no picture 4 (it holds 3): " + file.path() + "\n");
    // Written as a truth value so that a failure doesn't print the whole binary contents.
    EXPECT_TRUE(Contents(file.path()) == before);
}

TEST(Picture, ExitStatusOfEachUse) {
    const std::string good = Fixture("id3/v24_mutagen.mp3");
    const std::string before = Contents(good);
    // Taken before any run, so that the end of the test can tell whether a fixture was written to,
    // even with the same bytes.
    const auto mtime = std::filesystem::last_write_time(good);
    const TempFile empty(Bytes{}, "empty.mp3");
    // A version 2.3 frame with the compression flag 0x80: four bytes state the inflated size, 20,
    // and the zlib data behind them holds 2000.
    const TempFile bomb(
        build::ID3v2(3, 0, build::Frame(3, "APIC", BE32(20) + Compress(Zeros(2000)), 0x80)),
        "bomb.mp3");
    // Status 2 stands for a wrong command line, 1 for a file that can't give the picture. A number
    // too large for 64 bits is still a number: it is held at 18446744073709551615 and answered
    // with 1, like any picture that isn't there. Conflicts are reported under the long option
    // names, even for -r and -j, and whichever option came first.
    const struct {
        std::vector<std::string> Args;
        int Status;
        std::string Err;  // the first line of standard error
    } cases[] = {
        {{"--picture", "1", good}, 0, ""},
        {{"--picture", "0", good}, 2, "tagscope: invalid picture number: '0'"},
        {{"--picture", "-1", good}, 2, "tagscope: invalid picture number: '-1'"},
        {{"--picture", "one", good}, 2, "tagscope: invalid picture number: 'one'"},
        {{"--picture", "1"}, 2, "tagscope: no file given"},
        {{"--picture"}, 2, "tagscope: option requires an argument: '--picture'"},
        {{"--picture", "1", good, good}, 2, "tagscope: --picture reads one FILE"},
        {{"--picture", "1", "-"}, 2, "tagscope: --picture reads one FILE"},
        {{"--picture", "1", "--json", good},
         2,
         "tagscope: --picture and --json exclude each other"},
        {{"--jsonl", "--picture", "1", good},
         2,
         "tagscope: --picture and --jsonl exclude each other"},
        {{"--picture", "1", "--exact", good},
         2,
         "tagscope: --picture and --exact exclude each other"},
        {{"--picture", "1", "-r", good},
         2,
         "tagscope: --picture and --recursive exclude each other"},
        {{"--picture", "1", "-j", "2", good},
         2,
         "tagscope: --picture and --jobs exclude each other"},
        {{"--picture", "2", good},
         1,
         "tagscope: The file holds no picture 2 (it holds 1): " + good},
        {{"--picture", "99999999999999999999999", good},
         1,
         "tagscope: The file holds no picture 18446744073709551615 (it holds 1): " + good},
        {{"--picture", "1", Fixture("id3/v24_eyed3.mp3")},
         1,
         "tagscope: The file holds no picture: " + Fixture("id3/v24_eyed3.mp3")},
        {{"--picture", "1", empty.path()}, 1, "tagscope: The file is empty: " + empty.path()},
        {{"--picture", "1", "/no/such/file"},
         1,
         "tagscope: The file does not exist: /no/such/file"},
        {{"--picture", "1", TAGSCOPE_SOURCE_DIR}, 1, "tagscope: Is a folder: " TAGSCOPE_SOURCE_DIR},
        // zlib data of 2,000 zero bytes in a frame that states 20
        {{"--picture", "1", bomb.path()},
         1,
         "tagscope: The picture's frame inflates to more than the 20 bytes it states: " +
             bomb.path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args.back());
        const Outcome o = RunTagscope(c.Args);
        EXPECT_EQ(o.Status, c.Status);
        // Only the first line is compared, whatever follows it. With empty error output find gives
        // npos, and the empty string is compared.
        EXPECT_EQ(o.Err.substr(0, o.Err.find('\n')), c.Err);
        if (c.Status != 0) EXPECT_EQ(o.Out, "");
    }
    // A terminal shows no picture; standard output onto FILE itself would change it.
    EXPECT_EQ(StatusOnTerminal({"--picture", "1", good}), 2);
    // The next command lets tagscope write towards its own input, so it works on a copy and not on
    // the fixture.
    const TempFile copy(Bytes(before.begin(), before.end()), "copy.mp3");
    // ">>" and not ">": the shell would empty the file with ">" before tagscope even started, and
    // there would be no picture left to refuse.
    const std::string onto = "'"s + TAGSCOPE_CLI + "' --picture 1 '" + copy.path() + "' >> '" +
                             copy.path() + "' 2>/dev/null";
    const int status = std::system(onto.c_str());
    // std::system returns a wait status, from which the exit status has to be taken first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    EXPECT_TRUE(Contents(copy.path()) == before);
    EXPECT_TRUE(Contents(good) == before);
    EXPECT_EQ(std::filesystem::last_write_time(good), mtime);
}
