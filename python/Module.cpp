// _tagscope: the inspector's records as Python dicts, for one file or for many read on threads.
// A record is built straight from the report tree that the JSON output writes (RecordTree), so
// the two cannot drift apart, and no JSON text is made or parsed on the way.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <sched.h>
#include <string>
#include <thread>
#include <utility>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "record/Report.h"

namespace py = pybind11;

namespace {

using tagscope::Field;

// The module writes numbers' "_text" members with a full stop, whatever the locale.
constexpr std::string_view DecimalSeparator = ".";

// Record keys come from a small fixed set of names that live as long as the program: each is
// made and interned once, then shared by every record. A borrowed reference, or nullptr with a
// Python error set.
PyObject* InternedKey(std::string_view Name) {
    // Lives as long as the process: the module is never unloaded.
    static auto* cache = new std::unordered_map<std::string_view, PyObject*>();
    const auto found = cache->find(Name);
    if (found != cache->end()) return found->second;
    PyObject* key = PyUnicode_DecodeUTF8(Name.data(), Py_ssize_t(Name.size()), "surrogateescape");
    if (!key) return nullptr;
    PyUnicode_InternInPlace(&key);
    cache->emplace(Name, key);
    return key;
}

// A record's text as str: UTF-8 whose lone surrogates are in their three-byte form, which
// "surrogatepass" takes back as the surrogates they are (as Python's json module reads the CLI's
// "\udXXX").
PyObject* TextObject(std::string_view Text) {
    return PyUnicode_DecodeUTF8(Text.data(), Py_ssize_t(Text.size()), "surrogatepass");
}

// Default, or what the variable Name says (1 to Most). The tests make the tables below small,
// so that entries keep replacing one another, and the scans' bound of waiting records.
std::size_t Setting(const char* Name, std::size_t Default, std::size_t Most) {
    const char* text = std::getenv(Name);  // NOLINT(concurrency-mt-unsafe): under the GIL
    if (!text || !*text) return Default;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return *end == '\0' && value >= 1 && value <= Most ? std::size_t(value) : Default;
}

// The size of one of the tables below.
std::size_t TableSize(const char* Name, std::size_t Default) { return Setting(Name, Default, 65536); }

// Short texts repeat from record to record (frame names, modes, an album's artist on each of
// its tracks): a table keeps a str for each of many, so a repeat costs a probe, not a new
// object. A text that misses takes its slot only from an entry not used since the last miss
// there, so texts that come once do not push out the ones that keep coming. The hash is the
// worker's, made off the GIL. Used under the GIL only.
class TextCache {
public:
    static constexpr std::size_t Longest = 45;

    static std::uint64_t Hash(std::string_view Text) {
        std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
        for (const char c : Text) h = (h ^ std::uint8_t(c)) * 0x100000001b3ull;
        return h;
    }

    // A new reference, or nullptr with a Python error set.
    PyObject* Object(std::string_view Text, std::uint64_t Hash) {
        if (Text.size() > Longest) return TextObject(Text);
        Entry& e = FEntries[Hash % FEntries.size()];
        if (e.Object && e.Hash == Hash && e.Length == Text.size() &&
            std::memcmp(e.Bytes, Text.data(), Text.size()) == 0) {
            e.Used = true;
            Py_INCREF(e.Object);
            return e.Object;
        }
        PyObject* made = TextObject(Text);
        if (!made || std::exchange(e.Used, false)) return made;
        Py_XDECREF(e.Object);
        Py_INCREF(made);
        e.Object = made;
        e.Hash = Hash;
        e.Length = std::uint8_t(Text.size());
        std::memcpy(e.Bytes, Text.data(), Text.size());
        return made;
    }

private:
    struct Entry {
        std::uint64_t Hash = 0;
        PyObject* Object = nullptr;
        std::uint8_t Length = 0;
        bool Used = false;
        char Bytes[Longest + 1] = {};
    };
    std::vector<Entry> FEntries = std::vector<Entry>(TableSize("TAGSCOPE_PYTHON_TEXT_SLOTS", 2048));
};

TextCache& Texts() {
    static auto* cache = new TextCache();  // lives as long as the process, as the keys do
    return *cache;
}

// File-system bytes as str the way os.fsdecode makes them: each byte of an invalid UTF-8
// sequence becomes U+DC00 + byte, as the CLI's JSON writes it.
PyObject* PathObject(std::string_view Bytes) {
    return PyUnicode_DecodeUTF8(Bytes.data(), Py_ssize_t(Bytes.size()), "surrogateescape");
}

// A record flattened for the caller's thread: its values in order, each object or array
// followed by its members, with the texts in one buffer. A worker builds it from the report tree;
// the caller then reads two contiguous blocks instead of a tree spread over the worker's heap,
// which is most of what building a dict used to cost.
struct Tape {
    struct Value {
        std::string_view Key;  // a member's name (names outlive records); empty elsewhere
        union {
            std::int64_t Int = 0;
            double Real;
            std::size_t Offset;  // of a Text's or a Path's bytes in Texts
        };
        // A short Text's, for TextCache; an Object's shape (its member names, in order), for
        // DictTemplates. An Object's or an Array's Int is the number of values inside it.
        std::uint64_t Hash = 0;
        std::uint32_t Count = 0;  // members of an Object or an Array; bytes of a Text or a Path
        Field::Type Kind = Field::Type::Null;
        bool Bool = false;
    };
    std::vector<Value> Values;
    std::string Texts;
    static_assert(sizeof(Value) == 40, "the size docs/tagscope.md gives a waiting record's value");

