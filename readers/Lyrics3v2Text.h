#pragma once
// A Lyrics3v2 block between the audio (or an APE tag) and an ID3v1 trailer, as its format lays
// it out: "LYRICSBEGIN", fields of a 3-letter ID, a 5-digit size and Latin-1 text, then a
// 6-digit size and "LYRICS200". There is no exact view of it. Usable from C++17.
#include <cstdint>
#include <string>
#include <vector>

#include "Export.h"

namespace tagscope {

class BinaryFile;
class File;

class TagTexts;

struct Lyrics3v2Field {
    std::string ID;
    std::uint32_t Size = 0;  // of the text as stored, in bytes
    std::string Text;        // UTF-8
    bool Cut = false;        // Text holds less than the field
};

struct Lyrics3v2Block {
    bool Exists = false;
    // The stored size: the bytes from "LYRICSBEGIN" up to the size digits (the block takes 15
    // more).
    std::int32_t Size = 0;
    // At most TagEntryLimit fields, holding at most TagTextLimit bytes of text together;
    // FieldsCut tells that the block holds more.
    std::vector<Lyrics3v2Field> Fields;
    bool FieldsCut = false;
};

class TAGSCOPE_API Lyrics3v2Text {
public:
    Lyrics3v2Text() = default;
    Lyrics3v2Text(const Lyrics3v2Text&) = delete;
    Lyrics3v2Text& operator=(const Lyrics3v2Text&) = delete;

    void Clear() { FBlock = {}; }
    // False when the file cannot be read; a file without a block is read (Exists false).
    bool LoadFromFile(const std::string& FileName);
    // The same from a file already open (see File.h), which stays open.
    bool LoadFromFile(File& File);

    const Lyrics3v2Block& Block() const { return FBlock; }
    bool Exists() const { return FBlock.Exists; }

private:
    friend class TagTexts;  // reads all the tags of a file through one cursor
    bool Load(BinaryFile& File);

    Lyrics3v2Block FBlock;
};

}  // namespace tagscope
