#pragma once
// A folder of one's own for files made from bytes, removed with everything in it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "testkit/Bytes.h"

// A private folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tagscope-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        FPath = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return FPath; }
    std::string file(const std::string& Name) const { return (FPath / Name).string(); }
    // Writes a file in this folder and returns its full path.
    std::string write(const std::string& Name, const Bytes& Content) const {
        std::string p = file(Name);
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(Content.data()), std::streamsize(Content.size()));
        return p;
    }

private:
    std::filesystem::path FPath;
};
