// The real program run by a session test: started with the session's variables as given, in a
// scratch folder that is also its home, its standard error kept for the test to read; and the
// small things the session tests share.
#pragma once

#include "child_process.h"
#include "scratch_folder.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// The window's caption, as the program sets it.
inline constexpr char Caption[] = "Quarvelo - Versão 1.0";
// Bound for things that should take a moment; reaching it means the run failed.
constexpr auto Patience = std::chrono::seconds(30);

// Polls until the condition holds (true) or the patience runs out (false).
bool WaitUntil(const std::function<bool()> &condition);

// Every variable by which Qt or the program could find a display, unset.
ChildProcess::Environment NoSession();
ChildProcess::Environment With(ChildProcess::Environment environment,
                               const ChildProcess::Environment &more);
// An X display name that no server holds, nor its lock.
std::string UnusedDisplay();
// True when the process ended by itself with this exit code, not by a signal.
bool EndedWithCode(int status, int code);
// How a process ended, for a failure message: "exit code 1", "signal 6".
std::string Ending(int status);

class ProgramRun
{
public:
    // An empty value in the environment unsets that variable.
    explicit ProgramRun(ChildProcess::Environment environment);

    ChildProcess &process() { return *m_process; }
    std::string errors() const;
    // Waits for the text to appear on standard error; false when the program ended first or
    // the patience ran out.
    bool waitForError(const std::string &text);

private:
    ScratchFolder m_folder;
    std::unique_ptr<ChildProcess> m_process;
};
