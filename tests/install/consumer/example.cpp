// The example of the README, built as it stands there.
#include <iostream>
#include <readers/MPEGplus.h>

int main(int argc, char** argv) {
    TMPEGplus stream;   // owns its ID3v1, ID3v2 and APE readers
    if (argc < 2 || !stream.LoadFromFile(argv[1])) return 1;   // the header could not be read
    if (!stream.Valid()) { std::cout << "not an MPEGplus stream\n"; return 0; }
    std::cout << "stream version " << int(stream.StreamVersion()) << ", profile " << stream.Profile()
              << ", " << stream.BitRate() << " kbit, " << stream.Duration() << " s, "
              << (stream.APEtag().Exists() ? "with" : "without") << " APE tag\n";
}
