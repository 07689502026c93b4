#pragma once
// Each row of the readers' table as a fuzz target runs it: how an input becomes the files the
// reader is given, and which answer check applies. The fuzz targets, the replay of earlier
// findings and the fault tests all go through here, so they give every reader its input in
// the same way. What a row brings is its checks::Row (testkit/Row.h, testkit/rows/KEY.h).
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

#include "readers/ReaderTable.h"
#include "testkit/AllRows.h"  // generated: testkit/rows/KEY.h of every row
#include "testkit/Builders.h"

namespace checks {

template <class Reader>
struct Target;

#define TAGSCOPE_CHECK_TARGET(K, N, C, ...)                                                        \
    template <>                                                                                    \
    struct Target<C> {                                                                             \
        static constexpr std::string_view Key = #K;                                                \
        using Kit = Row<tagscope::ReaderKey::K>;                                                   \
        static std::string Run(const std::string& Path, const Input& In, C& Used) {                \
            return Kit::Check(Path, In, Used);                                                     \
        }                                                                                          \
    };
TAGSCOPE_READERS(TAGSCOPE_CHECK_TARGET)
#undef TAGSCOPE_CHECK_TARGET

// Calls Visit(std::type_identity<Class>{}, Row) for every row of the table, in its order.
template <class Visitor>
void ForEachReader(Visitor&& Visit) {
    std::size_t row = 0;
#define TAGSCOPE_VISIT(Key, Name, Class, ...)                                                      \
    Visit(std::type_identity<Class>{}, tagscope::ReaderKinds[row++]);
    TAGSCOPE_READERS(TAGSCOPE_VISIT)
#undef TAGSCOPE_VISIT
}

// Writes the files that In stands for into Folder and returns the path to give the reader,
// or "" when a file could not be written. The file is named "input" with the row's first
// extension; what else the reader reads, its row prepares.
template <class Reader>
std::string WriteInput(const std::filesystem::path& Folder, const Input& In) {
    using Kit = typename Target<Reader>::Kit;
    if constexpr (requires { Kit::Prepare(Folder, In); })
        if (!Kit::Prepare(Folder, In)) return {};
    std::string name = "input";
    for (const tagscope::ReaderKind& kind : tagscope::ReaderKinds)
        if (kind.Key == Target<Reader>::Key) name += kind.Extensions[0];
    const std::string path = (Folder / name).string();
    return In.WriteTo(path) ? path : std::string();
}

// A file the reader finds something in.
template <class Reader>
Bytes GoodFile() {
    return Target<Reader>::Kit::GoodFile();
}

}  // namespace checks
