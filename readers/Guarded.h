#pragma once
// The one edge for failure of a reader's load: the reader starts cleared, and whatever its
// reading throws leaves it cleared with the answer False.
#include <exception>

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

}  // namespace tagscope
