#pragma once
// How often a file is opened while a test's action runs, as the kernel reports it through
// inotify: what shows that a load opens its file once, or never.
#include <string>

#include <sys/inotify.h>
#include <unistd.h>

// The opens of Path (whatever name they use) while Action runs; -1 when it cannot be watched.
template <class Action>
int OpensOf(const std::string& Path, Action&& Act) {
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0) return -1;
    // Closes between the opens keep the kernel from merging them into one event.
    if (inotify_add_watch(watch, Path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE) < 0) {
        close(watch);
        return -1;
    }
    Act();
    int opens = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
        for (char* p = events; p < events + n;
             p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
            opens += (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) != 0;
    close(watch);
    return opens;
}
