#pragma once

// Runs a program for a test with its output in pipes, and makes sure it is
// gone when the test ends.

#include "platform/posix/FileDescriptor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& arguments) {
        int out[2];
        int err[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        stdout_.Reset(out[0]);
        FileDescriptor outWrite(out[1]);
        if (::pipe2(err, O_CLOEXEC) != 0)
            return;
        stderr_.Reset(err[0]);
        FileDescriptor errWrite(err[1]);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outWrite.Get(), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errWrite.Get(), STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~ChildProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }

    // The next line of standard output, without its newline; none when the
    // output ends or nothing comes within `timeout`.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const std::size_t newline = out_.find('\n'); newline != std::string::npos) {
                std::string line = out_.substr(0, newline);
                out_.erase(0, newline + 1);
                return line;
            }
            if (!ReadSome(stdout_, out_, deadline))
                return std::nullopt;
        }
    }

    void Signal(int signal) const { ::kill(pid_, signal); }

    // Waits for the program to end, collecting its remaining output, and
    // returns its exit status; none if it neither exits nor is killed by a
    // signal within `timeout`.
    std::optional<int> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // Both pipes reach their end when the program exits.
        while (ReadSome(stdout_, out_, deadline)) {
        }
        while (ReadSome(stderr_, err_, deadline)) {
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_)
            return std::nullopt;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Output not yet taken by ReadLine().
    const std::string& Output() const { return out_; }
    const std::string& Errors() const { return err_; }

private:
    // Appends what the pipe has; false at its end or at the deadline.
    static bool ReadSome(const FileDescriptor& pipe, std::string& into, std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd watched{pipe.Get(), POLLIN, 0};
        if (::poll(&watched, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[4096];
        const ssize_t length = ::read(pipe.Get(), buffer, sizeof buffer);
        if (length <= 0)
            return false;
        into.append(buffer, static_cast<std::size_t>(length));
        return true;
    }

    pid_t pid_ = -1;
    FileDescriptor stdout_;
    FileDescriptor stderr_;
    std::string out_;
    std::string err_;
};
