#pragma once
// Shared by the fuzz targets: each input is written to a file in a private temporary folder
// (testkit/Targets.h), a reader loads that file, and any answer that the bytes do not allow
// aborts the run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testkit/Targets.h"

namespace harness {

inline std::filesystem::path& Folder() {
    static std::filesystem::path folder;
    return folder;
}

// A folder of our own for the whole run, removed when the process ends normally; in memory
// when the system has a memory file system, since every input is written once and read often.
inline void MakeFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string where = base && *base ? base : "/tmp";
    if (::access("/dev/shm", W_OK | X_OK) == 0) where = "/dev/shm";
    std::string tmpl = where + "/tagscope-fuzz-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    Folder() = tmpl;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(Folder(), ec);
    });
}

// The input file's size and times, which no reader may change.
inline std::string Stamp(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ctim.tv_sec) + "." +
           std::to_string(st.st_ctim.tv_nsec);
}
inline std::string Unchanged(const std::string& path, const std::string& before) {
    return Stamp(path) == before ? std::string() : "the input file was changed\n";
}

inline void Fail(const std::string& report) {
    if (report.empty()) return;
    std::fprintf(stderr, "==== reader answer not allowed by the input ====\n%s", report.c_str());
    std::abort();
}

}  // namespace harness
