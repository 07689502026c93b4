#pragma once
// Each row of the readers' table as a fuzz target runs it: how an input becomes the files the
// reader is given, and which answer check applies. The fuzz targets, the replay of earlier
// findings and the fault tests all go through here, so they give every reader its input in
// the same way.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "readers/ReaderTable.h"
#include "testkit/AllChecks.h"  // generated: every reader's checks
#include "testkit/Builders.h"

namespace checks {

template <class Reader>
struct Target;

#define TAGSCOPE_CHECK_TARGET(K, N, C, CheckOf, ...)                                               \
    template <>                                                                                    \
    struct Target<C> {                                                                             \
        static constexpr std::string_view Key = #K;                                                \
        static std::string Run(const std::string& Path, const Input& In, C& Used) {                \
            return CheckOf(Path, In, Used);                                                        \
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
// extension. The track reader also gets a disc database: what follows the 44-byte header
// becomes Folder/cdplayer.ini, and WINDIR names Folder.
template <class Reader>
std::string WriteInput(const std::filesystem::path& Folder, const Input& In) {
    if constexpr (std::is_same_v<Reader, TCDAtrack>) {
        const std::filesystem::path database = Folder / "cdplayer.ini";
        if (In.size() > 44) {
            if (!In.WriteTo(database.string(), 44)) return {};
        } else {
            std::error_code ec;
            std::filesystem::remove(database, ec);
        }
        setenv("WINDIR", Folder.c_str(), 1);
    }
    std::string name = "input";
    for (const tagscope::ReaderKind& kind : tagscope::ReaderKinds)
        if (kind.Key == Target<Reader>::Key) name += kind.Extensions[0];
    const std::string path = (Folder / name).string();
    return In.WriteTo(path) ? path : std::string();
}

// A file the reader finds something in: a track for the track reader, else a stream with
// every tag.
template <class Reader>
Bytes GoodFile() {
    if constexpr (std::is_same_v<Reader, TCDAtrack>)
        return build::Track();
    else
        return build::TaggedStream();
}

}  // namespace checks
