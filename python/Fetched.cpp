#include "python/Fetched.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "files/File.h"
#include "python/Gil.h"
#include "record/Report.h"

namespace tagscope::python {

namespace {

Ranges ToFetch(const Fetched& F, Ranges Noted, std::int64_t Least = FurtherBytes);

// The pieces as one source: a read of bytes no piece holds notes them and fails, or, with a
// Fetch, fetches them and goes on.
class PieceSource : public File::Source {
public:
    PieceSource(const Fetched& F, Ranges& Missed, const Fetcher* Fetch)
        : FFetched(F), FMissed(Missed), FFetch(Fetch) {}
    std::int64_t Size() override { return FFetched.Size; }
    // The pieces are in memory already: no window of the File copies them again.
    std::int64_t HeadWindow() const override { return 0; }
    std::int64_t TailWindow() const override { return 0; }
    const unsigned char* Bytes() const override {
        const auto& p = FFetched.Pieces;
        return p.size() == 1 && p[0].Start == 0 && p[0].Count >= FFetched.Size ? p[0].Bytes
                                                                                : nullptr;
    }
    std::int64_t Read(std::int64_t Position, void* Buffer, std::int64_t Count) override {
        auto* out = static_cast<unsigned char*>(Buffer);
        std::int64_t done = 0;
        while (done < Count) {
            const std::int64_t at = Position + done;
            const std::int64_t n = Copy(at, out + done, Count - done);
            if (n > 0) {
                done += n;
                continue;
            }
            if (!FFetch) {
                FMissed.emplace_back(at, Count - done);
                throw FileError("Not fetched yet");
            }
            const Ranges wanted = ToFetch(FFetched, {{at, Count - done}}, OnDemandBytes);
            if (wanted.empty()) break;  // at the end
            // The pieces change here: Copy finds its place in them again.
            (*FFetch)(wanted);
            if (!FFetched.Error.empty()) throw FileError(FFetched.Error, FFetched.ErrorNumber);
            // Nothing came for it (a file object's short read): the bytes end here.
            if (Copy(at, out + done, Count - done) == 0) break;
        }
        return done;
    }

private:
    // The bytes at At that the piece holding At holds, up to Count: their number, 0 if none.
    std::int64_t Copy(std::int64_t At, unsigned char* Out, std::int64_t Count) const {
        const auto& pieces = FFetched.Pieces;
        auto it =
            std::upper_bound(pieces.begin(), pieces.end(), At,
                             [](std::int64_t P, const Fetched::Piece& X) { return P < X.Start; });
        if (it == pieces.begin()) return 0;
        --it;
        if (it->Start + it->Count <= At) return 0;
        const std::int64_t n = std::min(Count, it->Start + it->Count - At);
        std::memcpy(Out, it->Bytes + (At - it->Start), std::size_t(n));
        return n;
    }

