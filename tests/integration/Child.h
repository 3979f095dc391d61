#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tavtest {

// What a shell command wrote to its standard output, and its exit status (-1 when it did not end
// on its own).
struct CommandResult {
    int status = -1;
    std::string out;
};
inline CommandResult RunCommand(const std::string& command) {
    CommandResult r;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Runs body in `count` child processes at once, each given its number, and gives each one's exit
// status (128 + the signal that ended it) and what it wrote to standard error.
inline std::vector<std::pair<int, std::string>> InChildren(int count, const std::function<int(int)>& body) {
    std::vector<std::pair<pid_t, int>> children;  // the child and its standard error's reading end
    for (int i = 0; i < count; ++i) {
        int pipefd[2];
        if (pipe(pipefd) != 0) throw std::runtime_error("pipe");
        const pid_t pid = fork();
        if (pid == 0) {
            close(pipefd[0]);
            for (const auto& c : children) close(c.second);
            dup2(pipefd[1], STDERR_FILENO);
            _exit(body(i));
        }
        close(pipefd[1]);
        if (pid < 0) {
            close(pipefd[0]);
            throw std::runtime_error("fork");
        }
        children.emplace_back(pid, pipefd[0]);
    }
    std::vector<std::pair<int, std::string>> results;
    for (const auto& [pid, fd] : children) {
        std::string err;
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) err.append(buf, static_cast<std::size_t>(n));
        close(fd);
        int status = 0;
        waitpid(pid, &status, 0);
        results.emplace_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), std::move(err));
    }
    return results;
}

// Runs body in a child process and gives its exit status and what it wrote to standard error.
inline std::pair<int, std::string> InChild(const std::function<int()>& body) {
    return InChildren(1, [&body](int) { return body(); }).front();
}

}  // namespace tavtest
