#pragma once
// Holds each read of one file (by its inode, whatever its path becomes) until a thread of the
// test has let it pass, so that a test can act between two reads of a load: fanotify's
// permission events, which need CAP_SYS_ADMIN; Works() is false where they are not to be had.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

class ReadGate {
public:
    // Before letting read number N (from 1) of Path's file pass, calls Act(N).
    ReadGate(const std::string& Path, std::function<void(int)> Act) : FAct(std::move(Act)) {
        FHandle = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY);
        if (FHandle < 0) return;
        if (fanotify_mark(FHandle, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, Path.c_str()) != 0) {
            close(FHandle);
            FHandle = -1;
            return;
        }
        FThread = std::thread([this] { Serve(); });
    }
    ~ReadGate() {
        FStop = true;
        if (FThread.joinable()) FThread.join();
        if (FHandle >= 0) close(FHandle);  // lets any read still held pass
    }
    ReadGate(const ReadGate&) = delete;
    ReadGate& operator=(const ReadGate&) = delete;
    bool Works() const { return FHandle >= 0; }
    int Reads() const { return FReads; }

private:
    void Serve() {
        alignas(fanotify_event_metadata) char buffer[4096];
        while (!FStop) {
            pollfd p{FHandle, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            const ssize_t n = read(FHandle, buffer, sizeof buffer);
            if (n <= 0) continue;
            auto* e = reinterpret_cast<fanotify_event_metadata*>(buffer);
            for (ssize_t left = n; FAN_EVENT_OK(e, left); e = FAN_EVENT_NEXT(e, left)) {
                if (e->mask & FAN_ACCESS_PERM) {
                    FAct(++FReads);
                    const fanotify_response allow{e->fd, FAN_ALLOW};
                    [[maybe_unused]] const ssize_t w = write(FHandle, &allow, sizeof allow);
                }
                if (e->fd >= 0) close(e->fd);
            }
        }
    }

    int FHandle = -1;
    std::function<void(int)> FAct;
    std::atomic<bool> FStop{false};
    std::atomic<int> FReads{0};
    std::thread FThread;
};
