/*
 * Reads the 128-byte tag at the end of a file and keeps its fields as stored bytes, with no
 * character conversion. A load first resets the object, then reads the whole trailer into a local
 * buffer, and sets fields only once the read has succeeded and the trailer is recognised. A file
 * without a tag therefore loads successfully with FExists false, while a short or unreadable file
 * makes the load return false. The genre is kept as its code and turned into a name only on
 * request.
 */
#include "readers/ID3v1.h"

#include <exception>
#include <span>

#include "files/BinaryFile.h"
#include "readers/Bytes.h"
#include "readers/Guarded.h"

using tagscope::BinaryFile;

// The names of the extended ID3v1 genre list, index = genre code. The spellings are the
// list's own ("Psychadelic", "Progessive Rock", "Bebob"): programs compare them as they are.
const std::array<std::string_view, GenreCount> GenreTable{
    "Blues",
    "Classic Rock",
    "Country",
    "Dance",
    "Disco",
    "Funk",
    "Grunge",
    "Hip-Hop",
    "Jazz",
    "Metal",
    "New Age",
    "Oldies",
    "Other",
    "Pop",
    "R&B",
    "Rap",
    "Reggae",
    "Rock",
    "Techno",
    "Industrial",
    "Alternative",
    "Ska",
    "Death Metal",
    "Pranks",
    "Soundtrack",
    "Euro-Techno",
    "Ambient",
    "Trip-Hop",
    "Vocal",
    "Jazz+Funk",
    "Fusion",
    "Trance",
    "Classical",
    "Instrumental",
    "Acid",
    "House",
    "Game",
    "Sound Clip",
    "Gospel",
    "Noise",
    "AlternRock",
    "Bass",
    "Soul",
    "Punk",
    "Space",
    "Meditative",
    "Instrumental Pop",
    "Instrumental Rock",
    "Ethnic",
    "Gothic",
    "Darkwave",
    "Techno-Industrial",
    "Electronic",
    "Pop-Folk",
    "Eurodance",
    "Dream",
    "Southern Rock",
    "Comedy",
    "Cult",
    "Gangsta",
    "Top 40",
    "Christian Rap",
    "Pop/Funk",
    "Jungle",
    "Native American",
    "Cabaret",
    "New Wave",
    "Psychadelic",
    "Rave",
    "Showtunes",
    "Trailer",
    "Lo-Fi",
    "Tribal",
    "Acid Punk",
    "Acid Jazz",
    "Polka",
    "Retro",
    "Musical",
    "Rock & Roll",
    "Hard Rock",
    "Folk",
    "Folk-Rock",
    "National Folk",
    "Swing",
    "Fast Fusion",
    "Bebob",
    "Latin",
    "Revival",
    "Celtic",
    "Bluegrass",
    "Avantgarde",
    "Gothic Rock",
    "Progessive Rock",
    "Psychedelic Rock",
    "Symphonic Rock",
    "Slow Rock",
    "Big Band",
    "Chorus",
    "Easy Listening",
    "Acoustic",
    "Humour",
    "Speech",
    "Chanson",
    "Opera",
    "Chamber Music",
    "Sonata",
    "Symphony",
    "Booty Bass",
    "Primus",
    "Porn Groove",
    "Satire",
    "Slow Jam",
    "Club",
    "Tango",
    "Samba",
    "Folklore",
    "Ballad",
    "Power Ballad",
    "Rhythmic Soul",
    "Freestyle",
    "Duet",
    "Punk Rock",
    "Drum Solo",
    "A capella",
    "Euro-House",
    "Dance Hall",
    "Goa",
    "Drum & Bass",
    "Club-House",
    "Hardcore",
    "Terror",
    "Indie",
    "BritPop",
    "Afro-Punk",
    "Polsk Punk",
    "Beat",
    "Christian Gangsta Rap",
    "Heavy Metal",
    "Black Metal",
    "Crossover",
    "Contemporary Christian",
    "Christian Rock",
    "Merengue",
    "Salsa",
    "Trash Metal",
    "Anime",
    "JPop",
    "Synthpop",
};

namespace {

//  off   len  content
//    0     3  "TAG"
//    3    30  title
//   33    30  artist
//   63    30  album
//   93     4  year
//   97    30  comment (v1.0) / 28 bytes of comment (v1.1)
//  125     1  v1.1: 0 or a space
//  126     1  v1.1: track
//  127     1  genre code
using tagscope::TrailerSize;
using Trailer = std::array<unsigned char, TrailerSize>;

// The field's bytes less every trailing byte of code 0..32; leading ones and inner NULs stay.
// Assigned, so that a reader's text keeps its room from one file to the next.
void AssignFieldText(std::string& Text, std::span<const unsigned char> Field) {
    // The bytes are unsigned, so letters of code 128 and above are not taken for blanks. "Abba"
    // followed by 26 zeros gives end = 4; a field of blanks gives 0 and an empty text.
    std::size_t end = Field.size();
    while (end > 0 && Field[end - 1] <= 32) --end;
    Text.assign(reinterpret_cast<const char*>(Field.data()), end);
}

// Byte 126 holds a track only if it differs from the filler in byte 125. The pair 0, 5 means track
// 5, while 0, 0 and 32, 32 are the padding of a 30-byte comment. The pair 32, 0 counts as version
// 1.1 with track 0.
bool IsVersion11(const Trailer& T) {
    return (T[125] == 0 && T[126] != 0) || (T[125] == 32 && T[126] != 32);
}

}  // namespace

// The state of a file without a tag: version 1 stands for v1.0 (2 for v1.1), and genre 255 lies
// outside the table, so Genre() is empty.
void TID3v1::Clear() {
    FExists = false;
    FVersionID = 1;
    FTitle.clear();
    FArtist.clear();
    FAlbum.clear();
    FYear.clear();
    FComment.clear();
    FTrack = 0;
    FGenreID = 255;
}

bool TID3v1::LoadFromFile(const std::string& FileName) {
    return tagscope::LoadByPath(*this, FileName);
}

bool TID3v1::LoadFromFile(tagscope::File& File) {
    Clear();
    Trailer t{};
    try {
        BinaryFile file(File);
        // Checked before the seek, whose target would otherwise be negative. A file of exactly 128
        // bytes passes and is read from 0.
        if (file.Size() < TrailerSize) return false;
        file.Seek(file.Size() - TrailerSize);
        file.ReadExact(t.data(), TrailerSize);
    } catch (const std::exception&) {
        return false;
    }
    if (!tagscope::IsID3v1Trailer(t)) return true;

    const std::span<const unsigned char> b(t);
    FExists = true;
    FVersionID = IsVersion11(t) ? 2 : 1;
    AssignFieldText(FTitle, b.subspan(3, 30));
    AssignFieldText(FArtist, b.subspan(33, 30));
    AssignFieldText(FAlbum, b.subspan(63, 30));
    AssignFieldText(FYear, b.subspan(93, 4));
    if (FVersionID == 2) {
        // Two bytes shorter, to keep the marker and the track out of the text: with 30 bytes,
        // track 40 would stay at the comment's end as "(".
        AssignFieldText(FComment, b.subspan(97, 28));
        FTrack = t[126];
    } else {
        AssignFieldText(FComment, b.subspan(97, 30));
    }
    FGenreID = t[127];  // 148..255 kept as stored
    return true;
}

// Code 17 gives "Rock"; codes from 148 up give an empty view instead of reading past the table.
// The view points to a string literal, so it outlives a later Clear or load.
std::string_view TID3v1::Genre() const {
    return FGenreID < GenreCount ? GenreTable[FGenreID] : std::string_view();
}
