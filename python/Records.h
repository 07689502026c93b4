#pragma once
// The records as Python dicts: a record flattened on the worker that read it (Tape), then built
// into dicts under the GIL from the keys and short texts that repeat from record to record.
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "record/Report.h"

namespace tagscope::python {

namespace py = pybind11;

// The module writes numbers' "_text" members with a full stop, whatever the locale.
inline constexpr std::string_view DecimalSeparator = ".";

// Default, or what the variable Name says (1 to Most). The tests make the tables of Records.cpp
// small, so that entries keep replacing one another, and the scans' bound of waiting records.
std::size_t Setting(const char* Name, std::size_t Default, std::size_t Most);

// File-system bytes as str the way os.fsdecode makes them: each byte of an invalid UTF-8
// sequence becomes U+DC00 + byte, as the CLI's JSON writes it.
PyObject* PathObject(std::string_view Bytes);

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

    // Appends F and everything inside it.
    void Add(const Field& F);
};

// The record as the module gives it, RecordTree's but for a folder's error, which names no
// option of the inspector ("Is a folder: PATH").
Field ModuleRecord(Report R);

// The record of Path flattened into Out (whose buffers are reused); the tree is freed on the
// thread that made it.
void InspectRecord(const std::string& Path, Tape& Out, const RecordOptions& Options = {});

// The dicts of a record. Under the GIL.
py::object RecordObject(const Tape& Record);

}  // namespace tagscope::python
