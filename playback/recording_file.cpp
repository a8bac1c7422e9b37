/*
 * Finds and reads recordings by name, refusing anything that is not a small regular file. A bare
 * name is tried in each configured folder in order, and the search stops at the first result other
 * than FileNotFound. Each path is stat'ed before it is opened, so a FIFO or device is never
 * opened. It is opened without blocking and checked again with fstat. The whole file is then read
 * into the caller's buffer.
 */
#include "recording_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Reads to end of file rather than trusting st_size. For a 400-byte file the buffer starts at 401,
// reads return 400 then 0, and it is trimmed to 400.
MediaError readOpenedFile(int descriptor, std::vector<unsigned char> &bytes)
{
    struct stat info
    {
    };
    if (::fstat(descriptor, &info) != 0)
        return MediaError::Unreadable;
    // Checked again on what was really opened: the name may have changed hands since the stat.
    if (!S_ISREG(info.st_mode) || info.st_size > LargestRecording)
        return MediaError::Unreadable;

    // Room for what the stat saw and a byte more, to notice a file that grows while it is read.
    const auto largest = static_cast<std::size_t>(LargestRecording);
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t total = 0;
    for (;;) {
        if (total == bytes.size()) {
            // A full buffer holding more than LargestRecording bytes means the file grew past the
            // limit while it was read.
            if (total > largest) // it grew past the limit while we read
                return MediaError::Unreadable;
            // Doubles the buffer but never past LargestRecording + 1, so the growth check above
            // always fires eventually.
            bytes.resize(std::min(2 * total, largest + 1));
        }
        const ssize_t count = ::read(descriptor, bytes.data() + total, bytes.size() - total);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return MediaError::Unreadable;
        if (count == 0)
            break;
        total += static_cast<std::size_t>(count);
    }
    bytes.resize(total);
    return MediaError::None;
}

// Reads one path; FileNotFound only when nothing is there at all.
MediaError readPath(const std::string &path, std::vector<unsigned char> &bytes)
{
    struct stat info
    {
    };
    // ENOTDIR and ENAMETOOLONG also count as absent, so read moves on to the next folder instead
    // of failing.
    if (::stat(path.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG
                   ? MediaError::FileNotFound
                   : MediaError::Unreadable;
    if (!S_ISREG(info.st_mode) || info.st_size > LargestRecording)
        return MediaError::Unreadable;

    // O_NONBLOCK keeps open from waiting if a FIFO took the name's place after the stat.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return errno == ENOENT ? MediaError::FileNotFound : MediaError::Unreadable;
    const MediaError result = readOpenedFile(descriptor, bytes);
    ::close(descriptor);
    return result;
}

std::string programPath()
{
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    // Empty on failure, and the constructor then searches only the current folder.
    return error ? std::string() : path.string();
}

std::string currentFolder()
{
    std::error_code error;
    const auto path = std::filesystem::current_path(error);
    return error ? std::string(".") : path.string();
}

} // namespace

RecordingFile::RecordingFile(std::vector<std::string> folders) : m_folders(std::move(folders))
{
    if (m_folders.empty()) {
        // An empty entry stands for the current folder, resolved only when searchedFolders lists
        // it.
        m_folders.emplace_back();
        if (const std::string program = programPath(); !program.empty()) {
            m_folders.push_back(InstalledFolder(program));
            m_folders.push_back(
                (std::filesystem::path(program).parent_path() / "recordings").string());
        }
    }
}

std::string RecordingFile::InstalledFolder(const std::string &programPath)
{
    const std::filesystem::path program(programPath);
    // For /usr/bin/quarvelo this gives /usr/share/quarvelo/recordings.
    return (program.parent_path().parent_path() / "share" / "quarvelo" / "recordings")
        .lexically_normal()
        .string();
}

MediaError RecordingFile::read(const std::string &name, std::vector<unsigned char> &bytes) const
{
    if (name.empty())
        return MediaError::FileNotFound;
    if (name.find('/') != std::string::npos)
        return readPath(name, bytes);
    for (const std::string &folder : m_folders) {
        const MediaError result = readPath(folder.empty() ? name : folder + "/" + name, bytes);
        // An unreadable or oversized file in an earlier folder hides any later copy.
        if (result != MediaError::FileNotFound)
            return result;
    }
    return MediaError::FileNotFound;
}

std::vector<std::string> RecordingFile::searchedFolders() const
{
    std::vector<std::string> folders;
    for (const std::string &folder : m_folders)
        folders.push_back(folder.empty() ? currentFolder() : folder);
    return folders;
}