    void Clear() {
        Values.clear();
        Texts.clear();
    }

    // What the record holds, as the bound of a scan's waiting records counts it.
    std::size_t Bytes() const { return Texts.size() + Values.size() * sizeof(Value); }

    // Lets go of the buffers of a large record, so that a slot keeps little between records.
    void Trim() {
        constexpr std::size_t Kept = std::size_t(64) * 1024;
        if (Texts.capacity() + Values.capacity() * sizeof(Value) <= Kept) return;
        std::vector<Value>().swap(Values);
        std::string().swap(Texts);
    }

    void Add(const Field& F) {
        Value& v = Values.emplace_back();
        v.Key = F.Key;
        v.Kind = F.Kind;
        switch (F.Kind) {
        case Field::Type::Null: break;
        case Field::Type::Bool: v.Bool = F.BoolValue; break;
        case Field::Type::Int: v.Int = F.IntValue; break;
        case Field::Type::Real:
            // JSON has no NaN or infinity: the CLI writes null, and so does this.
            if (std::isfinite(F.RealValue))
                v.Real = F.RealValue;
            else
                v.Kind = Field::Type::Null;
            break;
        case Field::Type::Text:
            if (F.Bytes.size() <= TextCache::Longest) v.Hash = TextCache::Hash(F.Bytes);
            [[fallthrough]];
        case Field::Type::Path:
            v.Offset = Texts.size();
            v.Count = std::uint32_t(F.Bytes.size());
            Texts += F.Bytes;
            break;
        case Field::Type::Object:
        case Field::Type::Array: {
            v.Count = std::uint32_t(F.Children.size());
            std::uint64_t shape = 0xcbf29ce484222325ull;
            if (F.Kind == Field::Type::Object)
                for (const Field& child : F.Children)
                    shape = (shape ^
                             (std::uint64_t(std::uintptr_t(child.Key.data())) + child.Key.size())) *
                            0x100000001b3ull;
            v.Hash = shape;
            const std::size_t at = Values.size() - 1;  // v moves as Values grows
            for (const Field& child : F.Children) Add(child);
            Values[at].Int = std::int64_t(Values.size() - 1 - at);
            break;
        }
        }
    }
};

// Objects of one place in a record mostly have the same members from file to file, and many of
// their values too (None, flags, small numbers, the short texts TextCache shares). A dict of each
// shape seen lately is kept, and an object of that shape starts as a copy of it: only the values
// that differ from it are set, which costs far less than inserting every key. Used under the GIL
// only.
class DictTemplates {
public:
    struct Template {
        std::uint64_t Shape = 0;
        PyObject* Dict = nullptr;             // the values of the object it was made from
        std::vector<std::string_view> Names;  // in order; names outlive records
        std::vector<PyObject*> Keys;          // borrowed from Dict, as are Values
        std::vector<PyObject*> Values;
        // Objects being built from it; a nested object may not replace it meanwhile.
        mutable int Users = 0;
    };

