// Finds a recording by name and reads it, without ever blocking on what the name leads to.
// A bare name is looked for in the current folder first, then in the installed recordings
// folder found from the program's own location (<prefix>/share/quarvelo/recordings beside
// <prefix>/bin), then in a recordings folder beside the program (the build tree's), so the
// program finds its recordings wherever it is started from and never changes its working folder.
#pragma once

#include "media_error.h"

#include <string>
#include <vector>

// A scale recording is a few hundred bytes; anything larger than this is no recording of
// ours, and reading it whole would stall the window.
inline constexpr long LargestRecording = 1 << 20;

class RecordingFile
{
public:
    // The folders a bare name is looked for in, in order; an empty entry is the current
    // folder. Empty list: the current folder, the installed folder, the one beside the program.
    explicit RecordingFile(std::vector<std::string> folders = {});

    // Reads the named recording whole. A name with a slash in it is taken as a path as it
    // stands. Folders, FIFOs, devices, files that cannot be read and anything larger than
    // LargestRecording are refused before a byte is read.
    MediaError read(const std::string &name, std::vector<unsigned char> &bytes) const;

    // The folders searched, as the user can find them: absolute, the current one resolved.
    std::vector<std::string> searchedFolders() const;

    // Where the installed recordings lie for a program at this path.
    static std::string InstalledFolder(const std::string &programPath);

private:
    std::vector<std::string> m_folders;
};
