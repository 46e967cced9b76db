/*
 * Exercises IniFile against a real file in a temporary folder. Each test writes raw text with Put,
 * calls reader or writer methods, and checks results or the exact bytes through Content. The reads
 * fix the parsing rules: names ignore case, blanks are trimmed, one matching pair of quotes is
 * removed, the first match wins, and keys outside a section are ignored. The writes fix that only
 * the affected line changes, comments and line endings stay, and names or values that would alter
 * the structure throw EFCreateError. Put runs after ini_ is built, so every read must see the
 * file's current content.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>

#include "platform/error.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace lumetra::platform {
namespace {

using lumetra::testing::TempDir;

class IniFileTest : public ::testing::Test {
  protected:
    // Binary mode writes the bytes unchanged, so CRLF endings and a missing final newline reach
    // the file as given.
    void Put(const std::string& content) { std::ofstream(path_, std::ios::binary) << content; }
    std::string Content() const { return ReadFileBytes(path_); }

    TempDir dir_;
    // Members initialize in declaration order, so dir_ must precede path_, and path_ must precede
    // ini_.
    std::string path_ = dir_ / "Options.ini";
    IniFile ini_{path_};
};

// The orphan key sits before any header, the indented " Last Tab " and the later "last tab" name
// the same key, and the second [general] repeats a section name.
constexpr const char* kSample =
    "; settings of the program\n"
    "orphan=before any section\n"
    "[General]\n"
    "Start Minimized=1\n"
    "  Last Tab  =  2  \n"
    "Quoted=\"  spaced  \"\n"
    "Single='x'\n"
    "Mismatched='x\"\n"
    "Lone=\"\n"
    "Equals=a=b;c\n"
    ";Commented=1\n"
    "Empty=\n"
    "no equals sign\n"
    "last tab=9\n"
    "\n"
    "[ layout ]\n"
    "Look And Feel=Office XP\n"
    "[general]\n"
    "Hidden=in the second copy\n";

TEST_F(IniFileTest, ReadsValuesTheWayWindowsDoes) {
    Put(kSample);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // Found keys give their trimmed, unquoted value, and every key not found gives the caller's
    // default, here the word default.
    const Case cases[] = {
        {"General", "Start Minimized", "1"},
        {"GENERAL", "start minimized", "1"},  // names ignore case
        {"General", "Last Tab", "2"},         // blanks around names and values go
        {"General", "Quoted", "  spaced  "},  // one pair of quotes goes, inside stays
        {"General", "Single", "x"},
        {"General", "Mismatched", "'x\""},
        {"General", "Lone", "\""},
        {"General", "Equals", "a=b;c"},  // no comments after a value
        {"General", "Empty", ""},        // present but empty is not the default
        {"Layout", "Look And Feel", "Office XP"},
        {"General", "Commented", "default"},
        {"General", "no equals sign", "default"},
        {"General", "Hidden", "default"},  // the first section of a name wins
        {"", "orphan", "default"},
        {"Missing", "Start Minimized", "default"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini_.ReadString(c.section, c.key, "default"), c.expected)
            << "[" << c.section << "] " << c.key;
    }
    // The 2 comes from the indented line, and the 9 of the lowercase line is ignored.
    EXPECT_EQ(ini_.ReadInteger("General", "Last Tab", 0), 2);  // first of two matches
}

TEST_F(IniFileTest, MissingFileGivesDefaultsAndIsNotCreated) {
    EXPECT_EQ(ini_.ReadString("General", "Default Config", "standard"), "standard");
    EXPECT_EQ(ini_.ReadInteger("General", "Last Tab", 7), 7);
    EXPECT_TRUE(ini_.ReadBool("General", "Start Minimized", true));
    EXPECT_FALSE(ini_.SectionExists("General"));
    EXPECT_FALSE(ini_.ValueExists("General", "Last Tab"));
    EXPECT_TRUE(ini_.ReadSections().empty());
    ini_.DeleteKey("General", "Last Tab");
    ini_.EraseSection("General");
    // Reads, and deletions of absent keys or sections, must not create the file.
    EXPECT_FALSE(FileExists(path_));
}

TEST_F(IniFileTest, CrlfFilesAndByteOrderMarkRead) {
    // The marker before the first header must not join the section name, and the CR before each LF
    // must not stay in values.
    Put("\xEF\xBB\xBF[General]\r\nLast Tab=1\r\nName=  x y \r\n");
    EXPECT_EQ(ini_.ReadInteger("General", "Last Tab", 0), 1);
    EXPECT_EQ(ini_.ReadString("General", "Name", ""), "x y");
}

TEST_F(IniFileTest, ReadIntegerAcceptsDecimalAndHexOnly) {
    struct Case {
        const char* value;
        int expected;
    };
    // Hex wraps as 32 bits, so $FFFFFFFF gives -1, while decimal 2147483648 and hex $100000000
    // overflow to the default. Trailing text, inner blanks, and a lone sign or prefix also give
    // the default. Quotes are stripped before parsing, as "5" shows.
    const Case cases[] = {
        {"42", 42},
        {" -7 ", -7},
        {"+3", 3},
        {"007", 7},
        {"$1F", 31},
        {"0x1f", 31},
        {"0X1F", 31},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", INT_MIN},
        {"2147483648", 99},
        {"$100000000", 99},
        {"12abc", 99},
        {"1.5", 99},
        {"", 99},
        {"-", 99},
        {"$", 99},
        {"0x", 99},
        {"x1", 99},
        {"+-1", 99},
        {"1 2", 99},
        {"true", 99},
        {"\"5\"", 5},
    };
    for (const Case& c : cases) {
        // Each case rewrites the whole file, so every read sees only this one value.
        Put(std::string("[S]\nK=") + c.value + "\n");
        EXPECT_EQ(ini_.ReadInteger("S", "K", 99), c.expected) << "value \"" << c.value << "\"";
    }
}

TEST_F(IniFileTest, ReadBoolIsAnIntegerOtherThanZero) {
    struct Case {
        const char* value;
        bool def;
        bool expected;
    };
    // Values ReadInteger rejects give the default: "true" with default false gives false, and
    // "yes" with default true gives true.
    const Case cases[] = {{"1", false, true},  {"0", true, false},  {"2", false, true},
                          {"-1", false, true}, {"$0", true, false}, {"true", false, false},
                          {"yes", true, true}, {"", true, true},    {"", false, false}};
    for (const Case& c : cases) {
        Put(std::string("[S]\nK=") + c.value + "\n");
        EXPECT_EQ(ini_.ReadBool("S", "K", c.def), c.expected) << "value \"" << c.value << "\"";
    }
}

TEST_F(IniFileTest, WritesANewFileWithLinuxLineEndings) {
    ini_.WriteString("General", "Default Config", "standard");
    ini_.WriteBool("General", "Start Minimized", true);
    ini_.WriteInteger("Layout", "Width", -5);
    ini_.WriteBool("Layout", "Down", false);
    // Sections are separated by one blank line, and each line ends in a bare LF.
    EXPECT_EQ(Content(),
              "[General]\n"
              "Default Config=standard\n"
              "Start Minimized=1\n"
              "\n"
              "[Layout]\n"
              "Width=-5\n"
              "Down=0\n");
}

TEST_F(IniFileTest, WritesChangeOnlyTheirOwnLine) {
    const std::string before =
        "; kept comment\r\n"
        "[General]\r\n"
        "  last TAB = 2 \r\n"
        "Other=x\r\n"
        "\r\n"
        "; about layout\r\n"
        "[Layout]\r\n"
        "Look And Feel=Office XP";  // no final line ending
    Put(before);

    // The rewritten line keeps the file's spelling of the key but loses the blanks around the name
    // and value. Every other byte stays the same, including the CRLF endings and the missing final
    // newline.
    ini_.WriteInteger("General", "Last Tab", 1);
    EXPECT_EQ(Content(),
              "; kept comment\r\n[General]\r\nlast TAB=1\r\nOther=x\r\n\r\n; about layout\r\n"
              "[Layout]\r\nLook And Feel=Office XP");

    // A new key follows the section's last key, before the blank line and comment.
    ini_.WriteString("general", "Default Config", "mine");
    // The last line had no ending, so it gains a CRLF before Extra and stays a line of its own.
    ini_.WriteString("Layout", "Extra", "1");
    // A new section goes at the end after a blank line and follows the file's CRLF style.
    ini_.WriteString("HotKeys", "ConvertToPDF", "Ctrl+F9");
    EXPECT_EQ(Content(),
              "; kept comment\r\n[General]\r\nlast TAB=1\r\nOther=x\r\nDefault Config=mine\r\n"
              "\r\n; about layout\r\n[Layout]\r\nLook And Feel=Office XP\r\nExtra=1\r\n"
              "\r\n[HotKeys]\r\nConvertToPDF=Ctrl+F9\r\n");
}

TEST_F(IniFileTest, KeyGoesRightAfterAHeaderWithoutKeys) {
    Put("[Empty]\n; nothing yet\n\n[Next]\nA=1\n");
    ini_.WriteString("Empty", "B", "2");
    // The comment and the blank line do not count as keys of [Empty], so B goes directly under the
    // header.
    EXPECT_EQ(Content(), "[Empty]\nB=2\n; nothing yet\n\n[Next]\nA=1\n");
}

TEST_F(IniFileTest, WritesToTheFirstOfDuplicates) {
    Put("[S]\nK=1\nK=2\n[s]\nK=3\n");
    ini_.WriteString("S", "K", "new");
    // Only the first K of the first matching section changes; K=2 and the [s] copy stay.
    EXPECT_EQ(Content(), "[S]\nK=new\nK=2\n[s]\nK=3\n");
}

TEST_F(IniFileTest, ValuesReadBackAsWritten) {
    // Trimming or quote removal would alter each of these if written bare, so WriteString must
    // store them in a form that reads back intact. The list includes blank edges, quote characters
    // at the ends, = and ; inside, and non-ASCII bytes.
    for (const std::string value : {"", "plain", "  leading", "trailing ", "\"quoted\"", "'single'",
                                    "\"", "'a\"", "a = b ; c", "\xC3\xA9t\xC3\xA9", "\"  \""}) {
        ini_.WriteString("S", "K", value);
        EXPECT_EQ(ini_.ReadString("S", "K", "default"), value) << "value [" << value << "]";
    }
}

TEST_F(IniFileTest, WritesThatWouldBreakTheStructureAreRefused) {
    Put("[S]\nK=1\n");
    // The refused names cover an =, an empty key, blank edges, a leading comment or header sign,
    // line breaks, a ] in a section name, and a control byte.
    const std::pair<std::string, std::string> badNames[] = {
        {"S", "a=b"}, {"S", ""},     {"S", " K"}, {"S", ";K"},  {"S", "[K"},  {"S", "K\n"},
        {"S]", "K"},  {"S\nT", "K"}, {" S", "K"}, {"S\t", "K"}, {"\x1C", "K"}};
    for (const auto& [section, key] : badNames) {
        EXPECT_THROW(ini_.WriteString(section, key, "v"), EFCreateError) << section << "/" << key;
    }
    EXPECT_THROW(ini_.WriteString("S", "K", "two\nlines"), EFCreateError);
    EXPECT_THROW(ini_.WriteString("S", "K", "cr\r"), EFCreateError);
    // Every refused write left the file exactly as it was.
    EXPECT_EQ(Content(), "[S]\nK=1\n");
}

TEST_F(IniFileTest, WriteIntoAMissingFolderFails) {
    // The missing parent folder is not created, so the write has to fail.
    IniFile ini(dir_ / "missing/Options.ini");
    EXPECT_THROW(ini.WriteString("S", "K", "v"), EFCreateError);
}

TEST_F(IniFileTest, TwoObjectsOnOnePathSeeEachOthersWrites) {
    IniFile other(path_);
    ini_.WriteInteger("General", "Last Tab", 1);
    EXPECT_EQ(other.ReadInteger("General", "Last Tab", 0), 1);
    other.WriteInteger("General", "Last Tab", 0);
    EXPECT_EQ(ini_.ReadInteger("General", "Last Tab", 5), 0);
}

TEST_F(IniFileTest, ListsSectionsAndKeysInFileOrderOnce) {
    // The k before any header belongs to no section, and [b] repeats [B] in another case. [ C ] is
    // trimmed to C. x and X are one key, so only the first spelling is listed, and w from the
    // second [b] is not.
    Put("k=0\n[B]\nx=1\nY=2\nX=3\n;z=4\n[a]\n[b]\nw=5\n[ C ]\n");
    EXPECT_EQ(ini_.ReadSections(), (std::vector<std::string>{"B", "a", "C"}));
    EXPECT_EQ(ini_.ReadSection("b"), (std::vector<std::string>{"x", "Y"}));
    EXPECT_TRUE(ini_.ReadSection("a").empty());
    EXPECT_TRUE(ini_.SectionExists("A"));
    EXPECT_TRUE(ini_.SectionExists("c"));
    EXPECT_TRUE(ini_.ValueExists("B", "y"));
    EXPECT_FALSE(ini_.ValueExists("B", "w"));  // only in the second [b]
}

TEST_F(IniFileTest, DeleteKeyAndEraseSection) {
    Put("[A]\nk=1\nother=2\nK=3\n\n[B]\nk=1\n[a]\nk=4\n");
    // Every line of the key goes from the first section of that name, both k=1 and K=3, while [B]
    // and the later [a] stay.
    ini_.DeleteKey("a", "K");
    EXPECT_EQ(Content(), "[A]\nother=2\n\n[B]\nk=1\n[a]\nk=4\n");
    EXPECT_FALSE(ini_.ValueExists("A", "k"));

    // Every section of that name goes with its header, keys and trailing blank line, so both [A]
    // and [a] disappear.
    ini_.EraseSection("A");
    EXPECT_EQ(Content(), "[B]\nk=1\n");
    EXPECT_FALSE(ini_.SectionExists("A"));

    const std::string unchanged = Content();
    // Deleting what is absent leaves the bytes unchanged.
    ini_.DeleteKey("B", "missing");
    ini_.EraseSection("missing");
    EXPECT_EQ(Content(), unchanged);
}

}  // namespace
}  // namespace lumetra::platform