    // Marks a template in use for as long as it lives.
    class Use {
    public:
        explicit Use(const Template* T) : FTemplate(T) {
            if (FTemplate) ++FTemplate->Users;
        }
        ~Use() {
            if (FTemplate) --FTemplate->Users;
        }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        const Template* FTemplate;
    };

    // The template of the object at At whose members are the values after it, or nullptr.
    const Template* Find(const Tape& T, std::size_t At) const {
        const Tape::Value& object = T.Values[At];
        const Template& t = FSlots[object.Hash % FSlots.size()];
        if (!t.Dict || t.Shape != object.Hash || t.Names.size() != object.Count) return nullptr;
        std::size_t member = At + 1;
        for (const std::string_view name : t.Names) {
            const Tape::Value& m = T.Values[member];
            if ((m.Key.data() != name.data() || m.Key.size() != name.size()) && m.Key != name)
                return nullptr;
            member += 1 + Inside(m);
        }
        return &t;
    }

    // Keeps a copy of Dict, just built from the object at At, as the template of its shape.
    // False with a Python error set when that failed.
    bool Keep(const Tape& T, std::size_t At, PyObject* Dict) {
        const Tape::Value& object = T.Values[At];
        if (object.Count > MostMembers || PyDict_GET_SIZE(Dict) != Py_ssize_t(object.Count))
            return true;  // big, or with a repeated name: built each time
        Template made;
        made.Shape = object.Hash;
        made.Dict = PyDict_Copy(Dict);
        if (!made.Dict) return false;
        // A member that is a dict or a list is made anew for every record: None stands for it,
        // so that the template holds nothing of a record handed out.
        std::size_t member = At + 1;
        for (std::uint32_t i = 0; i < object.Count; ++i) {
            const Tape::Value& m = T.Values[member];
            if (m.Kind == Field::Type::Object || m.Kind == Field::Type::Array) {
                PyObject* key = InternedKey(m.Key);
                if (!key || PyDict_SetItem(made.Dict, key, Py_None) != 0) {
                    Py_DECREF(made.Dict);
                    return false;
                }
            }
            made.Names.push_back(m.Key);
            member += 1 + Inside(m);
        }
        Py_ssize_t position = 0;
        PyObject *key = nullptr, *value = nullptr;
        while (PyDict_Next(made.Dict, &position, &key, &value)) {
            made.Keys.push_back(key);
            made.Values.push_back(value);
        }
        Template& slot = FSlots[made.Shape % FSlots.size()];
        if (slot.Users > 0) {  // the template of an object around this one: it stays
            Py_DECREF(made.Dict);
            return true;
        }
        Py_XDECREF(slot.Dict);
        slot = std::move(made);
        return true;
    }

private:
    static std::size_t Inside(const Tape::Value& V) {
        return V.Kind == Field::Type::Object || V.Kind == Field::Type::Array ? std::size_t(V.Int)
                                                                             : 0;
    }

    static constexpr std::uint32_t MostMembers = 128;
    std::vector<Template> FSlots =
        std::vector<Template>(TableSize("TAGSCOPE_PYTHON_TEMPLATE_SLOTS", 512));
};

DictTemplates& Templates() {
    static auto* templates = new DictTemplates();  // lives as long as the process, as the keys do
    return *templates;
}

// The Python objects of a record. Values that hold no others are made in the loop over their
// container, without a call each. Used under the GIL only.
class RecordBuilder {
public:
    explicit RecordBuilder(const Tape& T) : FTape(T), FTexts(Texts()), FTemplates(Templates()) {}

    // A new reference, or nullptr with a Python error set.
    PyObject* Record() {
        std::size_t at = 0;
        return Value(at);
    }

private:
    // The object of the value at At, which moves past it and its members.
    PyObject* Value(std::size_t& At) {
        const Tape::Value& v = FTape.Values[At++];
        if (v.Kind == Field::Type::Object) return Object(v, At);
        if (v.Kind == Field::Type::Array) return Array(v, At);
        return Leaf(v);
    }

    // The object of the value at At that holds no others, or of one that does; At moves past it.
    [[gnu::always_inline]] PyObject* Member(std::size_t& At) {
        const Tape::Value& v = FTape.Values[At];
        if (v.Kind == Field::Type::Object || v.Kind == Field::Type::Array) return Value(At);
        ++At;
        return Leaf(v);
    }

