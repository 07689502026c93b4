#pragma once
// --fields and the shapes of output made of fields (--csv, --table): each a function from one
// record to the bytes of its output, so that any thread can make them, with the header that
// the shape writes once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "record/Report.h"

namespace tagscope::cli {

// What a member of the record holds, as the schema of the output gives it: a value, a list
// of values (the warnings), an object, or a list of objects (frames, items).
enum class FieldShape : std::uint8_t { Value, Values, Objects, Object };

// The shape of the member at Path ("stream.duration"), or nothing when no record can have it.
const FieldShape* ShapeOf(std::string_view Path);

// The columns of --csv and --table when no --fields is given.
std::vector<std::string> DefaultColumns();

// Text: one "path: value" line a field in the order given (nothing after the colon where the
// record has no value; an object or list as a line a value below it), then an empty line.
std::string FieldsText(const Field& Tree, const std::vector<std::string>& Fields,
                       std::string_view Separator);

// The record holding only the members at Fields, nested as in Tree and in its order.
Field SelectFields(Field Tree, const std::vector<std::string>& Fields);

// CSV (RFC 4180): the header of the field paths, and one row a record; CRLF line ends.
std::string CsvHeader(const std::vector<std::string>& Fields);
std::string CsvRow(const Field& Tree, const std::vector<std::string>& Fields);

// A cell of --table, escaped for a terminal; numbers stand at the right of their column.
struct TableCell {
    std::string Text;
    bool Number = false;
};
std::vector<TableCell> TableCells(const Field& Tree, const std::vector<std::string>& Fields,
                                  std::string_view Separator);

// The aligned table: the widths come from the header and the first WidthRows rows, which are
// held back until then; later rows are padded to those widths, never cut.
class Table {
public:
    static constexpr std::size_t WidthRows = 1000;

    explicit Table(const std::vector<std::string>& Fields);

    // The bytes that can be written now: nothing while the widths are not known.
    std::string Add(std::vector<TableCell> Row);
    // The bytes held back, header first (the header alone when no row came).
    std::string Finish();

private:
    std::string Line(const std::vector<TableCell>& Row) const;
    std::string Release();

    std::vector<TableCell> FHeader;
    std::vector<std::vector<TableCell>> FHeld;
    std::vector<std::size_t> FWidths;
    bool FReleased = false;
};

}  // namespace tagscope::cli
