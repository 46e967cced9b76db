// Rewriting a file in place: backups, links, modes, and never a half-written
// or lost file.

#include "formatter/rewrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "platform/error.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace lumetra::formatter {
namespace {

namespace fs = std::filesystem;
using lumetra::testing::TempDir;

// Uppercases every byte and ignores the path it is given. The cast through unsigned char keeps
// toupper defined for bytes above 127. Running it a second time gives the same text, which the
// unchanged-file tests rely on.
std::string Upper(const std::string& text, const std::string&) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

void Write(const std::string& path, const std::string& text) {
    // Binary mode writes \r\n and other bytes exactly as given. The temporary stream is flushed
    // and closed at the end of the statement, so the file is complete before the next line reads
    // or changes it.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(RewriteFile, ReplacesTheTextAndKeepsAnExactBackup) {
    TempDir dir;
    const std::string file = dir / "a.cpp";
    // Mixed \r\n and \n line ends and a tab show that both the rewritten file and the backup keep
    // every byte, with no line-end translation.
    Write(file, "int x;\r\n\tint y;\n");
    ::chmod(file.c_str(), 0640);
    const RewriteResult r = RewriteFile(file, true, Upper);
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(platform::ReadFileBytes(file), "INT X;\r\n\tINT Y;\n");
    EXPECT_EQ(platform::ReadFileBytes(file + ".bak"), "int x;\r\n\tint y;\n");
    struct stat st {};
    ::stat(file.c_str(), &st);
    // The 0640 set by chmod survives the rewrite, so the new text does not come out with default
    // permissions.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Nothing else is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

TEST(RewriteFile, AnUnchangedFileIsNotRewritten) {
    TempDir dir;
    const std::string file = dir / "a.cpp";
    // The text is already upper case, so Upper returns it unchanged and RewriteFile must report
    // changed as false.
    Write(file, "INT X;\n");
    // The modification time is compared afterwards, so even rewriting the same bytes would make
    // the test fail.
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
    // link.cpp in the top folder points at src/real.cpp. The new text must reach the target, and
    // the link must stay a link.
    fs::create_symlink(dir / "src/real.cpp", dir / "link.cpp");
    ASSERT_TRUE(RewriteFile(dir / "link.cpp", true, Upper).ok);
    EXPECT_TRUE(fs::is_symlink(dir / "link.cpp"));
    EXPECT_EQ(platform::ReadFileBytes(dir / "src/real.cpp"), "ABC\n");
    // The backup is named after the path given, link.cpp, not after the target, and it holds the
    // target's old text.
    EXPECT_EQ(platform::ReadFileBytes(dir / "link.cpp.bak"), "abc\n");
}

TEST(RewriteFile, AFailedFormattingTouchesNothing) {
    TempDir dir;
    const std::string file = dir / "a.cpp";
    Write(file, "abc\n");
    // The callback throws before it returns any text. RewriteFile must catch the error, carry its
    // text in message, and write neither the file nor a backup.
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
    // One path does not exist and the other is a folder. Both must fail, and the message must name
    // the path.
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
    // A umask of 022 alone would make a new file 0644. The backup must still come out 0600 like
    // its original, so its mode cannot be left to the umask. The old umask is restored right after
    // the call.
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
    // The first run changes abc to ABC and writes a backup. The second run finds ABC already
    // formatted.
    ASSERT_TRUE(RewriteFile(file, true, Upper).changed);
    const RewriteResult again = RewriteFile(file, true, Upper);
    EXPECT_TRUE(again.ok);
    EXPECT_FALSE(again.changed);
    // The backup still holds the original abc, not the ABC seen by the second run.
    EXPECT_EQ(platform::ReadFileBytes(file + ".bak"), "abc\n");
}

TEST(RewriteFile, AReadOnlyFileIsRefused) {
    TempDir dir;
    const std::string file = dir / "a.cpp";
    Write(file, "abc\n");
    ::chmod(file.c_str(), 0444);
    // Mode 0444 has no write bits, so the file is refused, and the file is left as it was with no
    // backup made.
    const RewriteResult r = RewriteFile(file, true, Upper);
    EXPECT_FALSE(r.ok);
    // The message is the quoted path, then " was not formatted: ", then the reason.
    EXPECT_EQ(r.message, "\"" + file + "\" was not formatted: it is read-only");
    // The reason is found even when a prefix such as a program name stands before the message
    // line.
    EXPECT_EQ(NotFormattedReason("GC.exe: " + r.message, file), "it is read-only");
    EXPECT_EQ(platform::ReadFileBytes(file), "abc\n");
    EXPECT_FALSE(fs::exists(file + ".bak"));
}

// Root rewriting a user's file must not take it over.
TEST(RewriteFile, TheOwnerAndGroupAreKept) {
    // Only root can give a file to another owner, so other runs skip this test.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file of another user";
    TempDir dir;
    const std::string file = dir / "a.cpp";
    Write(file, "abc\n");
    // Gives the file an owner and a group other than root's.
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    ASSERT_TRUE(RewriteFile(file, true, Upper).ok);
    // Both the rewritten file and the new backup must keep the original owner and group.
    for (const std::string& path : {file, file + ".bak"}) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u) << path;
        EXPECT_EQ(st.st_gid, 65534u) << path;
    }
}

