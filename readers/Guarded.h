#pragma once
// The one edge for failure of a reader's load: the reader starts cleared, and whatever its
// reading throws leaves it cleared with the answer False.
#include <exception>
#include <string>

#include "files/File.h"

namespace tagscope {

template <class Reader, class Body>
bool ClearedOnFailure(Reader& R, Body&& Read) {
    R.Clear();
    try {
        return Read();
    } catch (const std::exception&) {
        R.Clear();
        return false;
    }
}

// A load by path: FileName opened on its own for direct reads (the reader then reads exactly
// its bounded amounts) and given to Load; false when it cannot be opened. The reader clears
// itself before, so a file that cannot be opened leaves it cleared.
template <class Load>
bool LoadOpened(const std::string& FileName, Load&& Read) {
    try {
        File file(FileName, File::Reads::Direct);
        return Read(file);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace tagscope
