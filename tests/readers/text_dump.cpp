// Prints the standard view of each file's ID3v2 and APE tags as one JSON object a line, for
// the comparison with other readers (compare_mutagen.py); "--genres" prints the genre names.
#include <cstdio>
#include <string>

#include "readers/TagTexts.h"

using namespace tagscope;

namespace {

// Builds a JSON string literal. Bytes from 0x20 up, other than the quote and the backslash, are
// copied as they are, so the output is valid UTF-8 only if S is.
std::string Quote(const std::string& S) {
    std::string out = "\"";
    for (const char c : S) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is -61 and would pass the test for
        // control characters below; unsigned it is 195 and is copied.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A missing number becomes null, which keeps it apart from a stored 0.
std::string Number(const std::optional<std::uint32_t>& N) {
    return N ? std::to_string(*N) : "null";
}

// Returns bare members without braces or outer commas, so the caller supplies both. As a template
// it serves the ID3v2 and the APE view, giving both the same keys.
template <class Tag>
std::string CommonFields(const Tag& T) {
    return "\"title\":" + Quote(T.Title()) + ",\"artist\":" + Quote(T.Artist()) +
           ",\"album\":" + Quote(T.Album()) + ",\"year\":" + Quote(T.Year()) +
           ",\"genre\":" + Quote(T.Genre()) + ",\"comment\":" + Quote(T.Comment()) +
           ",\"composer\":" + Quote(T.Composer()) + ",\"copyright\":" + Quote(T.Copyright()) +
           ",\"track\":" + Number(T.Track()) + ",\"track_total\":" + Number(T.TrackTotal()) +
           ",\"disc\":" + Number(T.Disc()) + ",\"disc_total\":" + Number(T.DiscTotal());
}

}  // namespace

int main(int argc, char** argv) {
    // Recognised only as the sole argument; beside others it is taken for a file path.
    if (argc == 2 && std::string(argv[1]) == "--genres") {
        for (int i = 0; i < StandardGenreCount; ++i)
            std::printf("%s\n", std::string(GenreName(i)).c_str());
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        TagTexts tags;
        // The first file that fails to load ends the run with status 1; the lines of the files
        // before it are already printed.
        if (!tags.LoadFromFile(argv[i])) return 1;
        const ID3v2Text& v2 = tags.ID3v2();
        std::string out = "{\"path\":" + Quote(argv[i]) +
                          ",\"id3v2\":{\"exists\":" + (v2.Exists() ? "true" : "false") +
                          ",\"version\":" + std::to_string(v2.VersionID()) + "," +
                          CommonFields(v2) + ",\"encoder\":" + Quote(v2.Encoder()) +
                          ",\"language\":" + Quote(v2.Language()) +
                          ",\"link\":" + Quote(v2.Link()) + ",\"frames\":[";
        for (std::size_t f = 0; f < v2.Frames().size(); ++f) {
            const ID3v2Frame& frame = v2.Frames()[f];
            // The comma goes before each frame but the first. The std::string is needed because
            // two character pointers cannot be added.
            out += (f ? "," : "") + std::string("{\"id\":") + Quote(frame.ID) +
                   ",\"text\":" + (frame.HasText ? Quote(frame.Text) : "null");
            // Comparing three letters matches both "COM" and "COMM"; another frame with a
            // description gets no language.
            if (frame.HasDescription && frame.ID.compare(0, 3, "COM") == 0)
                out += ",\"language\":" + Quote(frame.Language);
            if (frame.HasDescription) out += ",\"description\":" + Quote(frame.Description);
            out += "}";
        }
        const APEText& ape = tags.APE();
        out += "]},\"ape\":{\"exists\":" + std::string(ape.Exists() ? "true" : "false") +
               ",\"version\":" + std::to_string(ape.Version()) + "," + CommonFields(ape) +
               ",\"items\":[";
        for (std::size_t n = 0; n < ape.Items().size(); ++n) {
            const APEItem& item = ape.Items()[n];
            const char* type = item.Type == APEItem::Kind::Text     ? "text"
                               : item.Type == APEItem::Kind::Binary ? "binary"
                                                                    : "external";
            out += (n ? "," : "") + std::string("{\"key\":") + Quote(item.Key) + ",\"type\":\"" +
                   type + "\",\"size\":" + std::to_string(item.Size) +
                   ",\"text\":" + (item.HasText ? Quote(item.Text) : "null") +
                   ",\"name\":" + (item.HasName ? Quote(item.Name) : "null") + "}";
        }
        // Closes the items, the APE object and the line's object. The text is passed as an
        // argument, so a percent sign in a tag is not read as a format.
        std::printf("%s]}}\n", out.c_str());
    }
    return 0;
}