// Whatever has the backup's name, the backup is a new regular file renamed
// over it, or the file is left alone: nothing is written through a link,
// and no folder, FIFO or device is replaced.
TEST(RewriteFile, WhatHasTheBackupsNameIsReplacedOrLeftNeverWrittenThrough) {
    // Replaced means that whatever stood at the backup name becomes a regular backup file. Refused
    // means the rewrite fails and leaves that thing and the file untouched.
    enum class Then { Replaced, Refused };
    struct Case {
        const char* name;
        // plant puts something at the backup path before the rewrite. victim is a file in another
        // folder that a link may point at; it must never change.
        std::function<void(const std::string& bak, const std::string& victim)> plant;
        Then then;
    };
    const Case cases[] = {
        {"nothing", [](const std::string&, const std::string&) {}, Then::Replaced},
        {"an old backup", [](const std::string& bak, const std::string&) { Write(bak, "old"); },
         Then::Replaced},
        {"a link to another file",
         [](const std::string& bak, const std::string& victim) { fs::create_symlink(victim, bak); },
         Then::Replaced},
        {"a dangling link",
         [](const std::string& bak, const std::string& victim) {
             // This link points at a path that does not exist. Writing through it would create a
             // file beside the victim.
             fs::create_symlink(victim + ".none", bak);
         },
         Then::Replaced},
        {"a link to a folder",
         [](const std::string& bak, const std::string& victim) {
             // This link points at the folder holding the victim. It must be replaced by a regular
             // file, not resolved into that folder.
             fs::create_symlink(fs::path(victim).parent_path(), bak);
         },
         Then::Replaced},
        {"a folder",
         [](const std::string& bak, const std::string&) {
             // A folder with content in it cannot be renamed over, and its content must survive,
             // so this case expects a refusal. The FIFO case below is refused the same way.
             fs::create_directory(bak);
             Write(bak + "/inside", "kept");
         },
         Then::Refused},
        {"a FIFO", [](const std::string& bak, const std::string&) { ::mkfifo(bak.c_str(), 0600); },
         Then::Refused},
    };
    // Each case gets a fresh folder, so leftovers from one case cannot affect the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directories(dir / "other");
        const std::string victim = dir / "other/victim.txt";
        Write(victim, "victim\n");
        ::chmod(victim.c_str(), 0600);
        const std::string file = dir / "a.cpp";
        Write(file, "abc\n");
        ::chmod(file.c_str(), 0640);
        const std::string bak = file + ".bak";
        c.plant(bak, victim);
        const RewriteResult r = RewriteFile(file, true, Upper);
        EXPECT_EQ(platform::ReadFileBytes(victim), "victim\n");
        struct stat st {};
        ASSERT_EQ(::stat(victim.c_str(), &st), 0);
        // The mask 07777 includes the setuid, setgid and sticky bits, so any chmod reaching the
        // victim through a link would show.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // lstat, not stat, is used so that a link still standing at the backup name is seen as a
        // link and fails S_ISREG.
        ASSERT_EQ(::lstat(bak.c_str(), &st), 0);
        if (c.then == Then::Replaced) {
            EXPECT_TRUE(r.ok) << r.message;
            EXPECT_TRUE(S_ISREG(st.st_mode));
            // The backup takes the original's 0640, not the victim's 0600 or a default mode.
            EXPECT_EQ(st.st_mode & 07777, 0640u);
            EXPECT_EQ(platform::ReadFileBytes(bak), "abc\n");
            EXPECT_EQ(platform::ReadFileBytes(file), "ABC\n");
        } else {
            EXPECT_FALSE(r.ok);
            // In this case the explanation is in reason, and it names the backup path and what
            // kind of thing stands there.
            EXPECT_NE(r.reason.find("its backup cannot be kept: \"" + bak + "\" is a"),
                      std::string::npos)
                << r.reason;
            EXPECT_FALSE(S_ISREG(st.st_mode));
            EXPECT_EQ(platform::ReadFileBytes(file), "abc\n");
        }
        // Nothing but the file, its backup (or what stood there) and the
        // other folder: no temporary file is left.
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.Path())) {
            names.insert(e.path().filename().string());
        }
        // other is the folder holding the victim. Any temporary file would add a fourth name here.
        EXPECT_EQ(names, (std::set<std::string>{"a.cpp", "a.cpp.bak", "other"}));
    }
}