    // Whether Object (a template's value) is the value V, which holds no others, would be.
    [[gnu::always_inline]] bool Same(PyObject* Object, const Tape::Value& V) const {
        switch (V.Kind) {
        case Field::Type::Null: return Object == Py_None;
        case Field::Type::Bool: return Object == (V.Bool ? Py_True : Py_False);
        case Field::Type::Int: {
            if (!PyLong_CheckExact(Object)) return false;
            int overflow = 0;
            const long long value = PyLong_AsLongLongAndOverflow(Object, &overflow);
            return overflow == 0 && value == V.Int && !(value == -1 && PyErr_Occurred());
        }
        case Field::Type::Real: {
            if (!PyFloat_CheckExact(Object)) return false;
            const double value = PyFloat_AS_DOUBLE(Object);
            // Bit for bit: -0.0 is not 0.0.
            return std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(V.Real);
        }
        case Field::Type::Text:
            // An ASCII str holds the very bytes that make it.
            return PyUnicode_CheckExact(Object) && PyUnicode_IS_COMPACT_ASCII(Object) &&
                   std::size_t(PyUnicode_GET_LENGTH(Object)) == V.Count &&
                   std::memcmp(PyUnicode_DATA(Object), FTape.Texts.data() + V.Offset, V.Count) == 0;
        case Field::Type::Path:
        case Field::Type::Object:
        case Field::Type::Array: return false;
        }
        return false;
    }

    [[gnu::always_inline]] PyObject* Leaf(const Tape::Value& V) {
        switch (V.Kind) {
        case Field::Type::Null: Py_RETURN_NONE;
        case Field::Type::Bool:
            if (V.Bool) Py_RETURN_TRUE;
            Py_RETURN_FALSE;
        case Field::Type::Int: return PyLong_FromLongLong(V.Int);
        case Field::Type::Real: return PyFloat_FromDouble(V.Real);
        case Field::Type::Text:
            return FTexts.Object({FTape.Texts.data() + V.Offset, V.Count}, V.Hash);
        case Field::Type::Path: return PathObject({FTape.Texts.data() + V.Offset, V.Count});
        case Field::Type::Object:
        case Field::Type::Array: break;
        }
        Py_RETURN_NONE;
    }

    PyObject* Object(const Tape::Value& V, std::size_t& At) {
        const std::size_t self = At - 1;
        const DictTemplates::Template* shape = FTemplates.Find(FTape, self);
        const DictTemplates::Use inUse(shape);
        PyObject* dict = shape ? PyDict_Copy(shape->Dict) : PyDict_New();
        if (!dict) return nullptr;
        for (std::uint32_t i = 0; i < V.Count; ++i) {
            if (shape && Same(shape->Values[i], FTape.Values[At])) {  // the copy has it already
                ++At;
                continue;
            }
            PyObject* key = shape ? shape->Keys[i] : InternedKey(FTape.Values[At].Key);
            PyObject* value = key ? Member(At) : nullptr;
            if (shape && value == shape->Values[i]) {
                Py_DECREF(value);
                continue;
            }
            const bool ok = value && PyDict_SetItem(dict, key, value) == 0;
            Py_XDECREF(value);
            if (!ok) {
                Py_DECREF(dict);
                return nullptr;
            }
        }
        if (!shape && !FTemplates.Keep(FTape, self, dict)) {
            Py_DECREF(dict);
            return nullptr;
        }
        return dict;
    }

    PyObject* Array(const Tape::Value& V, std::size_t& At) {
        PyObject* list = PyList_New(Py_ssize_t(V.Count));
        if (!list) return nullptr;
        for (std::uint32_t i = 0; i < V.Count; ++i) {
            PyObject* value = Member(At);
            if (!value) {
                Py_DECREF(list);
                return nullptr;
            }
            PyList_SET_ITEM(list, Py_ssize_t(i), value);  // steals the reference
        }
        return list;
    }

