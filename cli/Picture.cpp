#include "cli/Picture.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "cli/Output.h"
#include "files/File.h"
#include "readers/PictureData.h"
#include "readers/ReaderTable.h"
#include "record/Report.h"
#include "record/Unicode.h"

namespace tagscope::cli {
namespace {

int Fail(const std::string& Message, int Status) {
    const std::string line = "tagscope: " + TerminalPath(Message) + '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    return Status;
}

// The pictures of a record, counted in its order up to the one wanted.
struct Search {
    std::size_t Wanted = 0;
    std::size_t Count = 0;
    std::optional<PictureLocator> Found;
};

// Every element of a list in F (at any depth) that holds a "picture" member is a picture of
// Row's object, its place in that list its entry.
void FindPictures(const Field& F, ReaderKey Row, Search& S) {
    for (std::size_t i = 0; i < F.Children.size() && !S.Found; ++i) {
        const Field& child = F.Children[i];
        if (F.Kind == Field::Type::Array && child.Kind == Field::Type::Object)
            for (const Field& member : child.Children)
                if (member.Key == "picture" && member.Kind == Field::Type::Object &&
                    ++S.Count == S.Wanted)
                    S.Found = PictureLocator{Row, i};
        if (child.Kind == Field::Type::Object || child.Kind == Field::Type::Array)
            FindPictures(child, Row, S);
    }
}

// Whether standard output is the very file at Path (appended to, it would change it).
bool OutputIsFile(const std::string& Path) {
    struct stat out {
    }, file{};
    return fstat(STDOUT_FILENO, &out) == 0 && stat(Path.c_str(), &file) == 0 &&
           out.st_dev == file.st_dev && out.st_ino == file.st_ino;
}

}  // namespace

int WritePicture(const std::string& Path, std::size_t Number) {
    if (OutputIsFile(Path)) return Fail("the output of --picture is the file it reads: " + Path, 2);
    std::optional<File> file;
    try {
        file.emplace(Path);
    } catch (const std::exception&) {
        // Its record says why; the inspector's advice for a folder (-r) is none here.
        const Report failed = Inspect(Path, ".", TextView::None);
        return Fail(failed.Kind == "folder" ? "Is a folder: " + Path : failed.Error, 1);
    }
    // The record, read from the same open file as the picture will be, numbers its pictures.
    Report report = Inspect(Path, *file, ".", TextView::None);
    const bool read = report.Read;
    const std::string error = report.Error;
    // An Ogg stream's comment lies over its pages, which the Ogg reader reads it from.
    const bool ogg = report.Kind == "ogg";
    const Field record = RecordTree(std::move(report));
    Search search;
    search.Wanted = Number;
    for (const Field& object : record.Children)
        for (const ReaderKind& row : ReaderKinds)
            if (object.Kind == Field::Type::Object && object.Key == row.Key)
                FindPictures(object,
                             ogg && row.Id == ReaderKey::vorbis_comment ? ReaderKey::ogg : row.Id,
                             search);
    if (!search.Found) {
        if (!read && search.Count == 0) return Fail(error, 1);
        if (search.Count == 0) return Fail("The file holds no picture: " + Path, 1);
        return Fail("The file holds no picture " + std::to_string(Number) + " (it holds " +
                        std::to_string(search.Count) + "): " + Path,
                    1);
    }
    const PictureSink out = [](const std::uint8_t* Bytes, std::size_t Count) {
        return std::fwrite(Bytes, 1, Count, stdout) == Count;
    };
    std::string failed = ReadPictureData(*file, *search.Found, out);
    if (failed == OutputFailedError) {
        OutputFailed();
        return 1;
    }
    if (!failed.empty()) {
        if (failed.back() == '.') failed.pop_back();
        return Fail(failed + ": " + Path, 1);
    }
    return OutputFailed() ? 1 : 0;
}

}  // namespace tagscope::cli
