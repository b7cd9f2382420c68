#pragma once
// Starts one of the game's executables as a child, waits for signs of where it is, sends it a
// signal and reads how it ended: the tools of the tests that stop a run from outside.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_support {

// A child with its standard output and error in files; killed if a test leaves it running.
class ChildProcess {
public:
    // Runs `argv` with `env` added to this process's environment; both streams go to `output`.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::filesystem::path& output) {
        std::vector<std::string> vars(env);
        for (char** e = environ; *e; ++e) vars.emplace_back(*e);
        std::vector<char*> args, envp;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& v : vars) envp.push_back(const_cast<char*>(v.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        if (posix_spawn(&pid_, args[0], &files, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&files);
    }
    ~ChildProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    bool Running() {
        if (exited_) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) Reap(status);
        return !exited_;
    }
    // True once the child has a handler of its own for `signal` (its /proc status says so).
    bool Catches(int signal) const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("SigCgt:", 0) == 0)
                return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
        return false;
    }
    void Signal(int signal) const { ::kill(pid_, signal); }
    // The exit code, or -1 when a signal ended the child or it outlived `timeout` (then killed).
    int Wait(std::chrono::milliseconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (Running() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!exited_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            Reap(status);
            return -1;
        }
        return code_;
    }

private:
    void Reap(int status) {
        exited_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t pid_ = -1;
    bool exited_ = false;
    int code_ = -1;
};

// Polls `ready` every few milliseconds; false when `timeout` passes first or `alive` turns false.
inline bool WaitFor(const std::function<bool()>& ready, const std::function<bool()>& alive,
                    std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (ready()) return true;
        if (!alive()) return ready();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An X server of the test's own (Xvfb), for the window: started in `dir`, stopped with the test.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::filesystem::path& dir)
        : log_(dir / "display"),
          server_({"/usr/bin/env", "Xvfb", "-displayfd", "1", "-screen", "0", "1280x1920x24",
                   "-nolisten", "tcp"},
                  {}, log_) {}
    ~VirtualDisplay() {
        if (!server_.Started()) return;
        server_.Signal(SIGTERM);
        server_.Wait(std::chrono::seconds(10));
    }
    // Waits until the server takes connections; false if it ended or never said its number.
    bool Ready() {
        if (!server_.Started()) return false;
        // The server writes its display's number on a line of its own once it takes
        // connections; its complaints share the file.
        auto shown = [&] {
            std::istringstream in(ReadText(log_));
            for (std::string line; std::getline(in, line) && !in.eof();)
                if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                    number_ = line;
            return !number_.empty();
        };
        return WaitFor(
            shown, [&] { return server_.Running(); }, std::chrono::seconds(20));
    }
    // `DISPLAY=:N`, for the window's environment.
    std::string Variable() const { return "DISPLAY=:" + number_; }
    std::string Log() const { return ReadText(log_); }

private:
    std::filesystem::path log_;
    ChildProcess server_;
    std::string number_;
};

}  // namespace testing_support