// Every name of a file with hard links sees the new text, with a backup or
// without one, and no copy is left beside it.
TEST(RewriteFile, AFileWithHardLinksIsRewrittenInItsOwnInode) {
    // The rewrite must stay in the existing inode both with a backup and without one.
    for (const bool backup : {true, false}) {
        SCOPED_TRACE(backup);
        TempDir dir;
        const std::string file = dir / "a.cpp";
        Write(file, "abc\n");
        ::chmod(file.c_str(), 0640);
        fs::create_directories(dir / "elsewhere");
        // This is a second name for the same inode. Renaming a new file over a.cpp would cut a.cpp
        // off from b.cpp, and b.cpp would keep the old text.
        fs::create_hard_link(file, dir / "elsewhere/b.cpp");
        struct stat before {};
        ::stat(file.c_str(), &before);
        // The callback appends a line, so 4 bytes of abc\n become 12 bytes of ABC\n// more\n.
        const RewriteResult r =
            RewriteFile(file, backup, [](const std::string& text, const std::string& path) {
                // Longer than the old text, and shorter: the file is cut to size.
                return Upper(text, path) + "// more\n";
            });
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(platform::ReadFileBytes(dir / "elsewhere/b.cpp"), "ABC\n// more\n");
        struct stat after {};
        ::stat(file.c_str(), &after);
        // The same inode number and a link count still at 2 show the file was written in place,
        // not replaced.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 2u);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.Path())) {
            names.insert(e.path().filename().string());
        }
        const std::set<std::string> expected =
            backup ? std::set<std::string>{"a.cpp", "a.cpp.bak", "elsewhere"}
                   : std::set<std::string>{"a.cpp", "elsewhere"};
        EXPECT_EQ(names, expected);
        if (backup) {
            EXPECT_EQ(platform::ReadFileBytes(file + ".bak"), "abc\n");
        }

        // Here 12 bytes become 2. For b.cpp to read exactly x\n, the file must be truncated, not
        // only overwritten at its start.
        const RewriteResult shorter = RewriteFile(
            file, false, [](const std::string&, const std::string&) { return std::string("x\n"); });
        ASSERT_TRUE(shorter.ok) << shorter.message;
        EXPECT_EQ(platform::ReadFileBytes(dir / "elsewhere/b.cpp"), "x\n");
    }
}

TEST(NotFormattedReason, FindsTheLineOfTheFileItIsAskedFor) {
    // The path holds a space and double quotes, and the message does not escape them. The parser
    // therefore has to look for the path as given instead of splitting the line at quotes.
    const std::string path = "/a \"b\"/c.cpp";
    const std::string line = NotFormattedMessage(path, "it is read-only");
    EXPECT_EQ(line, "\"/a \"b\"/c.cpp\" was not formatted: it is read-only");
    EXPECT_EQ(NotFormattedReason(line, path), "it is read-only");
    EXPECT_EQ(NotFormattedReason("GC.exe: " + line, path), "it is read-only");
    // A path that is only a prefix of the real one gives nothing. After it the line goes on with
    // .cpp, not with the closing quote.
    EXPECT_EQ(NotFormattedReason(line, "/a \"b\"/c"), std::nullopt);
    // A line of another form, here an error in a config file, gives no reason.
    EXPECT_EQ(NotFormattedReason("GC.exe: x.cfg:3: unknown option", path), std::nullopt);
}

}  // namespace
}  // namespace lumetra::formatter
