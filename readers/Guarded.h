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

// Every reader's load by path: FileName opened on its own and given to the reader's load from
// an open file; false, the reader cleared, when it cannot be opened. Direct reads by default,
// so that a reader alone reads exactly its bounded amounts; a reader that lets others read
// the same file asks for the cached windows.
template <class Reader>
bool LoadByPath(Reader& R, const std::string& FileName, File::Reads Mode = File::Reads::Direct) {
    return ClearedOnFailure(R, [&] {
        File file(FileName, Mode);
        return R.LoadFromFile(file);
    });
}

}  // namespace tagscope
