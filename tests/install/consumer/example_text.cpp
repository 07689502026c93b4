// The README's example of the standard view, built as it stands there (as C++17).
#include <iostream>
#include <readers/ID3v2Text.h>

int main(int argc, char** argv) {
    tagscope::ID3v2Text tag;   // the ID3v2 tag as its format defines it
    if (argc < 2 || !tag.LoadFromFile(argv[1])) return 1;   // the file could not be read
    if (!tag.Exists()) { std::cout << "no ID3v2 tag\n"; return 0; }
    // UTF-8 whatever the frame's encoding (ISO-8859-1, UTF-16 or UTF-8).
    std::cout << tag.Title() << " / " << tag.Artist() << "\n";
}
