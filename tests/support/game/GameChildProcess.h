// A run of the game program as a child process of the test, for the suites that run the real
// program: it starts with its arguments, its own data folder as XDG_DATA_HOME, GLOAMRUN_UNATTENDED
// set, GLOAMRUN_DEBUG and GLOAMRUN_CONSOLE unset and any further environment pairs, with its
// standard error and output written to one file. The exit status is polled; a run still going
// when the helper goes is killed.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

class GameChildProcess {
public:
    GameChildProcess() = default;
    ~GameChildProcess() {
        if (pid > 0 && !exitStatus) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    GameChildProcess(const GameChildProcess&) = delete;
    GameChildProcess& operator=(const GameChildProcess&) = delete;

    // Forks and runs the program; a child that cannot open the output file exits with 126, one
    // whose program cannot be run with 127.
    void start(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& dataFolder, const std::string& outputPath,
               const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        pid = fork();
        if (pid != 0) return;
        setenv("XDG_DATA_HOME", dataFolder.c_str(), 1);
        setenv("GLOAMRUN_UNATTENDED", "1", 1);
        unsetenv("GLOAMRUN_DEBUG");
        unsetenv("GLOAMRUN_CONSOLE");
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        if (freopen(outputPath.c_str(), "w", stderr) == nullptr ||
            freopen(outputPath.c_str(), "a", stdout) == nullptr)
            _exit(126);
        std::vector<std::string> storage = {program};
        storage.insert(storage.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : storage)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }

    // The exit status once the process ended within the time (128 plus the signal's number when
    // a signal ended it), else nothing. The process is looked at once at the start, then every
    // 50 ms until the time is over, so wait(0) only asks whether it has ended.
    std::optional<int> wait(int seconds) {
        for (int step = 0; step <= seconds * 20 && !exitStatus && pid > 0; ++step) {
            int raw = 0;
            if (waitpid(pid, &raw, WNOHANG) == pid) {
                exitStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                break;
            }
            if (step < seconds * 20) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return exitStatus;
    }

    // The child's process id, -1 before the start or when the fork failed.
    pid_t id() const { return pid; }

private:
    pid_t pid = -1;
    std::optional<int> exitStatus;
};
