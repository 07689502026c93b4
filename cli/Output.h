#pragma once
// The run's output: each file's record in input order, on one thread or read on many; failures
// on standard error, the progress line, and the exit status.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "cli/Fields.h"
#include "cli/Options.h"
#include "cli/Progress.h"
#include "cli/Walk.h"

namespace tagscope::cli {

// What one file gives the output: the record as written, and the message when it failed.
struct Done {
    bool Read = false;
    std::string Message;  // for standard error, escaped
    std::string Record;   // text block, one JSON object, or one CSV row
    std::vector<TableCell> Cells;  // --table: the row, laid out when the widths are known
};

class Run {
public:
    // Fields: the record's members to show, as Options holds them (empty: the whole record).
    Run(Format F, TextView Shown, std::size_t Total, std::string Separator,
        std::vector<std::string> Fields = {}, RecordOptions Options = {});

    // One file after the other, on this thread.
    void Serial(Source& S);
    // Files read on Jobs threads, written in the order of S.
    void Parallel(Source& S, unsigned Jobs);

    // The exit status.
    int Finish();

private:
    void Render(const Item& I, Done& D) const;
    void Emit(const Done& D);
    void Write(std::string_view S) { FPending += S; }
    void Flush();

    Format FFormat;
    TextView FShown;
    std::vector<std::string> FFields;
    std::optional<Table> FTable;
    Progress FProgress;
    bool FOutIsTerminal;
    std::string FSeparator;
    RecordOptions FOptions;
    std::size_t FDone = 0;
    std::size_t FRecords = 0;
    bool FFailed = false;
    std::string FPending;  // records not yet written
};

// Output that did not arrive (a full disk, a closed descriptor) must not end in success: true,
// with a message, when it did not.
bool OutputFailed();

}  // namespace tagscope::cli
