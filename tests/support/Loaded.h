#pragma once
// A reader loaded from a file of the given bytes, with what the load read.
#include <cstdint>

#include "support/Reads.h"
#include "support/TempFile.h"

template <class Reader>
struct LoadedFrom {
    explicit LoadedFrom(const Bytes& Content)
        : File(Content), Stored(std::int64_t(Content.size())) {
        Reads = ReadsOf([&] { Result = Tag.LoadFromFile(File); });
    }
    TempFile File;
    std::int64_t Stored;  // the file's size
    Reader Tag;
    bool Result = false;
    ReadCounts Reads;
};
