// A program outside the project that uses the installed readers: it writes a small MPEGplus
// stream with an ID3v1 trailer and reads it back. It has helpers of its own under names the
// library uses inside (in its namespace), with the same signatures: they must not clash.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include <tagscope/File.h>
#include <tagscope/MPEGplus.h>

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
    return own && stream.BitRate() == 92 && stream.ID3v1().Title() == "Consumer" ? 0 : 1;
}
