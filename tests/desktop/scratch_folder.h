// A private folder for one test (a runtime folder, a home, captured output), removed with all
// it holds when the test is done with it.
#pragma once

#include <memory>
#include <string>

class QTemporaryDir;

class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    // Empty when the folder could not be made.
    const std::string &path() const { return m_path; }
    std::string file(const std::string &name) const { return m_path + "/" + name; }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::string m_path;
};

// The whole text of a file; empty when it cannot be read.
std::string ReadText(const std::string &path);
