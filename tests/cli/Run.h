#pragma once
// Runs the tagscope program with arguments and extra environment and collects what it wrote.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

struct Outcome {
    int Status = -1;  // exit status; -1 when it did not exit normally (killed, timed out)
    std::string Out;
    std::string Err;
};

// Env entries "NAME=value" are added to (or replace in) the test's own environment. With
// ErrTerminal, standard error is a pseudo-terminal (standard output stays a pipe). Standard
// input is the file Input, else /dev/null.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): arguments, then environment, as exec takes them.
inline Outcome RunTagscope(const std::vector<std::string>& Args,
                           const std::vector<std::string>& Env = {}, const std::string& Cwd = {},
                           int TimeoutSeconds = 30, bool ErrTerminal = false,
                           const std::string& Input = {}) {
    int out[2], err[2];
    if (pipe(out) != 0) return {};
    if (ErrTerminal ? openpty(&err[0], &err[1], nullptr, nullptr, nullptr) != 0 : pipe(err) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        close(err[0]);
        close(err[1]);
        const int null = open(Input.empty() ? "/dev/null" : Input.c_str(), O_RDONLY);
        dup2(null, STDIN_FILENO);
        if (!Cwd.empty() && chdir(Cwd.c_str()) != 0) _exit(127);
        for (const std::string& e : Env) {
            const auto eq = e.find('=');
            setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        std::vector<char*> argv;
        static std::string program = TAGSCOPE_CLI;
        argv.push_back(program.data());
        for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Outcome o;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TimeoutSeconds);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    bool timedOut = false;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        if (poll(fds, 2, int(left)) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[65536];
            // A pseudo-terminal whose other side closed reads as an error (EIO): its end.
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? o.Out : o.Err).append(buffer, std::size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    if (timedOut) kill(pid, SIGKILL);
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    o.Status = !timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}
