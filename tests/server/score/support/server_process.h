#pragma once
// Runs quindle-score-server as a child process for a test: its stderr (the access log) goes to a file,
// the port is read from its "listening on" line.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace score_test {

inline std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class ServerProcess {
public:
    ServerProcess() = default;
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    /// Starts the server with these arguments (and --port 0 unless a port is given); false, with the log in
    /// `error`, when it exits or does not listen within 20 s.
    bool Start(std::vector<std::string> arguments, const std::string& logPath, std::string& error) {
        logPath_ = logPath;
        bool hasPort = false;
        for (const auto& argument : arguments) hasPort = hasPort || argument == "--port";
        if (!hasPort) {
            arguments.push_back("--port");
            arguments.push_back("0");
        }
        std::vector<std::string> all{QUINDLE_SCORE_SERVER};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& argument : all) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
            error = "cannot start " + all[0];
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string log = ReadFile(logPath);
            const std::size_t at = log.find("listening on ");
            if (at != std::string::npos && log.find('\n', at) != std::string::npos) {
                const std::size_t colon = log.find(':', at + 13);
                port_ = std::stoi(log.substr(colon + 1));
                return true;
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                error = "the server exited with " + std::to_string(exitCode_) + ":\n" + log;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        error = "the server did not start listening:\n" + ReadFile(logPath);
        return false;
    }

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    std::string Log() const { return ReadFile(logPath_); }

    void Signal(int number) {
        if (pid_ > 0) ::kill(pid_, number);
    }

    /// Waits for the process to end; its exit code, or -1 when a signal ended it or it was not running.
    int Wait() {
        if (pid_ <= 0) return exitCode_;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exitCode_;
    }

    /// SIGTERM, then waits: the exit code.
    int Terminate() {
        Signal(SIGTERM);
        return Wait();
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    int exitCode_ = -1;
    std::string logPath_;
};

}  // namespace score_test
