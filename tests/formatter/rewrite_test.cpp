// Rewriting a file in place: backups, links, modes, and never a half-written
// or lost file.

#include "formatter/rewrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../platform/temp_dir.h"
#include "platform/error.h"
#include "platform/paths.h"

namespace lumetra::formatter {
namespace {

namespace fs = std::filesystem;
using lumetra::testing::TempDir;

std::string Upper(const std::string& text, const std::string&) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(RewriteFile, ReplacesTheTextAndKeepsAnExactBackup) {
    TempDir dir;
    const std::string file = dir / "a.cpp";
    Write(file, "int x;\r\n\tint y;\n");
    ::chmod(file.c_str(), 0640);
    const RewriteResult r = RewriteFile(file, true, Upper);
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(platform::ReadFileBytes(file), "INT X;\r\n\tINT Y;\n");
    EXPECT_EQ(platform::ReadFileBytes(file + ".bak"), "int x;\r\n\tint y;\n");
    struct stat st {};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Nothing else is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

TEST(RewriteFile, AnUnchangedFileIsNotRewritten) {
    TempDir dir;
    const std::string file = dir / "a.cpp";
    Write(file, "INT X;\n");
    const auto before = fs::last_write_time(file);
    const RewriteResult r = RewriteFile(file, false, Upper);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(fs::last_write_time(file), before);
    EXPECT_FALSE(fs::exists(file + ".bak"));
}

TEST(RewriteFile, ALinkKeepsPointingAtItsRewrittenTarget) {
    TempDir dir;
    fs::create_directories(dir / "src");
    Write(dir / "src/real.cpp", "abc\n");
    fs::create_symlink(dir / "src/real.cpp", dir / "link.cpp");
    ASSERT_TRUE(RewriteFile(dir / "link.cpp", true, Upper).ok);
    EXPECT_TRUE(fs::is_symlink(dir / "link.cpp"));
    EXPECT_EQ(platform::ReadFileBytes(dir / "src/real.cpp"), "ABC\n");
    EXPECT_EQ(platform::ReadFileBytes(dir / "link.cpp.bak"), "abc\n");
}

TEST(RewriteFile, AFailedFormattingTouchesNothing) {
    TempDir dir;
    const std::string file = dir / "a.cpp";
    Write(file, "abc\n");
    const RewriteResult r =
        RewriteFile(file, true, [](const std::string&, const std::string&) -> std::string {
            throw Error("the style is broken");
        });
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("the style is broken"), std::string::npos);
    EXPECT_EQ(platform::ReadFileBytes(file), "abc\n");
    EXPECT_FALSE(fs::exists(file + ".bak"));
}

TEST(RewriteFile, MissingFilesAndFoldersAreErrors) {
    TempDir dir;
    for (const std::string& path : {dir / "none.cpp", dir.Path()}) {
        const RewriteResult r = RewriteFile(path, true, Upper);
        EXPECT_FALSE(r.ok) << path;
        EXPECT_NE(r.message.find(path), std::string::npos) << r.message;
    }
}

// Someone saved the file while it was being formatted: their text wins.
TEST(RewriteFile, AFileChangedMeanwhileIsLeftWithItsNewText) {
    TempDir dir;
    const std::string file = dir / "a.cpp";
    Write(file, "abc\n");
    const RewriteResult r =
        RewriteFile(file, false, [&](const std::string& text, const std::string&) {
            Write(file, "saved by the editor\n");
            return Upper(text, file);
        });
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("changed while it was being formatted"), std::string::npos);
    EXPECT_EQ(platform::ReadFileBytes(file), "saved by the editor\n");
}

TEST(RewriteFile, TheBackupIsAsPrivateAsTheOriginal) {
    TempDir dir;
    const std::string file = dir / "secret.cpp";
    Write(file, "abc\n");
    ::chmod(file.c_str(), 0600);
    const mode_t old = ::umask(022);
    const RewriteResult r = RewriteFile(file, true, Upper);
    ::umask(old);
    ASSERT_TRUE(r.ok) << r.message;
    struct stat st {};
    ASSERT_EQ(::stat((file + ".bak").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A second run that changes nothing keeps the backup of the original text.
TEST(RewriteFile, AnUnchangedFileKeepsItsEarlierBackup) {
    TempDir dir;
    const std::string file = dir / "a.cpp";
    Write(file, "abc\n");
    ASSERT_TRUE(RewriteFile(file, true, Upper).changed);
    const RewriteResult again = RewriteFile(file, true, Upper);
    EXPECT_TRUE(again.ok);
    EXPECT_FALSE(again.changed);
    EXPECT_EQ(platform::ReadFileBytes(file + ".bak"), "abc\n");
}

TEST(RewriteFile, AReadOnlyFileIsRefused) {
    TempDir dir;
    const std::string file = dir / "a.cpp";
    Write(file, "abc\n");
    ::chmod(file.c_str(), 0444);
    const RewriteResult r = RewriteFile(file, true, Upper);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "cannot rewrite \"" + file + "\": the file is read-only");
    EXPECT_EQ(platform::ReadFileBytes(file), "abc\n");
    EXPECT_FALSE(fs::exists(file + ".bak"));
}

// Root rewriting a user's file must not take it over.
TEST(RewriteFile, TheOwnerAndGroupAreKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file of another user";
    TempDir dir;
    const std::string file = dir / "a.cpp";
    Write(file, "abc\n");
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    ASSERT_TRUE(RewriteFile(file, true, Upper).ok);
    for (const std::string& path : {file, file + ".bak"}) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u) << path;
        EXPECT_EQ(st.st_gid, 65534u) << path;
    }
}

}  // namespace
}  // namespace lumetra::formatter
