// _tagscope: the inspector's records as Python dicts, for one file or for many read on threads
// (the records in Records.h, the scan in Scan.h).
#include <pybind11/pybind11.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include "python/Fetched.h"
#include "python/Gil.h"
#include "python/Records.h"
#include "platform/CodePages.h"
#include "python/Scan.h"
#include "readers/ReaderTable.h"
#include "record/Report.h"

namespace py = pybind11;

namespace {

using namespace tagscope::python;

// str, bytes or os.PathLike as the file system's bytes (str through surrogateescape, as os.fsencode).
// Anything else is a TypeError; a NUL byte inside is a ValueError.
std::string PathBytes(py::handle Path) {
    PyObject* bytes = nullptr;
    if (!PyUnicode_FSConverter(Path.ptr(), &bytes)) throw py::error_already_set();
    std::string out(PyBytes_AS_STRING(bytes), std::size_t(PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return out;
}

// Why a file that the inspector could not read is unreadable, as an errno value: what its one
// look and open said (a folder EISDIR, another file that is not a regular file EINVAL); a
// regular file that opens but holds nothing the reader can take, ENODATA.
int UnreadableErrno(const tagscope::Report& Report) {
    return Report.ErrorNumber != 0 ? Report.ErrorNumber : ENODATA;
}

// legacy_encoding: None, or the name of a code page as --legacy-encoding takes it (ValueError
// for another name, TypeError for what is no str).
tagscope::RecordOptions OptionsOf(py::handle LegacyEncoding) {
    tagscope::RecordOptions options;
    if (LegacyEncoding.is_none()) return options;
    if (!py::isinstance<py::str>(LegacyEncoding))
        throw py::type_error("legacy_encoding must be None or a str");
    const auto name = LegacyEncoding.cast<std::string>();
    const auto codePage = tagscope::LegacyCodePageNamed(name);
    if (!codePage)
        throw py::value_error("unknown code page: '" + name +
                              "' (known: " + tagscope::LegacyCodePageNames() + ")");
    options.Legacy = *codePage;
    return options;
}

py::object Read(py::handle Path, bool Strict, py::handle LegacyEncoding) {
    const tagscope::RecordOptions options = OptionsOf(LegacyEncoding);
    const std::string path = PathBytes(Path);
    bool read = false;
    int error = 0;
    Tape record;
    const Unlocked unlocked = Unlock();
    try {
        tagscope::Report report =
            tagscope::Inspect(path, DecimalSeparator, tagscope::TextView::None, options);
        read = report.Read;
        error = UnreadableErrno(report);
        if (read || !Strict) record.Add(ModuleRecord(std::move(report)));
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

// The keys of the tag rows' objects in a record, in the table's order.
py::tuple TagKeys() {
    py::list keys;
    for (const tagscope::ReaderKind& row : tagscope::ReaderKinds)
        if (row.Tag != tagscope::TagAt::NoTag) keys.append(py::str(row.Key.data(), row.Key.size()));
    return py::tuple(keys);
}

}  // namespace

PYBIND11_MODULE(_tagscope, m) {
    // The docstrings carry the signatures as Python users write them.
    py::options options;
    options.disable_function_signatures();
    m.doc() = "The readers of tagscope as a Python module: see the package tagscope.";
    m.attr("__version__") = TAGSCOPE_VERSION;
    // The keys of the record's tag objects (every tag row of the readers' table), in the
    // record's order.
    m.attr("TAG_KEYS") = TagKeys();
    // The most times a file read where it is has its record made from its ranges (a round of
    // fetching between); it is then made once more by inspect_on_demand.
    m.attr("MOST_ROUNDS") = MostRounds;

    m.def("read", &Read, py::arg("path"), py::arg("strict").noconvert() = false, py::kw_only(),
          py::arg("legacy_encoding") = py::none(),
          R"(read(path, strict=False, *, legacy_encoding=None) -> dict

The record of one file, exactly one element of ``tagscope --json path``: the same keys in the
same order and the same values. Numbers that JSON writes without a fraction (a real 5.0 as
``5``) are float here all the same; numbers' ``*_text`` members use a full stop.

path: str, bytes or os.PathLike. bytes are the file system's bytes; a str is encoded as
os.fsencode does (surrogateescape), and the record's "path" is os.fsdecode of those bytes, so
a name that is not UTF-8 comes back as it was given.

A file that cannot be read gives a record with "read": False and its "error" message; with
strict=True an OSError is raised instead (FileNotFoundError, PermissionError,
IsADirectoryError, ... by errno; ENODATA for a file that opens but holds nothing the reader
can take). A path of another type raises TypeError; a path with a NUL byte ValueError.

legacy_encoding: None, or the code page that the ID3v1 texts and the ID3v2 texts stored as
ISO-8859-1 really are in, as ``tagscope --legacy-encoding`` takes it: "cp1250" to "cp1258",
"koi8-r", "koi8-u", "shift_jis", "gbk", "big5", "euc-kr" (letter case ignored). It changes the
standard view alone (the natural keys, "tags", the frames' texts), never "exact". Another name
raises ValueError.)");

    py::class_<FetchedObject>(m, "Fetched", py::dynamic_attr(),
                              "The byte ranges fetched of a file read where it is.")
        .def(py::init<const py::object&, const py::object&, std::int64_t, const py::object&, int>(),
             py::arg("name"),
             py::arg("path"), py::arg("size"), py::arg("error") = py::none(),
             py::arg("errno") = 0)
        .def("add", &FetchedObject::Add, py::arg("position"), py::arg("data"),
             py::arg("further") = false,
             "Adds the bytes of data (a buffer, held, not copied) at position; further: a range "
             "that inspect_fetched asked for, which sizes the next one it asks for.")
        .def("fail", &FetchedObject::Fail, py::arg("message"), py::arg("errno") = 0,
             "Marks the file as one that could not be fetched, for this message.")
        .def_property_readonly("size", [](const FetchedObject& F) { return F.Data()->Size; })
        .def_property_readonly("errno",
                               [](const FetchedObject& F) { return F.Data()->ErrorNumber; });
    m.def(
        "inspect_fetched",
        [](const FetchedObject& F, py::handle LegacyEncoding) {
            return InspectFetched(F, OptionsOf(LegacyEncoding));
        },
        py::arg("fetched"), py::arg("legacy_encoding") = py::none(),
        "inspect_fetched(fetched, legacy_encoding=None) -> (record, missed): the record of the "
        "ranges fetched, final when missed, the list of (position, count) still to fetch, is "
        "empty.");
    m.def(
        "inspect_on_demand",
        [](const py::object& Fetched, py::handle LegacyEncoding) {
            const tagscope::RecordOptions options = OptionsOf(LegacyEncoding);
            Tape tape;
            RecordOnDemand(Fetched, tape, options);
            return RecordObject(tape);
        },
        py::arg("fetched"), py::arg("legacy_encoding") = py::none(),
        "inspect_on_demand(fetched, legacy_encoding=None) -> record: the final record, each read "
        "outside the ranges fetched by fetched.more() where a reader makes it.");

    py::class_<Scan>(m, "Scan", "An iterator of records, as tagscope.scan gives it.")
        .def("__iter__", [](py::object Self) { return Self; })
        .def("__next__", &Scan::Next);

    m.def(
        "scan",
        // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): in the order Python passes them.
        [](py::handle Paths, py::handle Workers, bool Recursive, py::handle Ext,
           py::handle LegacyEncoding) {
            const tagscope::RecordOptions options = OptionsOf(LegacyEncoding);
            return std::make_unique<Scan>(Paths, WorkerCount(Workers), Recursive,
                                          ExtensionList(Ext), options);
        },
        py::arg("paths"), py::arg("workers") = py::none(), py::kw_only(),
        py::arg("recursive").noconvert() = false, py::arg("ext") = py::none(),
        py::arg("legacy_encoding") = py::none(),
        R"(scan(paths, workers=None, *, recursive=False, ext=None, legacy_encoding=None) -> iterator of dict

The records of many files, each as read() gives it (strict=False), in the order of paths.
The files are read on a pool of workers threads without the GIL: 1 to 1024 (None: one per core
available, at most 1024); another number raises ValueError. paths may be any iterable, and it
is consumed only a few records ahead of the caller; the finished records that wait for the
caller hold at most 64 MiB. So a scan of millions of files holds little memory, however large
their records. A file that cannot be read gives its record with "read": False and the scan goes
on. An element of paths that is not str, bytes or os.PathLike raises TypeError when the scan
reaches it.

With recursive=True, a folder among paths is walked as ``tagscope -r`` walks it: its files and
its subfolders' files in name order (byte order), at its place; links to folders inside it are
not followed. Without it, a folder gives a record with the error "Is a folder: PATH".
ext limits the files of a walk to those extensions, letter case ignored, as ``--ext``: a str
such as "mpc,mp3" or ".MPC", or an iterable of them; the paths given are always read.
legacy_encoding is read()'s, checked before any file is read.)");
}
