#include "cli/Output.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <utility>

#include <unistd.h>

#include "record/OrderedPool.h"
#include "record/Output.h"
#include "record/Unicode.h"

namespace tagscope::cli {
namespace {

// Bytes of finished records that may wait behind the one written next, and of output
// gathered before it is written.
constexpr std::size_t WaitingBytes = std::size_t(64) << 20;
constexpr std::size_t FlushBytes = std::size_t(1) << 20;
constexpr std::size_t OutBufferBytes = std::size_t(64) << 10;
// Files listed a job ahead of the one written next: enough that a job held up by the machine
// (a file that is slow to read, a thread that waits for a core) does not hold up the others;
// in all at most MostAhead, unless that is less than LeastAheadPerJob a job.
constexpr std::size_t AheadPerJob = 32;
constexpr std::size_t LeastAheadPerJob = 8;
constexpr std::size_t MostAhead = 1024;
// A record's buffer stays in its slot for the next record made there, up to this size: what the
// slots keep is at most twice the files ahead times this.
constexpr std::size_t KeptBytes = std::size_t(16) << 10;

}  // namespace

Run::Run(Format F, TextView Shown, std::size_t Total, std::string Separator,
         std::vector<std::string> Fields, RecordOptions Options)
    : FFormat(F), FShown(Shown), FFields(std::move(Fields)), FProgress(Total),
      FOutIsTerminal(isatty(STDOUT_FILENO) == 1), FSeparator(std::move(Separator)),
      FOptions(Options) {
    // Each flush one write: the records gathered go out through a buffer that holds them,
    // not through stdio's few KiB, which would split each into two writes.
    // (glibc takes the size only with a buffer given.)
    static char buffer[OutBufferBytes];
    if (!FOutIsTerminal) std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    if (FFormat == Format::Json) Write("[");
    if (FFormat == Format::Csv) Write(CsvHeader(FFields));
    if (FFormat == Format::Table) FTable.emplace(FFields);
    Flush();
}

// Into D's own buffers, which the record before it in D left: a record in a slot of the pool
// reuses what the slot holds.
void Run::Render(const Item& I, Done& D) const {
    const bool textView = FFormat == Format::Text && FFields.empty();
    const TextView view = textView ? FShown : TextView::None;
    Report r = I.Made     ? *I.Made
               : I.Listed ? InspectListed(I.Path, FSeparator, view, FOptions)
                          : Inspect(I.Path, FSeparator, view, FOptions);
    D.Read = r.Read;
    D.Message.clear();
    if (!r.Read) D.Message.append("tagscope: ").append(TerminalPath(r.Error)).append("\n");
    D.Record.clear();
    D.Cells.clear();
    if (textView) {
        if (r.Read) D.Record = TextRecord(r);
        return;
    }
    if (FFields.empty() && (FFormat == Format::Json || FFormat == Format::JsonLines)) {
        AppendJsonRecord(D.Record, r);
        return;
    }
    // Text, like the text view, leaves out the files that could not be read; the other shapes
    // give every file its record or row.
    if (FFormat == Format::Text && !r.Read) return;
    const Field tree = RecordTree(std::move(r));
    switch (FFormat) {
    case Format::Text: D.Record = FieldsText(tree, FFields, FSeparator); break;
    case Format::Json:
    case Format::JsonLines: D.Record = JsonText(SelectFields(tree, FFields)); break;
    case Format::Csv: D.Record = CsvRow(tree, FFields); break;
    case Format::Table: D.Cells = TableCells(tree, FFields, FSeparator); break;
    }
}

void Run::Serial(Source& S) {
    Done d;
    for (Item item; S.Next(item);) {
        FProgress.Show(++FDone, item.Path);
        Render(item, d);
        Emit(d);
        Flush();
    }
}

// A walker thread lists the files: at most AheadPerJob a job ahead of the one written next
// (see above), and at most WaitingBytes of finished records wait behind it (see OrderedPool). The walker
// refills the window when a quarter of it is written (one name at a time while names come
// from standard input, which may wait), so that the jobs do not run dry while it lists, and
// the finished records at the front are written in one go.
void Run::Parallel(Source& S, unsigned Jobs) {
    const std::size_t ahead = std::max(std::size_t(Jobs) * LeastAheadPerJob,
                                       std::min(std::size_t(Jobs) * AheadPerJob, MostAhead));
    OrderedPool<Item, Done> pool(Jobs, {ahead, WaitingBytes}, [this](const Item& I, Done& D) {
        Render(I, D);
        std::size_t bytes = D.Record.size() + D.Message.size();
        for (const TableCell& c : D.Cells) bytes += c.Text.size();
        return bytes;
    });
    std::thread walker([&] {
        for (bool more = true; more;) {
            std::size_t room = pool.WaitForRoom(ahead / 4);
            if (!room) return;  // the pool stopped
            if (S.UsesInput()) room = 1;
            std::size_t listed = 0;
            while (listed < room && (more = S.Next(pool.Listing(listed)))) ++listed;
            pool.Publish(listed, !more);
        }
    });
    std::size_t written = 0;
    // The file the output waits for is the one the progress line names.
    const auto waiting = [&](const Item& Next) { FProgress.Show(written + 1, Next.Path); };
    while (const std::size_t n = pool.Take(waiting)) {
        for (std::size_t k = 0; k < n; ++k) {
            Emit(pool.Taken(k));
            if (FPending.size() >= FlushBytes) Flush();
        }
        Flush();
        // The slots keep their buffers for the next records, but not a large one: what a
        // huge record took goes back now.
        for (std::size_t k = 0; k < n; ++k)
            if (Done& d = pool.Taken(k); d.Record.capacity() > KeptBytes) d.Record = std::string();
        // The records count as waiting until they are out.
        pool.Release(n);
        written += n;
    }
    walker.join();
}

int Run::Finish() {
    FProgress.Wipe();
    if (FFormat == Format::Json) Write("\n]\n");
    if (FTable) Write(FTable->Finish());
    Flush();
    return OutputFailed() ? 1 : FFailed ? 1 : 0;
}

void Run::Emit(const Done& D) {
    if (!D.Read) {
        FFailed = true;
        Flush();  // the records before it go first, as they come one by one
        FProgress.Wipe();
        std::fwrite(D.Message.data(), 1, D.Message.size(), stderr);
        std::fflush(stderr);
    }
    switch (FFormat) {
    case Format::Json:
        Write(FRecords++ ? ",\n" : "\n");
        Write(D.Record);
        break;
    case Format::JsonLines:
        Write(D.Record);
        Write("\n");
        break;
    case Format::Csv: Write(D.Record); break;
    case Format::Table: Write(FTable->Add(D.Cells)); break;
    case Format::Text:
        if (D.Read) Write(D.Record);
        break;
    }
}

// Each record goes out whole and at once, so output over thousands of files streams.
void Run::Flush() {
    if (FPending.empty()) return;
    if (FOutIsTerminal) FProgress.Wipe();
    std::fwrite(FPending.data(), 1, FPending.size(), stdout);
    std::fflush(stdout);
    FPending.clear();
}

bool OutputFailed() {
    if (std::ferror(stdout) || std::fflush(stdout) != 0) {
        std::fputs("tagscope: can not write the output\n", stderr);
        return true;
    }
    return false;
}

}  // namespace tagscope::cli
