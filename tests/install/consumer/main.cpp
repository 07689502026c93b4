// A program outside the project that uses the installed readers: it writes a small MPEGplus
// stream with an ID3v1 trailer and reads it back. It has helpers of its own under names the
// library uses inside (in its namespace), with the same signatures: they must not clash. It
// calls every function the installed headers declare, so that each one must link, against the
// shared library too.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include <tagscope/APEText.h>
#include <tagscope/APEtag.h>
#include <tagscope/CDAtrack.h>
#include <tagscope/FLAC.h>
#include <tagscope/File.h>
#include <tagscope/ID3v1.h>
#include <tagscope/ID3v1Text.h>
#include <tagscope/ID3v2.h>
#include <tagscope/ID3v2Text.h>
#include <tagscope/Lyrics3v2Text.h>
#include <tagscope/MPEGplus.h>
#include <tagscope/MPEGAudio.h>
#include <tagscope/MP4.h>
#include <tagscope/Ogg.h>
#include <tagscope/MP4Text.h>
#include <tagscope/MonkeysAudio.h>
#include <tagscope/Musepack.h>
#include <tagscope/WavPack.h>
#include <tagscope/StandardText.h>
#include <tagscope/TagTexts.h>
#include <tagscope/TrueAudio.h>
#include <tagscope/VorbisCommentText.h>

std::string Trim(std::string_view S) {
    while (!S.empty() && S.front() == ' ') S.remove_prefix(1);
    while (!S.empty() && S.back() == ' ') S.remove_suffix(1);
    return std::string(S);
}

bool FileExists(const std::string& Path) {
    struct stat st;
    return ::stat(Path.c_str(), &st) == 0;
}

std::string IntToStr(std::int64_t Value) { return "#" + std::to_string(Value); }

// Each reader loaded by path and from an open file, then cleared.
template <class Reader>
bool LoadsBothWays(const std::string& Path) {
    Reader byPath;
    tagscope::File file(Path);
    Reader byFile;
    const bool loaded = byPath.LoadFromFile(Path) && byFile.LoadFromFile(file);
    byPath.Clear();
    return loaded;
}