    const Fetched& FFetched;
    Ranges& FMissed;
    const Fetcher* FFetch;
};

// Twice the last further range (at most MostFurtherBytes) where a read missed at At continues a
// walk forward right behind it; 0 where it does not.
std::int64_t WalkRange(const Fetched& F, std::int64_t At) {
    const auto [start, count] = F.Further;
    const std::int64_t end = start + count;
    if (count == 0 || At < end || At - end >= FurtherBytes) return 0;
    return std::min(2 * count, MostFurtherBytes);
}

// What to fetch for the noted reads: each at least Least or WalkRange, never past the size,
// without what a piece or an earlier range holds; ranges that nearly meet, and hold no piece
// between them, are one.
Ranges ToFetch(const Fetched& F, Ranges Noted, std::int64_t Least) {
    std::sort(Noted.begin(), Noted.end());
    Ranges out;
    for (auto [at, count] : Noted) {
        std::int64_t end = std::min(F.Size, at + std::max({count, Least, WalkRange(F, at)}));
        if (!out.empty() && at < out.back().first + out.back().second)
            at = out.back().first + out.back().second;
        for (const Fetched::Piece& p : F.Pieces) {
            if (p.Start <= at && at < p.Start + p.Count) at = p.Start + p.Count;
            if (p.Start > at && p.Start < end) end = p.Start;
        }
        if (at >= end) continue;
        // Ranges that meet, or nearly, are one request.
        if (!out.empty() && at <= out.back().first + out.back().second + FurtherBytes / 4) {
            const std::int64_t start = out.back().first;
            bool held = false;
            for (const Fetched::Piece& p : F.Pieces)
                held = held || (p.Start >= start + out.back().second && p.Start < at);
            if (!held) {
                out.back().second = end - start;
                continue;
            }
        }
        out.emplace_back(at, end - at);
    }
    return out;
}

}  // namespace

void Fetched::Record(Tape& Out, const RecordOptions& Options, Ranges& Missed,
                     const Fetcher* Fetch) const {
    Missed.clear();
    Report report;
    if (Error.empty()) {
        Ranges noted;
        PieceSource source(*this, noted, Fetch);
        File file(source);
        report = Name ? Inspect(*Name, file, DecimalSeparator, TextView::None, Options)
                      : Inspect(file, DecimalSeparator, TextView::None, Options);
        Missed = ToFetch(*this, std::move(noted));
    }
    // Also a range that Fetch could not fetch: the file's error, not what the readers made of
    // the bytes before it.
    if (!Error.empty()) {
        report = Report();
        report.Path = Name.value_or(std::string());
        report.Kind = KindOf(report.Path);
        report.Error = Error;
        report.ErrorNumber = ErrorNumber;
        Missed.clear();
    }
    report.Named = Path.has_value();
    if (Path) report.Path = *Path;
    const Field record = ModuleRecord(std::move(report));
    Out.Clear();
    Out.Add(record);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): in the order Python passes them.
FetchedObject::FetchedObject(const py::object& Name, const py::object& Path, std::int64_t Size,
                             const py::object& Error, int ErrorNumber)
    : FData(std::make_shared<Fetched>()) {
    const auto text = [](py::handle O) -> std::optional<std::string> {
        if (O.is_none()) return std::nullopt;
        PyObject* bytes = nullptr;
        if (!PyUnicode_FSConverter(O.ptr(), &bytes)) throw py::error_already_set();
        std::string out(PyBytes_AS_STRING(bytes), std::size_t(PyBytes_GET_SIZE(bytes)));
        Py_DECREF(bytes);
        return out;
    };
    FData->Name = text(Name);
    FData->Path = text(Path);
    FData->Size = std::max<std::int64_t>(Size, 0);
    if (!Error.is_none()) FData->Error = text(Error).value_or(std::string());
    FData->ErrorNumber = ErrorNumber;
}

FetchedObject::~FetchedObject() {
    for (Py_buffer& b : FBuffers) PyBuffer_Release(&b);
}

void FetchedObject::Add(std::int64_t Position, py::handle Data, bool Further) {
    if (Position < 0) throw py::value_error("negative position");
    Py_buffer view;
    if (PyObject_GetBuffer(Data.ptr(), &view, PyBUF_SIMPLE) != 0) throw py::error_already_set();
    FBuffers.push_back(view);
    auto* bytes = static_cast<const unsigned char*>(view.buf);
    std::int64_t start = Position;
    std::int64_t end = std::min(FData->Size, Position + std::int64_t(view.len));
    if (Further) FData->Further = {Position, std::max<std::int64_t>(end - Position, 0)};
    auto& pieces = FData->Pieces;
    // Only what no piece holds yet, split around the pieces it spans.
    std::vector<Fetched::Piece> added;
    for (const Fetched::Piece& p : pieces) {
        if (start >= end) break;
        if (p.Start + p.Count <= start || p.Start >= end) continue;
        if (p.Start > start) added.push_back({start, bytes + (start - Position), p.Start - start});
        start = std::max(start, p.Start + p.Count);
    }
    if (start < end) added.push_back({start, bytes + (start - Position), end - start});
    pieces.insert(pieces.end(), added.begin(), added.end());
    std::sort(pieces.begin(), pieces.end(),
              [](const Fetched::Piece& A, const Fetched::Piece& B) { return A.Start < B.Start; });
}

py::list RangeList(const Ranges& R) {
    py::list out;
    for (const auto& [at, count] : R) out.append(py::make_tuple(at, count));
    return out;
}

void RecordOnDemand(const py::object& Self, Tape& Out, const RecordOptions& Options) {
    const std::shared_ptr<const Fetched> data = Self.cast<const FetchedObject&>().Data();
    const py::object more = Self.attr("more");
    // An error of more() ends the readers' reads and is raised once they are done: a Python
    // one kept as the thread's Python error, any other here.
    bool raised = false;
    std::exception_ptr failure;
    Unlocked unlocked = Unlock();
    const Fetcher fetch = [&](const Ranges& R) {
        if (raised || failure) throw FileError("Interrupted");
        Relock(unlocked);
        try {
            more(RangeList(R));
        } catch (py::error_already_set& e) {
            e.restore();
            raised = true;
        } catch (...) {
            failure = std::current_exception();
        }
        unlocked = Unlock();
        if (raised || failure) throw FileError("Interrupted");
    };
    Ranges missed;
    try {
        data->Record(Out, Options, missed, &fetch);
    } catch (...) {
        Relock(unlocked);
        throw;
    }
    Relock(unlocked);
    if (raised) throw py::error_already_set();
    if (failure) std::rethrow_exception(failure);
}

py::tuple InspectFetched(const FetchedObject& F, const RecordOptions& Options) {
    const std::shared_ptr<const Fetched> data = F.Data();
    Tape tape;
    Ranges missed;
    {
        const py::gil_scoped_release unlocked;
        data->Record(tape, Options, missed);
    }
    return py::make_tuple(RecordObject(tape), RangeList(missed));
}

}  // namespace tagscope::python
