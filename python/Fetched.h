#pragma once
// A file read where it is (an object store, a Python file object, bytes in memory): the byte
// ranges that Python fetched of it, held in place, and a record made from them without the GIL.
// A reader that asks for bytes outside them fails for that pass and the range is noted; Python
// fetches the noted ranges and the record is made again, so that nothing is fetched twice and
// the parse never waits for Python. A file whose readers step wider than the rounds reach has
// its record made once more with each miss fetched where it happens (RecordOnDemand).
#include <pybind11/pybind11.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python/Records.h"

namespace tagscope::python {

// Ranges asked for beyond the fetched ones are fetched at least this large, so that a walk of
// small fields past a window costs one more range, not one a field; as large as the head window,
// so that one range behind an ID3v2 picture holds the MP3 frame search that follows the tag.
inline constexpr std::int64_t FurtherBytes = 81920;
// A miss less than FurtherBytes behind the end of the last further range continues a walk
// forward (an Ogg comment's picture, walked page by page over 14 MB): its range is twice that
// one, up to this, so that such a walk costs a request for each doubling, not one for each
// page or two. The largest comment packet the readers walk (16 MiB) takes 7 such ranges.
inline constexpr std::int64_t MostFurtherBytes = std::int64_t(8) << 20;
// Past the rounds, a read far from the last range fetches this much at least (a walk forward
// right behind it doubles as above): the files that get there step far and wide (a fragment's
// moof, an atom's header, a probe for a chain's link), and read a few fields of 4 KiB at most
// at each step, so that 8,192 steps hold 128 MiB, not 640.
inline constexpr std::int64_t OnDemandBytes = 16384;
// A file's record is made from its ranges at most this often, a round of fetching between;
// past that it is made once more, each miss fetched as the readers meet it (RecordOnDemand).
inline constexpr int MostRounds = 16;

using Ranges = std::vector<std::pair<std::int64_t, std::int64_t>>;  // (position, count)
// Fetches the ranges into the Fetched (or marks it failed): called with the GIL let go.
using Fetcher = std::function<void(const Ranges&)>;

struct Fetched {
    struct Piece {
        std::int64_t Start = 0;
        const unsigned char* Bytes = nullptr;
        std::int64_t Count = 0;
    };
    std::optional<std::string> Name;  // for the kind and the messages; none: by the bytes alone
    std::optional<std::string> Path;  // the record's "path"; none: null
    std::int64_t Size = 0;
    std::vector<Piece> Pieces;  // sorted by Start, none overlapping
    // The last further range added, as asked (position, count); count 0: none yet.
    std::pair<std::int64_t, std::int64_t> Further{0, 0};
    std::string Error;          // set: the file could not be fetched, this is why
    int ErrorNumber = 0;

    // The record from the pieces into Out; Missed gets the ranges to fetch before it is made
    // again (empty: it is final). Needs no GIL. With Fetch, a read outside the pieces fetches
    // the range there and goes on (the record is then final); a fetch that fails makes the
    // record the file's error.
    void Record(Tape& Out, const RecordOptions& Options, Ranges& Missed,
                const Fetcher* Fetch = nullptr) const;
};

// The Python face of Fetched (_tagscope.Fetched): holds the objects whose buffers the pieces
// point into, for as long as a worker may read them.
class FetchedObject {
public:
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): in the order Python passes them.
    FetchedObject(const py::object& Name, const py::object& Path, std::int64_t Size,
                  const py::object& Error, int ErrorNumber);
    ~FetchedObject();
    FetchedObject(const FetchedObject&) = delete;
    FetchedObject& operator=(const FetchedObject&) = delete;

    // Adds Data (any object with a contiguous buffer) at Position; the part that overlaps what
    // is held already, or lies past the size, is left out. Further: a range Record asked for
    // (not a window), which sizes the next one.
    void Add(std::int64_t Position, py::handle Data, bool Further = false);
    std::shared_ptr<const Fetched> Data() const { return FData; }
    // The file could not be fetched (all of it, or a further range): its record is the error.
    void Fail(const std::string& Message, int ErrorNumber) {
        FData->Error = Message;
        FData->ErrorNumber = ErrorNumber;
    }

private:
    std::shared_ptr<Fetched> FData;
    std::vector<Py_buffer> FBuffers;
};

// (record, missed ranges) of F, made without the GIL; the record is final when none are missed.
py::tuple InspectFetched(const FetchedObject& F, const RecordOptions& Options);

// The final record of Self (a FetchedObject) into Out, made without the GIL but where a reader
// reads outside the pieces: there the GIL is taken for the call of Self.more() that fetches the
// range alone. On the calling thread only, as every call into Python of a fetched file, so that
// no worker waits for the GIL. A Python error of more() (KeyboardInterrupt, say) is raised.
void RecordOnDemand(const py::object& Self, Tape& Out, const RecordOptions& Options);

// The missed ranges as a list of (position, count).
py::list RangeList(const Ranges& R);

}  // namespace tagscope::python
