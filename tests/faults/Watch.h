#pragma once
// What shows that nothing was written: a record of a folder's files (contents, sizes, times,
// inodes) to compare before and after, and the kernel's own report of every file opened for
// writing, created, changed or removed in it.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

// One line per entry of the folder and its subfolders, and one for the folder itself.
inline std::map<std::string, std::string> RecordFolder(const std::filesystem::path& folder) {
    std::map<std::string, std::string> record;
    const auto describe = [](const std::filesystem::path& p) {
        struct stat st {};
        lstat(p.c_str(), &st);
        std::ostringstream o;
        o << std::oct << st.st_mode << std::dec << " ino " << st.st_ino << " links " << st.st_nlink
          << " size " << st.st_size << " mtime " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec
          << " ctime " << st.st_ctim.tv_sec << "." << st.st_ctim.tv_nsec;
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(p, std::ios::binary);
            o << " content "
              << std::hash<std::string>{}(std::string(std::istreambuf_iterator<char>(in), {}));
        }
        return o.str();
    };
    record["."] = describe(folder);
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        record[std::filesystem::relative(e.path(), folder).string()] = describe(e.path());
    return record;
}

// Watches one folder (not its subfolders) through inotify.
class FolderWatch {
public:
    static constexpr std::uint32_t Writes = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE |
                                            IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                            IN_DELETE_SELF | IN_MOVE_SELF;
    explicit FolderWatch(const std::filesystem::path& folder) {
        FHandle = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (FHandle >= 0)
            inotify_add_watch(FHandle, folder.c_str(), Writes | IN_OPEN | IN_CLOSE_NOWRITE);
    }
    ~FolderWatch() {
        if (FHandle >= 0) close(FHandle);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    bool Works() const { return FHandle >= 0; }

    // The events since the last call, as "NAME: EVENT" lines; reads (opening and closing
    // without writing) are counted in Reads instead.
    std::vector<std::string> Take(int* Reads = nullptr) {
        std::vector<std::string> out;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = read(FHandle, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                const std::string name = e->len ? std::string(e->name) : std::string(".");
                if (e->mask & Writes)
                    out.push_back(name + ": " + Names(e->mask & Writes));
                else if (Reads && (e->mask & IN_CLOSE_NOWRITE))
                    ++*Reads;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        return out;
    }

private:
    static std::string Names(std::uint32_t m) {
        std::string s;
        const std::pair<std::uint32_t, const char*> names[] = {
            {IN_MODIFY, "modified"},
            {IN_ATTRIB, "attributes changed"},
            {IN_CLOSE_WRITE, "closed after opening for writing"},
            {IN_CREATE, "created"},
            {IN_DELETE, "deleted"},
            {IN_MOVED_FROM, "moved away"},
            {IN_MOVED_TO, "moved in"},
            {IN_DELETE_SELF, "folder deleted"},
            {IN_MOVE_SELF, "folder moved"}};
        for (const auto& [bit, name] : names)
            if (m & bit) s += std::string(s.empty() ? "" : ", ") + name;
        return s;
    }
    int FHandle = -1;
};