    const Tape& FTape;
    TextCache& FTexts;
    DictTemplates& FTemplates;
};

py::object RecordObject(const Tape& Record) {
    PyObject* out = RecordBuilder(Record).Record();
    if (!out) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(out);
}

// str, bytes or os.PathLike as the file system's bytes (str through surrogateescape, as os.fsencode).
// Anything else is a TypeError; a NUL byte inside is a ValueError.
std::string PathBytes(py::handle Path) {
    PyObject* bytes = nullptr;
    if (!PyUnicode_FSConverter(Path.ptr(), &bytes)) throw py::error_already_set();
    std::string out(PyBytes_AS_STRING(bytes), std::size_t(PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return out;
}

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

// Why a file that the inspector could not read is unreadable, as an errno value: what its one
// look and open said (a folder EISDIR, another file that is not a regular file EINVAL); a
// regular file that opens but holds nothing the reader can take, ENODATA.
int UnreadableErrno(const tagscope::Report& Report) {
    return Report.ErrorNumber != 0 ? Report.ErrorNumber : ENODATA;
}

bool Finalizing() {
#if PY_VERSION_HEX >= 0x030D0000
    return Py_IsFinalizing() != 0;
#else
    return _Py_IsFinalizing() != 0;
#endif
}

// The GIL let go by this thread, for Relock to take back.
struct Unlocked {
    PyThreadState* State;
    // Let go while the interpreter finalised: only the thread that finalises holds the GIL then.
    bool Finalizer;
};

Unlocked Unlock() {
    const bool finalizer = Finalizing();
    return {PyEval_SaveThread(), finalizer};
}

// Taking the GIL back is where Python up to 3.13 ends any other thread once the interpreter
// finalises (a daemon thread, say, inside a scan at exit): with pthread_exit, whose unwinding
// aborts the process when it meets a destructor, as that of a GIL guard. So the GIL is taken
// back by this plain call, and such a thread never comes back instead (as Python's own threads
// do from 3.14 on): it calls Strand, to let go of what it runs, and waits for the process to end,
// touching nothing of Python. Should finalising begin just while it waits for the GIL, Python
// ends it through the frames above, which is harmless but from a destructor (of a scan that
// such a thread frees at that very moment).
template <class OnStrand> void Relock(const Unlocked& U, OnStrand&& Strand) {
    if (!U.Finalizer && Finalizing()) {
        Strand();
        for (;;) pause();
    }
    PyEval_RestoreThread(U.State);
}

void Relock(const Unlocked& U) {
    Relock(U, [] {});
}

// The record of Path flattened into Out (whose buffers are reused); the tree is freed on the
// thread that made it.
void InspectRecord(const std::string& Path, Tape& Out) {
    const Field record =
        tagscope::RecordTree(tagscope::Inspect(Path, DecimalSeparator, tagscope::TextView::None));
    Out.Clear();
    Out.Add(record);
}

py::object Read(py::handle Path, bool Strict) {
    const std::string path = PathBytes(Path);
    bool read = false;
    int error = 0;
    Tape record;
    const Unlocked unlocked = Unlock();
    try {
        tagscope::Report report =
            tagscope::Inspect(path, DecimalSeparator, tagscope::TextView::None);
        read = report.Read;
        error = UnreadableErrno(report);
        if (read || !Strict) record.Add(tagscope::RecordTree(std::move(report)));
    } catch (...) {
        Relock(unlocked);
        throw;
    }
    Relock(unlocked);
    if (!read && Strict) {
        PyObject* name = PathObject(path);
        if (!name) throw py::error_already_set();
        errno = error;
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, name);  // the subclass that fits errno
        Py_DECREF(name);
        throw py::error_already_set();
    }
    return RecordObject(record);
}

// The most workers of a scan, as the inspector's -j.
constexpr std::size_t MostWorkers = 1024;

// Finished records that wait for the caller behind the one it waits for hold at most this many
// bytes, as Tape::Bytes counts them; the record the caller waits for is always read.
constexpr std::size_t WaitingBytes = std::size_t(64) << 20;

std::size_t AvailableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::size_t(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The workers a scan is asked for: None (one per core available), or an int of 1 to
// MostWorkers, checked before anything is allocated for them.
std::size_t WorkerCount(py::handle Workers) {
    if (Workers.is_none()) return std::min(AvailableCores(), MostWorkers);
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

// The records of an iterable of paths, in its order, read on a pool of threads. The paths are
// taken from the iterable only as results are wanted, at most a window of a few records a
// thread is in flight, and the finished ones that wait for the caller hold at most WaitingBytes,
// so memory stays flat however many paths come and however large their records. The GIL is held only to
// take the next paths and to build each dict.
//
// Records are numbered in input order; record N lives in slot N % window. The caller publishes
// paths by raising FPublished, workers claim the next number by raising FClaimed, and a done
// record is flagged in its slot: no lock is taken per record. A thread sleeps only when there
// is nothing to do (a worker with no path; the caller when the next record is not done after a
// short spin), since waking a thread costs more than reading a file. A worker builds the flat
// form of its record (Tape) in the slot's own buffers, which the next record of the slot reuses:
// the heap a worker allocates from is its own, and nothing is freed on another thread's heap.
class Scan {
public:
    Scan(py::handle Paths, std::size_t Workers)
        : FPaths(py::iter(Paths)), FWorkers(Workers),
          FSlots(std::max<std::size_t>(32, 8 * Workers)),
          FMostWaiting(Setting("TAGSCOPE_PYTHON_WAITING_BYTES", WaitingBytes, WaitingBytes)) {}

    ~Scan() {
        // A failed join cannot be answered from a destructor; the threads are ended either way.
        try {
            Stop();
        } catch (...) {}
    }

    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;

    py::object Next() {
        if (FDone) throw py::stop_iteration();
        // The GIL is let go while waiting: another thread must not step the same scan meanwhile.
        if (FBusy) throw py::value_error("scan already executing");
        FBusy = true;
        struct Idle {
            bool& Busy;
            ~Idle() { Busy = false; }
        } idle{FBusy};
        Refill();
        if (FHead == FTail) {
            Finish();
            throw py::stop_iteration();
        }
        Slot& slot = FSlots[FHead % FSlots.size()];
        if (slot.ErrorType) {
            // A path of the wrong type, or an error of the iterable itself: raised at its place.
            Finish();
            PyErr_Restore(slot.ErrorType.release().ptr(), slot.ErrorValue.release().ptr(),
                          slot.ErrorTrace.release().ptr());
            throw py::error_already_set();
        }
        WaitFor(slot);
        ++FHead;
        struct Taken {
            Scan& S;
            Slot& T;
            ~Taken() { S.Release(T); }
        } taken{*this, slot};
        if (slot.Failure) {
            Finish();
            std::rethrow_exception(std::exchange(slot.Failure, nullptr));
        }
        return RecordObject(slot.Record);
    }

private:
    struct Slot {
        std::atomic<bool> Done{false};
        std::string Path;
        Tape Record;
        std::exception_ptr Failure;
        // A Python error in place of a path (PyErr_Fetch's three parts); touched under the GIL only.
        py::object ErrorType, ErrorValue, ErrorTrace;

        void TakeError() {
            PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
            PyErr_Fetch(&type, &value, &trace);
            ErrorType = py::reinterpret_steal<py::object>(type);
            ErrorValue = py::reinterpret_steal<py::object>(value);
            ErrorTrace = py::reinterpret_steal<py::object>(trace);
        }
    };

    // Takes paths from the iterable until the window is full, once a quarter of it is free, and
    // publishes them to the workers at once.
    void Refill() {
        if (FExhausted || FTail - FHead > FSlots.size() / 4 * 3) return;
        const std::size_t before = FTail;
        while (!FExhausted && FTail - FHead < FSlots.size()) {
            Slot& slot = FSlots[FTail % FSlots.size()];
            PyObject* item = PyIter_Next(FPaths.ptr());
            if (!item) {
                FExhausted = true;
                if (PyErr_Occurred()) {
                    slot.TakeError();
                    ++FTail;
                }
                break;
            }
            if (!AsciiPath(item, slot.Path)) {
                PyObject* bytes = nullptr;
                const bool converted = PyUnicode_FSConverter(item, &bytes) != 0;
                Py_DECREF(item);
                if (!converted) {
                    slot.TakeError();
                    FExhausted = true;
                    ++FTail;
                    break;
                }
                slot.Path.assign(PyBytes_AS_STRING(bytes), std::size_t(PyBytes_GET_SIZE(bytes)));
                Py_DECREF(bytes);
            } else {
                Py_DECREF(item);
            }
            slot.Done.store(false, std::memory_order_relaxed);
            ++FTail;
            ++FPaths_;
        }
        if (FTail == before) return;
        Start();
        FPublished.store(FPaths_);  // the paths above are written before this
        WakeIfBehind();
    }

    void Start() {
        if (!FThreads.empty()) return;
        FThreads.reserve(FWorkers);
        for (std::size_t i = 0; i < FWorkers; ++i) FThreads.emplace_back([this] { Work(); });
    }

    // Wakes one more worker when all sleep while paths wait, or when more paths wait than the
    // awake workers will soon take. The caller, which builds the dicts, is usually slower than a
    // few workers: waking them all for each batch would cost the caller more than it saves.
    void WakeIfBehind() {
        const int sleepers = FSleepers.load();
        if (sleepers == 0) return;
        const std::size_t published = FPublished.load();
        const std::size_t claimed = FClaimed.load();
        if (claimed >= published) return;
        const std::size_t awake = FWorkers - std::size_t(sleepers);
        if (awake > 0 && published - claimed <= 4 * awake) return;
        std::lock_guard<std::mutex> lock(FMutex);
        FWork.notify_one();
    }

    // Whether the records waiting for the caller leave room for more. The caller tells what it
    // took only now and then (Handed), so this may count a few taken ones as waiting still.
    bool Room() const {
        const std::size_t handed = FHanded.load();  // first: records are made before handed out
        return FMade.load() - handed < FMostWaiting;
    }

    void Work() {
        for (;;) {
            std::size_t number = FClaimed.load();
            if (number >= FPublished.load() || !Room()) {
                std::unique_lock<std::mutex> lock(FMutex);
                ++FSleepers;
                FWork.wait(lock, [&] {
                    if (FStopping.load()) return true;
                    if (FClaimed.load() >= FPublished.load()) return false;
                    if (Room()) return true;
                    FHeld.store(true);  // before looking again: a Handed after this wakes it
                    return Room();
                });
                --FSleepers;
                if (FStopping.load()) return;
                continue;
            }
            if (!FClaimed.compare_exchange_weak(number, number + 1)) continue;
            if (FStopping.load()) return;
            WakeIfBehind();
            // The slot's path and buffers are the caller's again only once Done is set.
            Slot& slot = FSlots[number % FSlots.size()];
            slot.Failure = nullptr;
            try {
                InspectRecord(slot.Path, slot.Record);
            } catch (...) {
                slot.Failure = std::current_exception();
            }
            FMade.fetch_add(slot.Record.Bytes());
            slot.Done.store(true);
            if (FCallerWaiting.load()) {
                std::lock_guard<std::mutex> lock(FMutex);
                FFinished.notify_one();
            }
        }
    }

    // The record handed out (or its failure): its bytes no longer wait, and a large one's buffers
    // are let go. The workers learn of it in steps, as a write per record to what they share
    // would slow the caller, which is what a scan waits for.
    void Release(Slot& S) {
        FHandedHere += S.Record.Bytes();
        S.Record.Trim();
        if (FHandedHere - FHanded.load(std::memory_order_relaxed) >= HandedStep || FHeld.load())
            Handed();
    }

    // Tells the workers all that the caller took, and wakes those that waited for room.
    void Handed() {
        FHanded.store(FHandedHere);
        if (!FHeld.load()) return;
        std::lock_guard<std::mutex> lock(FMutex);
        FHeld.store(false);
        FWork.notify_all();
    }

    // Asks the workers to stop after the files they are reading, without waiting for them.
    void Abandon() {
        FStopping.store(true);
        std::lock_guard<std::mutex> lock(FMutex);
        FWork.notify_all();
    }

    // Waits for the record without the GIL: a short spin first, then asleep, waking now and
    // then for Ctrl-C.
    void WaitFor(Slot& S) {
        if (S.Done.load(std::memory_order_acquire)) return;
        Handed();  // the record may wait for room
        Unlocked unlocked = Unlock();
        const auto strand = [this] { Abandon(); };
        for (int i = 0; i < 2000 && !S.Done.load(std::memory_order_acquire); ++i) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        while (!S.Done.load(std::memory_order_acquire)) {
            bool done = false;
            {
                std::unique_lock<std::mutex> lock(FMutex);
                FCallerWaiting.store(true);
                done = FFinished.wait_for(lock, std::chrono::milliseconds(100),
                                          [&] { return S.Done.load(); });
                FCallerWaiting.store(false);
            }
            if (done) break;
            Relock(unlocked, strand);
            if (PyErr_CheckSignals() != 0) {
                Finish();
                throw py::error_already_set();
            }
            unlocked = Unlock();
        }
        Relock(unlocked, strand);
    }

    void Finish() {
        FDone = true;
        Stop();
    }

    void Stop() {
        FStopping.store(true);
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FWork.notify_all();
        }
        if (FThreads.empty()) return;
        const Unlocked unlocked = Unlock();
        for (std::thread& t : FThreads) t.join();
        FThreads.clear();
        Relock(unlocked);
    }

    py::iterator FPaths;
    std::size_t FWorkers;
    std::vector<Slot> FSlots;  // the window, a ring indexed by record number
    std::size_t FMostWaiting;  // bytes of finished records that may wait for the caller
    // The caller's own, written for every record: apart from what the workers write, as a line
    // that both write for every record would slow the caller, which is what a scan waits for.
    std::size_t FHead = 0;        // the next record to hand out
    std::size_t FTail = 0;        // the next record to take a path (or an error) for
    std::size_t FPaths_ = 0;      // records with a path so far: only the last record may be an error
    std::size_t FHandedHere = 0;  // bytes of the records handed out
    static constexpr std::size_t HandedStep = std::size_t(1) << 20;
    bool FExhausted = false;
    bool FDone = false;
    bool FBusy = false;
    alignas(64) std::atomic<std::size_t> FPublished{0};  // records 0 .. FPublished-1 have paths
    std::atomic<std::size_t> FClaimed{0};  // records 0 .. FClaimed-1 are taken by workers
    std::atomic<std::size_t> FMade{0};     // bytes of the records done
    std::atomic<int> FSleepers{0};
    std::atomic<bool> FCallerWaiting{false};
    std::atomic<bool> FStopping{false};
    // Written by the caller now and then, read by the workers for each record.
    alignas(64) std::atomic<std::size_t> FHanded{0};  // FHandedHere, as last told
    std::atomic<bool> FHeld{false};                   // a worker may wait for room
    alignas(64) std::mutex FMutex;
    std::condition_variable FWork;
    std::condition_variable FFinished;
    std::vector<std::thread> FThreads;
};

}  // namespace

PYBIND11_MODULE(_tagscope, m) {
    // The docstrings carry the signatures as Python users write them.
    py::options options;
    options.disable_function_signatures();
    m.doc() = "The readers of tagscope as a Python module: see the package tagscope.";
    m.attr("__version__") = TAGSCOPE_VERSION;

    m.def("read", &Read, py::arg("path"), py::arg("strict").noconvert() = false,
          R"(read(path, strict=False) -> dict

The record of one file, exactly one element of ``tagscope --json path``: the same keys in the
same order and the same values. Numbers that JSON writes without a fraction (a real 5.0 as
``5``) are float here all the same; numbers' ``*_text`` members use a full stop.

path: str, bytes or os.PathLike. bytes are the file system's bytes; a str is encoded as
os.fsencode does (surrogateescape), and the record's "path" is os.fsdecode of those bytes, so
a name that is not UTF-8 comes back as it was given.

A file that cannot be read gives a record with "read": False and its "error" message; with
strict=True an OSError is raised instead (FileNotFoundError, PermissionError,
IsADirectoryError, ... by errno; ENODATA for a file that opens but holds nothing the reader
can take). A path of another type raises TypeError; a path with a NUL byte ValueError.)");

    py::class_<Scan>(m, "Scan", "An iterator of records, as tagscope.scan gives it.")
        .def("__iter__", [](py::object Self) { return Self; })
        .def("__next__", &Scan::Next);

    m.def(
        "scan",
        [](py::handle Paths, py::handle Workers) {
            return std::make_unique<Scan>(Paths, WorkerCount(Workers));
        },
        py::arg("paths"), py::arg("workers") = py::none(),
        R"(scan(paths, workers=None) -> iterator of dict

The records of many files, each as read() gives it (strict=False), in the order of paths.
The files are read on a pool of workers threads without the GIL: 1 to 1024 (None: one per core
available, at most 1024); another number raises ValueError. paths may be any iterable, and it
is consumed only a few records ahead of the caller; the finished records that wait for the
caller hold at most 64 MiB. So a scan of millions of files holds little memory, however large
their records. A file that cannot be read gives its record with "read": False and the scan goes
on. An element of paths that is not str, bytes or os.PathLike raises TypeError when the scan
reaches it.)");
}
