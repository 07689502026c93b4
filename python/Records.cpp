// The records as Python dicts. A record is built straight from the report tree that the JSON
// output writes (RecordTree), so the two cannot drift apart, and no JSON text is made or parsed
// on the way.
#include "python/Records.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace tagscope::python {

std::size_t Setting(const char* Name, std::size_t Default, std::size_t Most) {
    const char* text = std::getenv(Name);  // NOLINT(concurrency-mt-unsafe): under the GIL
    if (!text || !*text) return Default;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return *end == '\0' && value >= 1 && value <= Most ? std::size_t(value) : Default;
}

PyObject* PathObject(std::string_view Bytes) {
    return PyUnicode_DecodeUTF8(Bytes.data(), Py_ssize_t(Bytes.size()), "surrogateescape");
}

namespace {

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

// The size of one of the tables below.
std::size_t TableSize(const char* Name, std::size_t Default) {
    return Setting(Name, Default, 65536);
}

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

}  // namespace

void Tape::Add(const Field& F) {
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
                shape =
                    (shape ^ (std::uint64_t(std::uintptr_t(child.Key.data())) + child.Key.size())) *
                    0x100000001b3ull;
        v.Hash = shape;
        const std::size_t at = Values.size() - 1;  // v moves as Values grows
        for (const Field& child : F.Children) Add(child);
        Values[at].Int = std::int64_t(Values.size() - 1 - at);
        break;
    }
    }
}

namespace {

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
        mutable std::uint64_t Used = 0;  // when it was last made or found (FClock)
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
        const auto [first, second] = Places(object.Hash);
        for (const std::size_t place : {first, second}) {
            const Template& t = FSlots[place];
            if (Fits(t, T, At)) {
                t.Used = ++FClock;
                return &t;
            }
        }
        return nullptr;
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
        // Of the shape's two places, the one that holds it already, else a free one, else the
        // one used less lately; the template of an object around this one stays.
        const auto [first, second] = Places(made.Shape);
        Template* slot = &FSlots[first];
        Template* other = &FSlots[second];
        const auto better = [&](const Template& A, const Template& B) {
            if ((A.Dict && A.Shape == made.Shape) != (B.Dict && B.Shape == made.Shape))
                return A.Dict && A.Shape == made.Shape;
            if (!A.Dict != !B.Dict) return !A.Dict;
            return A.Used < B.Used;
        };
        if (better(*other, *slot)) std::swap(slot, other);
        if (slot->Users > 0) slot = other;
        if (slot->Users > 0) {
            Py_DECREF(made.Dict);
            return true;
        }
        Py_XDECREF(slot->Dict);
        made.Used = ++FClock;
        *slot = std::move(made);
        return true;
    }

private:
    // The two places a shape may take: a pair of neighbours, so that two shapes that keep coming
    // and fall on one place do not keep replacing each other.
    std::pair<std::size_t, std::size_t> Places(std::uint64_t Shape) const {
        const std::size_t first = Shape % FSlots.size();
        const std::size_t second = (first ^ 1) < FSlots.size() ? first ^ 1 : first;
        return {first, second};
    }

    // Whether T is the template of the object at At: its members' names, in order.
    static bool Fits(const Template& T, const Tape& R, std::size_t At) {
        const Tape::Value& object = R.Values[At];
        if (!T.Dict || T.Shape != object.Hash || T.Names.size() != object.Count) return false;
        std::size_t member = At + 1;
        for (const std::string_view name : T.Names) {
            const Tape::Value& m = R.Values[member];
            if ((m.Key.data() != name.data() || m.Key.size() != name.size()) && m.Key != name)
                return false;
            member += 1 + Inside(m);
        }
        return true;
    }

    static std::size_t Inside(const Tape::Value& V) {
        return V.Kind == Field::Type::Object || V.Kind == Field::Type::Array ? std::size_t(V.Int)
                                                                             : 0;
    }

    static constexpr std::uint32_t MostMembers = 128;
    std::vector<Template> FSlots =
        std::vector<Template>(TableSize("TAGSCOPE_PYTHON_TEMPLATE_SLOTS", 512));
    mutable std::uint64_t FClock = 0;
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

}  // namespace

py::object RecordObject(const Tape& Record) {
    PyObject* out = RecordBuilder(Record).Record();
    if (!out) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(out);
}

Field ModuleRecord(Report R) {
    if (R.Kind == "folder" && R.ErrorNumber == EISDIR) R.Error = "Is a folder: " + R.Path;
    return RecordTree(std::move(R));
}

void InspectRecord(const std::string& Path, Tape& Out, const RecordOptions& Options) {
    const Field record =
        ModuleRecord(Inspect(Path, DecimalSeparator, TextView::None, Options));
    Out.Clear();
    Out.Add(record);
}

}  // namespace tagscope::python
