/*
 * Tests the project file list: which paths its patterns accept, the wildcard matcher, and how
 * FileList adds and removes entries. Adding trims names and keeps the order given. It skips empty,
 * rejected and folder paths and any path that repeats another when case is ignored, and it marks
 * the list modified even when nothing was added. Removing takes zero-based positions and ignores
 * repeated and out-of-range ones.
 */
#include "app/desktop/file_list.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lumetra::app {
namespace {

// The default patterns must match the whole path, so the extension must end it: "a.cpp.bak" and
// "/x.c/readme" fail while ".c" alone passes.
TEST(FileListPatterns, WholePathMatchedIgnoringCase) {
    struct Case {
        const char* path;
        bool accepted;
    };
    const Case cases[] = {
        {"/src/main.cpp", true},
        {"/src/MAIN.CPP", true},
        {"/src/a.h", true},
        {"/src/a.c", true},
        {"/src/a.hpp", true},
        {"/src/a.cxx", true},
        {"/src/a.hxx", true},
        {"/src/a.inc", true},
        {"/src/notes.txt", false},
        {"/src/a.cpp.bak", false},
        {"/src/Makefile", false},
        {"/src/a.cc", false},
        {"", false},
        {".c", true},
        {"/x.c/readme", false},
    };
    for (const Case& c : cases) EXPECT_EQ(PathAccepted(c.path), c.accepted) << c.path;
}

TEST(FileListPatterns, Wildcards) {
    EXPECT_TRUE(MatchesPattern("abc", "a?c"));
    EXPECT_FALSE(MatchesPattern("ac", "a?c"));
    EXPECT_TRUE(MatchesPattern("/a/b/c.txt", "*/b/*.TXT"));
    EXPECT_TRUE(MatchesPattern("aaa", "*a*a*a*"));
    EXPECT_FALSE(MatchesPattern("aa", "*a*a*a*"));
    // '*' may match nothing, so it accepts the empty text, while an empty pattern refuses a
    // non-empty one.
    EXPECT_TRUE(MatchesPattern("", "*"));
    EXPECT_FALSE(MatchesPattern("x", ""));
    // Empty parts of a pattern list accept nothing.
    EXPECT_FALSE(PathAccepted("a.c", ";;"));
    // The list is split on ';' and each part is trimmed before matching.
    EXPECT_TRUE(PathAccepted("a.c", " *.h ; *.c "));
}

TEST(FileList, AddsInOrderSkippingRejectedAndDuplicatesIgnoringCase) {
    FileList list;
    EXPECT_FALSE(list.Modified());
    // Of seven inputs two are kept: "/p/B.CPP" and the second "/p/a.h" repeat earlier entries, and
    // the blank names and readme.txt are skipped.
    EXPECT_EQ(list.Add({"  /p/b.cpp ", "/p/a.h", "/p/B.CPP", "", "   ", "/p/readme.txt", "/p/a.h"}),
              2);
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/p/b.cpp", "/p/a.h"}));
    EXPECT_TRUE(list.Contains("/P/A.H"));
    EXPECT_TRUE(list.Modified());
}

TEST(FileList, AnAttemptThatAddsNothingStillMarksTheProjectModified) {
    FileList list;
    EXPECT_EQ(list.Add({"x.txt"}), 0);
    EXPECT_TRUE(list.Modified());
    FileList empty;
    EXPECT_EQ(empty.Add({}), 0);
    EXPECT_TRUE(empty.Modified());
}

TEST(FileList, FoldersAreNotListedWhateverTheirName) {
    const testing::TempDir temp;
    const std::filesystem::path dir = temp.Path();
    std::filesystem::create_directories(dir / "looks_like.cpp");
    FileList list;
    EXPECT_EQ(list.Add({(dir / "looks_like.cpp").string(), dir.string()}), 0);
}

TEST(FileList, RemovesSelectedPositions) {
    FileList list;
    list.Add({"a.c", "b.c", "c.c", "d.c", "e.c"});
    // Positions 3 and 1 remove d.c and b.c; the repeated 1, 99 and -1 are ignored, so the count is
    // 2.
    EXPECT_EQ(list.Remove({3, 1, 1, 99, -1}), 2);
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"a.c", "c.c", "e.c"}));
    EXPECT_EQ(list.Remove({}), 0);
    EXPECT_EQ(list.Entries().size(), 3u);
}

TEST(FileList, DraggedEntriesComeSortedTrimmedAndOnce) {
    // Names are trimmed before sorting, so " /d/z.c" and "/d/z.c " collapse into one entry, and
    // blank names vanish.
    EXPECT_EQ(SortedUniquePaths({"/d/z.c ", "", "/d/a.c", " /d/z.c", "  "}),
              (std::vector<std::string>{"/d/a.c", "/d/z.c"}));
}

}  // namespace
}  // namespace lumetra::app
