// Where a recording is found: the current folder first, then the installed recordings folder
// found from the program's own place; a path is taken as it stands; the folders searched are
// told as the user can find them.
#include "recording_file.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace {

namespace fs = std::filesystem;

class RecordingFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device random;
        // The random suffix keeps parallel or leftover runs from sharing a root.
        root = fs::temp_directory_path() / ("quarvelo-lookup-" + std::to_string(random()));
        fs::create_directories(root / "first");
        fs::create_directories(root / "second");
    }
    void TearDown() override
    {
        // The error_code overload lets cleanup go on without throwing, even if the root is already
        // gone.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    void write(const fs::path &path, const std::string &text) const
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    // Each call overwrites error with this read's outcome, so a check of error sees only the
    // latest read.
    static std::string read(const RecordingFile &file, const std::string &name, MediaError &error)
    {
        std::vector<unsigned char> bytes;
        error = file.read(name, bytes);
        return {bytes.begin(), bytes.end()};
    }

    fs::path root;
};

TEST_F(RecordingFileTest, LooksInTheFoldersInTurn)
{
    write(root / "first" / "La Prim.MID", "first");
    // Pasta.MID is a folder here while "second" has a real file, so the search must stop at the
    // first folder with Unreadable rather than fall through.
    fs::create_directory(root / "first" / "Pasta.MID");
    write(root / "second" / "La Prim.MID", "second");
    write(root / "second" / "La Harm.MID", "second");
    write(root / "second" / "Pasta.MID", "second");
    const RecordingFile file({(root / "first").string(), (root / "second").string()});

    MediaError error = MediaError::None;
    EXPECT_EQ(read(file, "La Prim.MID", error), "first") << "the first folder wins";
    EXPECT_EQ(read(file, "La Harm.MID", error), "second") << "then the next is searched";
    EXPECT_EQ(error, MediaError::None);
    read(file, "La Mel.MID", error);
    EXPECT_EQ(error, MediaError::FileNotFound);
    read(file, "Pasta.MID", error);
    EXPECT_EQ(error, MediaError::Unreadable) << "something unreadable stops the search";
}

TEST_F(RecordingFileTest, TakesAPathAsItStands)
{
    write(root / "second" / "Do Mel.MID", "path");
    const RecordingFile file({(root / "first").string()});
    MediaError error = MediaError::None;
    EXPECT_EQ(read(file, (root / "second" / "Do Mel.MID").string(), error), "path");
    // The file searches only "first", and "first/second/Do Mel.MID" does not exist.
    read(file, "second/Do Mel.MID", error);
    EXPECT_EQ(error, MediaError::FileNotFound) << "a relative path is not searched for";
}

TEST_F(RecordingFileTest, TheCurrentFolderComesFirstByDefault)
{
    const RecordingFile file;
    const std::vector<std::string> folders = file.searchedFolders();
    // With no folders given, three are searched in turn: the current folder, the installed share
    // folder, and "recordings" beside the running program.
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0], fs::current_path().string());
    EXPECT_TRUE(folders[1].ends_with("/share/quarvelo/recordings")) << folders[1];
    EXPECT_EQ(folders[2],
              (fs::read_symlink("/proc/self/exe").parent_path() / "recordings").string())
        << "the build tree keeps them beside the program";

    // The current folder is put back right after the read, before TearDown removes root.
    const fs::path before = fs::current_path();
    write(root / "first" / "Si Prim.MID", "here");
    // The file was built before this change, so the read finds "here" only if the current folder
    // is taken at read time.
    fs::current_path(root / "first");
    MediaError error = MediaError::None;
    const std::string found = read(file, "Si Prim.MID", error);
    fs::current_path(before);
    EXPECT_EQ(found, "here");
}

TEST(RecordingFile, FindsTheInstalledFolderBesideTheProgramsFolder)
{
    EXPECT_EQ(RecordingFile::InstalledFolder("/usr/bin/quarvelo"),
              "/usr/share/quarvelo/recordings");
    // The ".." is resolved first: "/opt/q/bin/../bin" becomes "/opt/q/bin", whose parent "/opt/q"
    // takes "share/quarvelo/recordings".
    EXPECT_EQ(RecordingFile::InstalledFolder("/opt/q/bin/../bin/quarvelo"),
              "/opt/q/share/quarvelo/recordings");
}

} // namespace
