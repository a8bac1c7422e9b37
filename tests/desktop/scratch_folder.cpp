#include "scratch_folder.h"

#include <QTemporaryDir>

#include <fstream>
#include <sstream>

// QTemporaryDir makes it 0700, as a Wayland runtime folder must be, and removes it whole.
ScratchFolder::ScratchFolder() : m_folder(std::make_unique<QTemporaryDir>())
{
    if (m_folder->isValid())
        m_path = m_folder->path().toStdString();
}

ScratchFolder::~ScratchFolder() = default;

std::string ReadText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
