/*
 * Launches the program through a shell that sends its standard error to a file in a scratch
 * folder, which is also its home and working folder. It also supplies the polling, environment and
 * exit-status helpers the session tests share. waitForError joins the two: on each poll it rereads
 * the whole error file until the text shows up or the process ends.
 */
#include "program_run.h"

#include <filesystem>
#include <sys/wait.h>
#include <thread>

// The condition is checked before the deadline, so one that already holds succeeds even with no
// time left. The loop sleeps 5 ms between checks.
bool WaitUntil(const std::function<bool()> &condition)
{
    const auto deadline = ChildProcess::Clock::now() + Patience;
    for (;;) {
        if (condition())
            return true;
        if (ChildProcess::Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

ChildProcess::Environment NoSession()
{
    return {{"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""},
            {"WAYLAND_SOCKET", ""},
            {"QT_QPA_PLATFORM", ""},
            {"XDG_SESSION_TYPE", ""}};
}

ChildProcess::Environment With(ChildProcess::Environment environment,
                               const ChildProcess::Environment &more)
{
    // Appends rather than replaces, so a key given in both lists appears twice; which entry takes
    // effect is up to ChildProcess::start.
    environment.insert(environment.end(), more.begin(), more.end());
    return environment;
}

std::string UnusedDisplay()
{
    // Takes the first number from 4700 up with neither a socket nor a lock file. For example, it
    // returns :4700 when /tmp/.X11-unix/X4700 and /tmp/.X4700-lock are both absent. The loop has
    // no upper bound.
    for (int number = 4700;; ++number) {
        const std::string n = std::to_string(number);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + n)
            && !std::filesystem::exists("/tmp/.X" + n + "-lock"))
            return ":" + n;
    }
}

bool EndedWithCode(int status, int code)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

std::string Ending(int status)
{
    if (WIFEXITED(status))
        return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    // Any status that is neither an exit nor a signal is shown as its raw number.
    return "status " + std::to_string(status);
}

ProgramRun::ProgramRun(ChildProcess::Environment environment)
{
    environment.emplace_back("HOME", m_folder.path());
    // The shell execs the program given as $0 with standard error pointed at the file given as $1.
    // The program thus replaces the shell, and errors() reads exactly what it wrote.
    m_process = ChildProcess::start(
        {"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", QUARVELO_PROGRAM, m_folder.file("stderr")},
        m_folder.path(), environment);
}

std::string ProgramRun::errors() const
{
    return ReadText(m_folder.file("stderr"));
}

bool ProgramRun::waitForError(const std::string &text)
{
    auto shown = [&] {
        return errors().find(text) != std::string::npos;
    };
    // shown() is checked again after the wait. A program that ended without writing the text
    // yields false, while one that wrote it and then ended still yields true.
    return WaitUntil([&] { return shown() || m_process->status(); }) && shown();
}
