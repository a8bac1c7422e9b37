/*
 * Starts a program with fork and execvp, optionally sending its standard output to a pipe or to
 * /dev/null, and tracks it by pid. status() reaps it without blocking and caches the wait status.
 * waitFor polls status(), and the destructor consults it before killing and reaping a process that
 * is still running.
 */
#include "child_process.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string> &command,
                                                  const std::string &workingDirectory,
                                                  const Environment &environment, Output output)
{
    // O_CLOEXEC keeps both pipe ends out of the executed program; only the copy made onto standard
    // output survives the exec.
    int pipeEnds[2] = {-1, -1};
    if (output == Output::Pipe && pipe2(pipeEnds, O_CLOEXEC) != 0)
        return nullptr;
    // Built before the fork, so the child only has to call system functions.
    std::vector<char *> arguments;
    for (const std::string &argument : command)
        arguments.push_back(const_cast<char *>(argument.c_str()));
    arguments.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        if (output == Output::Pipe)
            dup2(pipeEnds[1], STDOUT_FILENO);
        if (output == Output::Discard) {
            const int nothing = open("/dev/null", O_WRONLY);
            dup2(nothing, STDOUT_FILENO);
        }
        for (const auto &[name, value] : environment) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        // Exit statuses 126 and 127 tell a failed chdir apart from a failed exec.
        if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0)
            _exit(126);
        execvp(arguments[0], arguments.data());
        std::perror(arguments[0]);
        _exit(127);
    }
    // Closing the parent's write end lets reads see end of file once the child's output closes.
    if (output == Output::Pipe)
        close(pipeEnds[1]);
    return std::make_unique<ChildProcess>(pid, pipeEnds[0]);
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0 && !status()) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_output >= 0)
        close(m_output);
}

std::optional<int> ChildProcess::status()
{
    // Cached once reaped, since a reaped pid cannot be waited for again; a pid of -1 is never
    // passed to waitpid.
    if (!m_status && m_pid > 0) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid)
            m_status = status;
    }
    return m_status;
}

std::optional<int> ChildProcess::waitFor(Clock::duration limit)
{
    const auto deadline = Clock::now() + limit;
    while (!status() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return m_status;
}