// The functions of the installed headers that the stream's reading above does not reach.
bool CallsTheRest(const std::string& Path) {
    bool ok = LoadsBothWays<TID3v1>(Path) && LoadsBothWays<TID3v2>(Path) &&
              LoadsBothWays<TAPEtag>(Path) && LoadsBothWays<tagscope::Musepack>(Path) &&
              LoadsBothWays<tagscope::MPEGAudio>(Path) && LoadsBothWays<tagscope::WavPack>(Path) &&
              LoadsBothWays<tagscope::TrueAudio>(Path) &&
              LoadsBothWays<tagscope::MonkeysAudio>(Path) &&
              LoadsBothWays<tagscope::ID3v1Text>(Path) && LoadsBothWays<tagscope::ID3v2Text>(Path) &&
              LoadsBothWays<tagscope::APEText>(Path) && LoadsBothWays<tagscope::TagTexts>(Path) &&
              LoadsBothWays<tagscope::Lyrics3v2Text>(Path) && LoadsBothWays<tagscope::MP4>(Path) &&
              LoadsBothWays<tagscope::MP4Text>(Path) && LoadsBothWays<tagscope::FLAC>(Path) &&
              LoadsBothWays<tagscope::VorbisCommentText>(Path) && LoadsBothWays<tagscope::Ogg>(Path);
    TCDAtrack track;  // not a CD track file: read, but not valid
    tagscope::File again(Path);
    ok = ok && track.LoadFromFile(Path) && !track.Valid() && track.LoadFromFile(again);
    track.Clear();

    TID3v1 trailer;
    ok = ok && trailer.LoadFromFile(Path) && trailer.Genre() == "Blues" && GenreTable[17] == "Rock";
    ok = ok && FieldNameTable[0] == "Title" && ChannelModeTable[1] == "Stereo" &&
         ProfileTable[4] == "Xtreme";

    tagscope::Musepack stream;
    ok = ok && stream.LoadFromFile(Path) && stream.StreamVersion() == 7;
    // Called for their link alone: what they answer is the Musepack tests' business.
    (void)stream.Duration();
    (void)stream.BitRate();
    (void)stream.Profile();
    (void)stream.Quality();
    (void)stream.Encoder();
    (void)stream.EncoderName();
    tagscope::ID3v1Text v1;
    tagscope::ID3v2Text v2;
    ok = ok && v1.SetLegacyEncoding("cp1251") && v2.SetLegacyEncoding("KOI8-R") &&
         !v2.SetLegacyEncoding("latin1");
    tagscope::MPEGAudio mpeg;  // a Musepack file: read, but no MPEG audio
    ok = ok && mpeg.LoadFromFile(Path) && !mpeg.Valid();
    (void)mpeg.VersionName();
    (void)mpeg.Duration();
    (void)mpeg.Encoder();
    tagscope::WavPack wavpack;  // no block in a Musepack file: read, but not valid
    ok = ok && wavpack.LoadFromFile(Path) && !wavpack.Valid();
    (void)wavpack.Duration();
    (void)wavpack.BitRate();
    (void)wavpack.Mode();
    (void)wavpack.CorrectionFileMade();
    tagscope::TrueAudio tta;  // no "TTA1" in a Musepack file: read, but not valid
    ok = ok && tta.LoadFromFile(Path) && !tta.Valid();
    (void)tta.FrameLength();
    (void)tta.Frames();
    (void)tta.Duration();
    (void)tta.BitRate();
    // Not an MP4 file: read, but no sound track and no tags.
    tagscope::MP4 mp4;
    ok = ok && mp4.LoadFromFile(Path) && !mp4.Valid() && !mp4.Tags().Exists();
    (void)mp4.Duration();
    (void)mp4.BitRate();
    tagscope::MP4Text mp4Tags;
    std::string picture;
    ok = ok && mp4Tags.LoadFromFile(Path) && !mp4Tags.Cut("title") && !mp4Tags.Freeform("x") &&
         !mp4Tags.PictureBytes(again, 1, picture);
    // Not a FLAC file: read, no stream, no comment, no picture.
    tagscope::FLAC flac;
    ok = ok && flac.LoadFromFile(Path) && !flac.Valid();
    (void)flac.Duration();
    (void)flac.BitRate();
    (void)flac.AudioBytes();
    ok = ok && std::string(tagscope::FLACBlockTypeName(6)) == "PICTURE";
    tagscope::VorbisCommentText comment;
    const std::uint8_t block[] = {1, 0, 0, 0, 'v', 1, 0, 0, 0, 3, 0, 0, 0, 'A', '=', 'b'};
    ok = ok && comment.LoadFromBytes(block, sizeof block) && comment.Vendor() == "v" &&
         comment.Values("a").size() == 1 && !comment.Cut("title");
    std::vector<std::uint8_t> flacPicture;
    {
        tagscope::File f(Path);
        ok = ok && !tagscope::FLACPictureBytes(f, 0, flacPicture);
    }
    tagscope::MonkeysAudio ape;  // no "MAC " in a Musepack file: read, but not valid
    ok = ok && ape.LoadFromFile(Path) && !ape.Valid() && ape.Encoder().empty();
    (void)ape.VersionText();
    (void)ape.CompressionName();
    (void)ape.Duration();
    (void)ape.BitRate();
    // Not an Ogg file: read, no stream.
    tagscope::Ogg ogg;
    ok = ok && ogg.LoadFromFile(Path) && !ogg.Valid() && !ogg.Duration() && !ogg.BitRate();
    tagscope::TagTexts texts;
    ok = ok && texts.SetLegacyEncoding("shift_jis") && texts.LoadFromFile(Path) &&
         texts.ID3v1().Title() == "Consumer" &&
         !texts.ID3v2().Cut("title") && !texts.APE().Cut("title");

    char bytes[4];
    std::int64_t held = 0;
    ok = ok && again.Read(0, bytes, 4) == 4 && again.Held(0, held) && held > 0 &&
         again.DataFrom(0) == 0 && again.ZeroRun(again.Size() - 1, 1) == 1;
    again.Close();
    // The same file from memory and from a function of the caller's.
    std::ifstream in(Path, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    tagscope::File::MemorySource memory(content.data(), std::int64_t(content.size()));
    tagscope::File fromMemory(memory);
    TMPEGplus fromBytes;
    ok = ok && memory.Size() == again.Size() && memory.Bytes() && memory.Read(0, bytes, 4) == 4 &&
         memory.HeadWindow() == tagscope::File::WindowSize && fromBytes.LoadFromFile(fromMemory) &&
         fromBytes.StreamVersion() == 7;
    tagscope::File::CallbackSource callback(
        memory.Size(),
        [&memory](std::int64_t Position, void* Buffer, std::int64_t Count) {
            return memory.Read(Position, Buffer, Count);
        },
        65536, 16384);
    tagscope::File fromCallback(callback);
    ok = ok && callback.HeadWindow() == 65536 && callback.TailWindow() == 16384 &&
         !callback.Bytes() && callback.Read(0, bytes, 4) == 4 && fromBytes.LoadFromFile(fromCallback) &&
         fromBytes.ID3v1().Title() == "Consumer";
    try {
        tagscope::File missing(Path + ".missing");
        ok = false;
    } catch (const tagscope::FileError&) {}

    return ok && tagscope::GenreName(148) == "Abstract" &&
         tagscope::PictureTypeName(3) == "front cover" &&
         tagscope::ParseNumberPair("3/12").Total == 12u &&
         tagscope::ResolveGenres({"(17)", "Rock"}) == "Rock";
}

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "consumer.mpc";
    std::string bytes("MP+\x07\x10\x27\x00\x00\x00\x00\xA0\x40", 12);
    bytes.resize(3000000 - 128, '\0');
    std::string trailer = "TAG" + std::string("Consumer").append(22, '\0');
    trailer.resize(128, '\0');
    std::ofstream(path, std::ios::binary) << bytes << trailer;

    TMPEGplus stream;
    if (!stream.LoadFromFile(path) || !stream.Valid()) return 1;
    // The same from a file opened once by the program.
    tagscope::File file(path);
    TMPEGplus again;
    if (!again.LoadFromFile(file) || again.ID3v1().Title() != stream.ID3v1().Title()) return 1;
    std::printf("%s, %u kbit, %.3f sec., %s\n", std::string(stream.Profile()).c_str(),
                unsigned(stream.BitRate()), stream.Duration(), stream.ID3v1().Title().c_str());
    const bool own = Trim("  x ") == "x" && FileExists(path) && IntToStr(92) == "#92";
    return own && stream.BitRate() == 92 && stream.ID3v1().Title() == "Consumer" &&
                   !stream.Corrupted() && CallsTheRest(path)
               ? 0
               : 1;
}
