// A PulseAudio server of the test's own, in user mode: one null sink (what a desktop's sound
// card would be) and a socket in the test's folder, so that runs in parallel never meet and no
// desktop sound is touched. The test can kill it, freeze it, thaw it and start it again.
#pragma once

#include "child_process.h"

#include <filesystem>
#include <memory>
#include <string>

class PulseServer
{
public:
    static constexpr const char *Sink = "quarvelo_test";

    // Starts the server in the folder (which must exist) and waits until it answers.
    explicit PulseServer(std::filesystem::path folder);
    ~PulseServer();
    PulseServer(const PulseServer &) = delete;
    PulseServer &operator=(const PulseServer &) = delete;

    bool isRunning() const { return m_answers; }
    // The variables a client needs to reach this server and no other.
    ChildProcess::Environment clientEnvironment() const;
    std::string address() const;

    void kill(); // SIGKILL: the server dies, as when it crashes
    void freeze(); // SIGSTOP: the server hangs, holding its clients' sockets
    void thaw();
    // Starts a new server on the same socket after a kill; true once it answers.
    bool restart();

private:
    bool start();
    bool answers() const;

    std::filesystem::path m_folder;
    std::unique_ptr<ChildProcess> m_process;
    bool m_answers = false;
};
