/*
 * Keeps a scratch folder holding a copy of every key's recording in each scale form, and makes it
 * the current folder while the object lives. Tests damage single names through remove and write,
 * and restoreAll copies the generated originals back. The destructor returns to the earlier folder
 * and deletes the scratch.
 */
#include "scratch_recordings.h"

#include "minor_keys.h"
#include "recording_names.h"
#include "scale_form.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> AllNames()
{
    std::vector<std::string> names;
    for (std::int32_t keyIndex = LowestKeyIndex; keyIndex <= HighestKeyIndex; ++keyIndex) {
        for (ScaleForm form : ScaleForms)
            names.push_back(*RecordingName(keyIndex, form));
    }
    return names;
}

} // namespace

ScratchRecordings::ScratchRecordings()
    : m_folder(m_scratch.path().toStdString()), m_previous(fs::current_path())
{
    // Throwing here fails the test at construction instead of later writing into an unknown
    // folder.
    if (!m_scratch.isValid())
        throw std::runtime_error("no scratch folder");
    restoreAll();
    fs::current_path(m_folder);
}

ScratchRecordings::~ScratchRecordings()
{
    // The error_code overloads keep the destructor from throwing.
    std::error_code ignored;
    fs::current_path(m_previous, ignored);
    fs::remove_all(m_folder, ignored);
}

std::vector<char> ScratchRecordings::original(const std::string &name)
{
    std::ifstream in(fs::path(QUARVELO_RECORDINGS_DIR) / name, std::ios::binary);
    if (!in)
        throw std::runtime_error("no generated recording " + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ScratchRecordings::restoreAll()
{
    for (const std::string &name : AllNames())
        write(name, original(name));
}

void ScratchRecordings::removeAll()
{
    for (const std::string &name : AllNames())
        remove(name);
}

void ScratchRecordings::remove(const std::string &name)
{
    // remove_all also clears a folder put in the name's place, and a name that is already gone is
    // not an error.
    fs::remove_all(path(name));
}

void ScratchRecordings::write(const std::string &name, const std::vector<char> &bytes)
{
    // Removing first replaces a link, FIFO or folder with a plain file, instead of writing through
    // it into /dev/zero or a pipe.
    remove(name);
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path(name).string());
}
