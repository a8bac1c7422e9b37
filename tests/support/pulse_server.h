// A sound server of the test's own that speaks PulseAudio's protocol: PulseAudio itself in
// user mode, or PipeWire with its PulseAudio server (what Debian 12's GNOME runs), each with one
// null sink (what a desktop's sound card would be) and a socket in the test's folder, so that
// runs in parallel never meet and no desktop sound is touched. The test can kill it, freeze
// it, thaw it and start it again.
#pragma once

#include "child_process.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class PulseServer
{
public:
    static constexpr const char *Sink = "quarvelo_test";
    enum class Kind { PulseAudio, PipeWire };

    // Starts the server in the folder and waits until it answers.
    explicit PulseServer(std::filesystem::path folder, Kind kind = Kind::PulseAudio);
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
    bool pactl(const std::vector<std::string> &arguments) const;
    void signal(int number);

    std::filesystem::path m_folder;
    Kind m_kind;
    std::unique_ptr<ChildProcess> m_process;
    bool m_answers = false;
};
