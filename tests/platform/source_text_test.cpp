/*
 * Tests the conversion between source-file bytes and text. DecodeSourceBytes looks for a
 * byte-order mark at the very start (UTF-8, UTF-16 little or big endian), removes it and turns
 * UTF-16 into UTF-8. It records the encoding and the mark in a SourceForm. Bytes without a mark
 * pass through untouched. EncodeSourceText uses the form to rebuild the bytes, and most cases
 * check the full round trip, lone surrogates included. ReadSourceFile does the decoding on a file
 * and throws EFOpenError when it cannot read one.
 */
#include "platform/source_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/error.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace lumetra::platform {
namespace {

using namespace std::string_literals;

// The value-built form, which the table expects for every input that has no leading mark.
constexpr SourceForm kPlain{};
constexpr SourceForm kUtf8Mark{SourceEncoding::Utf8, true};
constexpr SourceForm kLE{SourceEncoding::Utf16LE, true};
constexpr SourceForm kBE{SourceEncoding::Utf16BE, true};

// name labels the case; bytes is the file content; text and form are what decoding must give.
struct ReadCase {
    const char* name;
    std::string bytes;
    std::string text;
    SourceForm form;
};

// Lets gtest name a failing case instead of printing its raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class SourceBytesTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SourceBytesTest, ReadsTheTextAndWritesTheSameBytesBack) {
    const ReadCase& c = GetParam();
    const SourceText source = DecodeSourceBytes(c.bytes);
    EXPECT_EQ(source.text, c.text);
    EXPECT_EQ(source.form, c.form);
    // Encoding the decoded result must give back the input exactly, so no information is lost on
    // reading.
    EXPECT_EQ(EncodeSourceText(source.text, source.form), c.bytes);
}

// Literals holding NUL bytes take the "s" suffix. Without it the string would end at the first
// NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, SourceBytesTest,
    ::testing::Values(
        ReadCase{"Empty", "", "", kPlain}, ReadCase{"Ascii", "int a;\r\n", "int a;\r\n", kPlain},
        // Without a mark the bytes are the text, whatever they hold.
        ReadCase{"Cp1252BytesStayBytes", "caf\xE9 \x80\n", "caf\xE9 \x80\n", kPlain},
        ReadCase{"NulBytesWithoutAMarkAreNoUtf16", "a\0b\0"s, "a\0b\0"s, kPlain},
        ReadCase{"HalfAUtf8Mark",
                 "\xEF\xBB"
                 "a",
                 "\xEF\xBB"
                 "a",
                 kPlain},
        ReadCase{"MarkInsideTheTextIsACharacter", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF", kPlain},
        ReadCase{"Utf8Mark", "\xEF\xBB\xBFint \xC3\xA9;\n", "int \xC3\xA9;\n", kUtf8Mark},
        ReadCase{"Utf8MarkAlone", "\xEF\xBB\xBF", "", kUtf8Mark},
        // Only the first mark is one; a second is the text's character.
        ReadCase{"Utf8MarkTwice", "\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx", kUtf8Mark},
        ReadCase{"Utf16LE", "\xFF\xFEi\0n\0t\0\r\0\n\0\xE9\0"s, "int\r\n\xC3\xA9", kLE},
        ReadCase{"Utf16BE", "\xFE\xFF\0i\0\n\x20\xAC"s, "i\n\xE2\x82\xAC", kBE},
        ReadCase{"Utf16MarkAlone", "\xFF\xFE", "", kLE},
        ReadCase{"Utf16SurrogatePair", "\xFF\xFE\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80", kLE},
        // A lone surrogate keeps its place as a pattern no UTF-8 holds.
        ReadCase{"Utf16LoneHighSurrogate",
                 "\xFF\xFE\x3D\xD8"
                 "a\0"s,
                 "\xED\xA0\xBD"
                 "a",
                 kLE},
        ReadCase{"Utf16LoneLowSurrogateAtTheEnd", "\xFE\xFF\xDE\x00"s, "\xED\xB8\x80", kBE},
        ReadCase{"Utf16SwappedPair", "\xFF\xFE\x00\xDE\x3D\xD8"s, "\xED\xB8\x80\xED\xA0\xBD", kLE},
        ReadCase{"Utf16Nul", "\xFF\xFE\0\0"s, "\0"s, kLE}));

