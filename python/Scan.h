#pragma once
// tagscope.scan: the records of an iterable of paths, in its order, read on the ordered pool.
#include <pybind11/pybind11.h>

#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "python/Fetched.h"
#include "python/Records.h"
#include "record/FolderWalk.h"
#include "record/OrderedPool.h"

namespace tagscope::python {

// The most workers of a scan, as the inspector's -j.
inline constexpr std::size_t MostWorkers = 1024;

// The workers a scan is asked for: None (one per core available), or an int of 1 to
// MostWorkers, checked before anything is allocated for them.
std::size_t WorkerCount(py::handle Workers);

// The extensions of ext= as FolderWalk takes them: None (all), a str as --ext takes it
// ("mpc,.MP3"), or an iterable of such str. An empty or malformed one is a ValueError, an element
// that is no str a TypeError.
std::vector<std::string> ExtensionList(py::handle Ext);

// The paths are taken from the iterable only as records are wanted: at most a window of eight
// a worker (at least 32) ahead of the record handed out last. The finished records that wait
// for the caller hold at most WaitingBytes (the one it waits for is always read), so memory
// stays flat however many paths come and however large their records. The GIL is held only to
// take the next paths and to build each dict.
//
// With Recursive, a folder among the paths is walked as the inspector's -r walks it (on the
// caller's thread, without the GIL), its files in its place, and Extensions leave out the files
// of the walk that end in none of them; the paths themselves are always read.
//
// A worker builds the flat form of its record (Tape) in its slot's own buffers, which the next
// record of the slot reuses: the heap a worker allocates from is its own, and nothing is freed
// on another thread's heap but the buffers of a large record, let go once it is handed out.
class Scan {
public:
    Scan(py::handle Paths, std::size_t Workers, bool Recursive = false,
         std::vector<std::string> Extensions = {}, RecordOptions Options = {});
    ~Scan();

    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;

    py::object Next();

private:
    // A path, or the ranges fetched of a file read where it is.
    struct Item : WalkItem {
        std::shared_ptr<const Fetched> From;
    };
    struct Rec {
        Tape Record;
        std::exception_ptr Failure;
        bool FromFetched = false;
        Ranges Missed;  // of a fetched file: to fetch before its record is made again
    };
    using Pool = OrderedPool<Item, Rec>;

    void Complete(Rec& Taken);

    void Refill();
    std::size_t Walk(std::size_t Listed, std::size_t Room, bool Named);
    std::size_t TakeRun();
    void KeepError();
    void Finish();
    void Stop();

    py::iterator FPaths;
    std::size_t FWorkers;
    bool FRecursive;
    FolderWalk FWalk;
    RecordOptions FOptions;
    std::size_t FWindow;         // paths that may be taken ahead of the record handed out last
    std::size_t FMostWaiting;    // bytes of finished records that may wait for the caller
    std::optional<Pool> FPool;   // its jobs start with it: made at the first record wanted
    std::size_t FListed = 0;     // paths taken from the iterable
    std::size_t FHanded = 0;     // records handed out (or raised)
    std::size_t FRun = 0;        // results taken from the pool, not yet released
    std::size_t FRunHanded = 0;  // of them, handed out
    bool FExhausted = false;     // no more paths: the iterable ended, or gave an error
    bool FDone = false;
    bool FBusy = false;
    // A Python error in place of a path (PyErr_Fetch's three parts), raised after the records
    // before it.
    py::object FErrorType, FErrorValue, FErrorTrace;
    // The fetched files listed and not yet handed out, in order: they hold the bytes their
    // workers read, and fetch what a reader missed.
    std::deque<py::object> FFetched;
};

}  // namespace tagscope::python
