#include "python/Scan.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <utility>

#include <sys/stat.h>

#include "python/Gil.h"

namespace tagscope::python {

namespace {

using namespace std::chrono_literals;

// Finished records that wait for the caller behind the one it waits for hold at most this many
// bytes, as Tape::Bytes counts them; the record the caller waits for is always read.
constexpr std::size_t WaitingBytes = std::size_t(64) << 20;

// An ASCII str without NUL is its own file-system bytes: taken as they are into Out, without
// the bytes object os.fsencode would make. False for anything else.
bool AsciiPath(PyObject* Path, std::string& Out) {
    if (!PyUnicode_CheckExact(Path) || !PyUnicode_IS_COMPACT_ASCII(Path)) return false;
    const auto* data = static_cast<const char*>(PyUnicode_DATA(Path));
    const auto size = std::size_t(PyUnicode_GET_LENGTH(Path));
    if (std::memchr(data, 0, size)) return false;
    Out.assign(data, size);
    return true;
}

}  // namespace

std::size_t WorkerCount(py::handle Workers) {
    if (Workers.is_none()) return std::min<std::size_t>(CoresAvailable(), MostWorkers);
    if (PyFloat_Check(Workers.ptr()) || !PyIndex_Check(Workers.ptr()))
        throw py::type_error("workers must be an int or None");
    const auto number = py::reinterpret_steal<py::object>(PyNumber_Index(Workers.ptr()));
    if (!number) throw py::error_already_set();
    int overflow = 0;
    const long long count = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (count == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow != 0 || count < 1 || std::size_t(count) > MostWorkers)
        throw py::value_error("workers must be 1 to 1024");
    return std::size_t(count);
}

std::vector<std::string> ExtensionList(py::handle Ext) {
    std::vector<std::string> extensions;
    if (Ext.is_none()) return extensions;
    const auto add = [&](py::handle Text) {
        if (!PyUnicode_Check(Text.ptr()))
            throw py::type_error("ext must be a str or an iterable of str, or None");
        PyObject* bytes = nullptr;
        if (!PyUnicode_FSConverter(Text.ptr(), &bytes)) throw py::error_already_set();
        const std::string_view list(PyBytes_AS_STRING(bytes), std::size_t(PyBytes_GET_SIZE(bytes)));
        const bool parsed = ParseExtensions(list, extensions);
        Py_DECREF(bytes);
        if (!parsed)
            throw py::value_error("invalid list of extensions: " + py::repr(Text).cast<std::string>());
    };
    if (PyUnicode_Check(Ext.ptr())) {
        add(Ext);
    } else if (PyBytes_Check(Ext.ptr()) || !py::isinstance<py::iterable>(Ext)) {
        throw py::type_error("ext must be a str or an iterable of str, or None");
    } else {
        for (const py::handle text : Ext) add(text);
        if (extensions.empty()) throw py::value_error("ext names no extension");
    }
    return extensions;
}

Scan::Scan(py::handle Paths, std::size_t Workers, bool Recursive,
           std::vector<std::string> Extensions, RecordOptions Options)
    : FPaths(py::iter(Paths)), FWorkers(Workers), FRecursive(Recursive),
      FWalk(std::move(Extensions)), FOptions(Options),
      FWindow(std::max<std::size_t>(32, 8 * Workers)),
      FMostWaiting(Setting("TAGSCOPE_PYTHON_WAITING_BYTES", WaitingBytes, WaitingBytes)) {}

Scan::~Scan() {
    // A failed join cannot be answered from a destructor; the threads are ended either way.
    try {
        Stop();
    } catch (...) {}
}

py::object Scan::Next() {
    if (FDone) throw py::stop_iteration();
    // The GIL is let go while waiting: another thread must not step the same scan meanwhile.
    if (FBusy) throw py::value_error("scan already executing");
    FBusy = true;
    struct Idle {
        bool& Busy;
        ~Idle() { Busy = false; }
    } idle{FBusy};
    if (!FPool)
        FPool.emplace(unsigned(FWorkers), Pool::Bounds{FWindow, FMostWaiting},
                      [Options = FOptions](const Item& Item, Rec& R) {
                          R.Failure = nullptr;
                          R.FromFetched = bool(Item.From);
                          R.Missed.clear();
                          try {
                              if (Item.From) {
                                  Item.From->Record(R.Record, Options, R.Missed);
                              } else if (Item.Made) {
                                  R.Record.Clear();
                                  R.Record.Add(ModuleRecord(*Item.Made));
                              } else {
                                  InspectRecord(Item.Path, R.Record, Options);
                              }
                          } catch (...) {
                              R.Failure = std::current_exception();
                          }
                          return R.Record.Bytes();
                      });
    Refill();
    if (FRunHanded == FRun) {
        // The records handed out no longer wait: their slots go back before the next take.
        FPool->Release(std::exchange(FRun, 0));
        FRunHanded = 0;
        FRun = TakeRun();
        if (FRun == 0) {
            Finish();
            if (!FErrorType) throw py::stop_iteration();
            // A path of the wrong type, or an error of the iterable itself: raised at its place.
            PyErr_Restore(FErrorType.release().ptr(), FErrorValue.release().ptr(),
                          FErrorTrace.release().ptr());
            throw py::error_already_set();
        }
    }
    Rec& taken = FPool->Taken(FRunHanded++);
    ++FHanded;
    if (taken.Failure) {
        Finish();
        std::rethrow_exception(std::exchange(taken.Failure, nullptr));
    }
    if (taken.FromFetched) Complete(taken);
    py::object record = RecordObject(taken.Record);
    taken.Record.Trim();
    return record;
}

// A fetched file's record, its missed ranges fetched (by the object's more(), which adds them,
// or marks the file failed) and the record made again here, without the GIL, until final; past
// the rounds, once more with each miss fetched where the readers meet it. Here, on the calling
// thread, as read() does it: the workers meanwhile read the files listed behind it, and none
// of them ever waits for Python.
void Scan::Complete(Rec& Taken) {
    const py::object fetched = std::move(FFetched.front());
    FFetched.pop_front();
    const FetchedObject& object = fetched.cast<const FetchedObject&>();
    for (int round = 1; !Taken.Missed.empty() && round < MostRounds; ++round) {
        fetched.attr("more")(RangeList(Taken.Missed));
        const std::shared_ptr<const Fetched> data = object.Data();
        const Unlocked unlocked = Unlock();
        data->Record(Taken.Record, FOptions, Taken.Missed);
        Relock(unlocked);
    }
    if (!Taken.Missed.empty()) RecordOnDemand(fetched, Taken.Record, FOptions);
}

// Takes paths from the iterable until the window is full, once a quarter of it is free, and
// publishes them to the workers at once; a folder's walk goes first, at its place. An error in
// place of a path ends the listing.
void Scan::Refill() {
    if (FExhausted || FListed - FHanded > FWindow / 4 * 3) return;
    const std::size_t room = std::min(FWindow - (FListed - FHanded), FPool->Room());
    std::size_t listed = FWalk.Walking() ? Walk(0, room, false) : 0;
    while (listed < room) {
        PyObject* item = PyIter_Next(FPaths.ptr());
        if (!item) {
            FExhausted = true;
            if (PyErr_Occurred()) KeepError();
            break;
        }
        Item& slot = FPool->Listing(listed);
        slot.Made.reset();
        slot.From.reset();
        std::string& path = slot.Path;
        if (py::isinstance<FetchedObject>(item)) {
            slot.From = py::handle(item).cast<const FetchedObject&>().Data();
            FFetched.push_back(py::reinterpret_steal<py::object>(item));
            ++listed;
            continue;
        }
        if (!AsciiPath(item, path)) {
            PyObject* bytes = nullptr;
            const bool converted = PyUnicode_FSConverter(item, &bytes) != 0;
            Py_DECREF(item);
            if (!converted) {
                KeepError();
                FExhausted = true;
                break;
            }
            path.assign(PyBytes_AS_STRING(bytes), std::size_t(PyBytes_GET_SIZE(bytes)));
            Py_DECREF(bytes);
        } else {
            Py_DECREF(item);
        }
        listed = FRecursive ? Walk(listed, room, true) : listed + 1;
    }
    FListed += listed;
    if (listed > 0 || FExhausted) FPool->Publish(listed, FExhausted);
}

// Lists the walk's next entries into the slots from Listed up to Room, without the GIL; with
// Named, the slot at Listed holds a path just taken, which is entered first if it is a folder.
// The number of slots then listed.
std::size_t Scan::Walk(std::size_t Listed, std::size_t Room, bool Named) {
    const Unlocked unlocked = Unlock();
    try {
        if (Named) {
            Item& slot = FPool->Listing(Listed);
            struct stat st {};
            if (stat(slot.Path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
                FWalk.Enter(std::string(slot.Path), st, slot))
                ++Listed;
        }
        while (Listed < Room && FWalk.Next(FPool->Listing(Listed))) ++Listed;
    } catch (...) {
        Relock(unlocked, [this] { FPool->Abandon(); });
        throw;
    }
    Relock(unlocked, [this] { FPool->Abandon(); });
    return Listed;
}

// The number of records taken at the front, finished; 0 at the end. Waits without the GIL,
// waking now and then for Ctrl-C.
std::size_t Scan::TakeRun() {
    if (const std::optional<std::size_t> ready = FPool->TakeFor(0ms)) return *ready;
    const auto strand = [this] { FPool->Abandon(); };
    for (;;) {
        const Unlocked unlocked = Unlock();
        const std::optional<std::size_t> taken = FPool->TakeFor(100ms);
        Relock(unlocked, strand);
        if (taken) return *taken;
        if (PyErr_CheckSignals() != 0) {
            Finish();
            throw py::error_already_set();
        }
    }
}

void Scan::KeepError() {
    PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
    PyErr_Fetch(&type, &value, &trace);
    FErrorType = py::reinterpret_steal<py::object>(type);
    FErrorValue = py::reinterpret_steal<py::object>(value);
    FErrorTrace = py::reinterpret_steal<py::object>(trace);
}

void Scan::Finish() {
    FDone = true;
    Stop();
}

// Ends the workers, after the files they are reading, without the GIL.
void Scan::Stop() {
    if (!FPool) return;
    const Unlocked unlocked = Unlock();
    FPool->Stop();
    Relock(unlocked);
}

}  // namespace tagscope::python