// After the mark, "a\0" makes one unit, and the single byte "b" left over cannot make a unit. It
// is decoded as the replacement character, so odd-length files do not round-trip. The random test
// below therefore builds only even lengths.
TEST(SourceTextTest, AnOddUtf16FileEndsInTheReplacementCharacter) {
    const SourceText source = DecodeSourceBytes(
        "\xFF\xFE"
        "a\0b"s);
    EXPECT_EQ(source.text, "a\xEF\xBF\xBD");
    EXPECT_EQ(source.form, kLE);
}

// The stray byte goes out as one UTF-16 unit, the Windows-1252 reading the comment names. A form
// with the mark flag false writes no mark at all.
TEST(SourceTextTest, TextEncodesIntoEachForm) {
    // A non-BMP character and a byte that is not UTF-8 (Windows-1252's euro).
    const std::string text = "\xF0\x9F\x98\x80\x80";
    EXPECT_EQ(EncodeSourceText(text, kPlain), text);
    EXPECT_EQ(EncodeSourceText(text, kUtf8Mark), "\xEF\xBB\xBF" + text);
    EXPECT_EQ(EncodeSourceText(text, kLE), "\xFF\xFE\x3D\xD8\x00\xDE\xAC\x20"s);
    EXPECT_EQ(EncodeSourceText(text, kBE), "\xFE\xFF\xD8\x3D\xDE\x00\x20\xAC"s);
    // The same text with the mark flag false: the unit bytes come out with no leading mark.
    EXPECT_EQ(EncodeSourceText(text, {SourceEncoding::Utf16LE, false}),
              "\x3D\xD8\x00\xDE\xAC\x20"s);
}

TEST(SourceTextTest, AnyUtf16FileOfEvenLengthComesBackByteForByte) {
    // The fixed seed makes a failing round repeat on every run.
    std::mt19937 random(17);
    std::uniform_int_distribution<int> unit(0, 0xFFFF);
    std::uniform_int_distribution<int> surrogate(0xD800, 0xDFFF);
    for (int round = 0; round < 2000; ++round) {
        const bool bigEndian = round % 2 == 1;
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        // Each round builds round % 23 units, so 0 to 22 of them. Every third unit may be any
        // value; the others are surrogates.
        for (int i = 0; i < round % 23; ++i) {
            // Surrogates often, so pairs, lone ones and their neighbours meet.
            const int u = i % 3 == 0 ? unit(random) : surrogate(random);
            // The unit is split into its high and low byte, which are then put in the order the
            // endianness demands.
            const char high = static_cast<char>(u >> 8);
            const char low = static_cast<char>(u & 0xFF);
            bytes += bigEndian ? high : low;
            bytes += bigEndian ? low : high;
        }
        const SourceText source = DecodeSourceBytes(bytes);
        // ASSERT stops at the first failing round and names it.
        ASSERT_EQ(EncodeSourceText(source.text, source.form), bytes) << "round " << round;
    }
}

TEST(SourceTextTest, ReadSourceFileDecodesAndReportsAFileItCannotRead) {
    testing::TempDir dir;
    const std::string path = dir / "a.cpp";
    testing::WriteFile(path, "\xEF\xBB\xBFint a;\n");
    // The file is written with a UTF-8 mark, so reading it must strip the mark and report the
    // kUtf8Mark form.
    const SourceText source = ReadSourceFile(path);
    EXPECT_EQ(source.text, "int a;\n");
    EXPECT_EQ(source.form, kUtf8Mark);
    EXPECT_THROW(ReadSourceFile(dir / "missing.cpp"), EFOpenError);
}

}  // namespace
}  // namespace lumetra::platform
