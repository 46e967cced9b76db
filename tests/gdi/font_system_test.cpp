/*
 * Checks FontSystem's realised fonts against numbers read straight from the font files. A small
 * big-endian reader (Table, ReadMetrics) pulls fields from the OS/2, head, hhea, hmtx, post and
 * maxp tables, and Px scales them to the requested em with GDI's rounding. The tests cover face
 * substitution and style files, simulated styles, glyph lookup and widths, raw font data
 * (including a face cut out of a TrueType Collection the test assembles in a temporary directory),
 * charsets, caching and use from several threads. Most tests share the fixture's one 96 PPI
 * FontSystem, so realised fonts stay cached from test to test.
 */
#include "platform/gdi/font_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "support/temp_dir.h"

// Expected values come from the font files themselves, read here with a
// table-directory reader of our own, so the metrics are checked against the
// OpenType data and GDI's rules rather than against the code under test.

namespace lumetra::gdi {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::Contains;
using ::testing::Not;

// Reads the whole file. A path that cannot be opened gives an empty vector, which
// FontDataIsTheFileOrOneTable asserts against.
Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Overwrites the file with exactly these bytes. It is used for the collection, the standalone face
// and the junk file in the temporary directory.
void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// OpenType stores integers big-endian, so the first byte is the most significant. The caller keeps
// at + 4 within b, because span indexing does no range check.
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}
std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}
// Same bits as U16, read as two's complement for signed fields such as descenders, positions and
// bounding-box corners.
std::int16_t S16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int16_t>(U16(b, at));
}
// Writes v big-endian at at, so U32 at the same offset reads it back.
void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// One table of a plain (non-collection) font file; empty when absent.
std::span<const std::uint8_t> Table(const Bytes& file, std::uint32_t tag) {
    // The 12-byte offset table holds the table count at byte 4.
    const std::uint16_t numTables = U16(file, 4);
    for (std::size_t i = 0; i < numTables; ++i) {
        // Table records follow the offset table, 16 bytes each: tag, checksum, offset, length. The
        // offset is at +8 and the length at +12, both counted from the start of the file.
        const std::size_t at = 12 + 16 * i;
        if (U32(file, at) == tag)
            return std::span<const std::uint8_t>(file).subspan(U32(file, at + 8),
                                                               U32(file, at + 12));
    }
    // A tag that is not found gives an empty span.
    return {};
}

// The OS/2, head, hhea, hmtx and post values the expectations need.
struct FileMetrics {
    // All values are in font units, straight from the file and not scaled.
    int unitsPerEm, winAscent, winDescent, xAvgCharWidth, typoAscender, typoDescender;
    int capHeight, xHeight, strikeoutSize, strikeoutPosition, fsSelection, fsType;
    int xMin, yMin, xMax, yMax, underlinePosition, underlineThickness, numGlyphs;
    std::uint32_t codePageRange1;
    std::vector<int> advances;  // per glyph
};

FileMetrics ReadMetrics(const Bytes& file) {
    const auto os2 = Table(file, TableTag("OS/2"));
    const auto head = Table(file, TableTag("head"));
    const auto hhea = Table(file, TableTag("hhea"));
    const auto hmtx = Table(file, TableTag("hmtx"));
    const auto post = Table(file, TableTag("post"));
    const auto maxp = Table(file, TableTag("maxp"));
    // Value-initialised, so xHeight and capHeight stay 0 when the OS/2 table is older than version
    // 2.
    FileMetrics m{};
    m.unitsPerEm = U16(head, 18);
    m.xMin = S16(head, 36);
    m.yMin = S16(head, 38);
    m.xMax = S16(head, 40);
    m.yMax = S16(head, 42);
    m.xAvgCharWidth = S16(os2, 2);
    m.fsType = U16(os2, 8);
    m.strikeoutSize = S16(os2, 26);
    m.strikeoutPosition = S16(os2, 28);
    m.fsSelection = U16(os2, 62);
    m.typoAscender = S16(os2, 68);
    m.typoDescender = S16(os2, 70);
    // winAscent and winDescent are unsigned, and the descent is counted downward from the
    // baseline. That is why tmDescent is compared with the scaled value directly, without a sign
    // change.
    m.winAscent = U16(os2, 74);
    m.winDescent = U16(os2, 76);
    m.codePageRange1 = U32(os2, 78);
    if (U16(os2, 0) >= 2) {  // OS/2 version 2 added the x and cap heights
        m.xHeight = S16(os2, 86);
        m.capHeight = S16(os2, 88);
    }
    m.underlinePosition = S16(post, 8);
    m.underlineThickness = S16(post, 10);
    m.numGlyphs = U16(maxp, 4);
    // Only the first numberOfHMetrics glyphs have their own 4-byte hmtx entry (advance, then side
    // bearing), and later glyphs reuse the last advance; hence the min. For example, with 3
    // entries, glyph 7 reads the advance at byte 4*2 = 8.
    const int numberOfHMetrics = U16(hhea, 34);
    for (int g = 0; g < m.numGlyphs; ++g)
        m.advances.push_back(U16(hmtx, 4 * std::min(g, numberOfHMetrics - 1)));
    return m;
}

// GDI's scaling of font units to a pixel em: rounded, halves away from zero.
int Px(int units, int ppem, int unitsPerEm) {
    // For example, 1000 units at 13 ppem with 2048 units per em is 6.35, which rounds to 6. A
    // value of -2.5 rounds to -3, not -2.
    const double v = static_cast<double>(units) * ppem / unitsPerEm;
    return static_cast<int>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

LogFont Lf(std::u16string face, std::int32_t height, std::int32_t weight = FW_NORMAL,
           bool italic = false) {
    LogFont lf;
    lf.faceName = std::move(face);
    lf.height = height;
    lf.weight = weight;
    // The italic field is stored as 1 or 0.
    lf.italic = italic ? 1 : 0;
    return lf;
}

std::string FileName(const Font& f) {
    // Only the file name is compared, so the expectations do not depend on where fonts are
    // installed.
    return std::filesystem::path(f.FilePath()).filename();
}

class FontSystemTest : public ::testing::Test {
  protected:
    // One 96 PPI system shared by every test of this fixture and of CollectionTest for the whole
    // run. A font realised in one test may come from the cache in a later one.
    static FontSystem& Fonts() {
        static FontSystem fonts(96);
        return fonts;
    }
};

// --- Courier New 10 pt at 96 PPI ---------------------------------------------

TEST_F(FontSystemTest, CourierNewTenPointIsLiberationMonoWithGdiMetrics) {
    const auto font = Fonts().CreateFont(Lf(u"Courier New", -13));
    EXPECT_EQ(font->FamilyName(), "Liberation Mono");
    // MatchFace reports that the face was reached through the substitution table, not found under
    // its own name.
    EXPECT_EQ(Fonts().MatchFace(u"Courier New", FW_NORMAL, false).source, FaceSource::Substitute);
    EXPECT_EQ(FileName(*font), "LiberationMono-Regular.ttf");
    EXPECT_TRUE(font->IsTrueType());
    EXPECT_EQ(font->PixelsPerEm(), 13);

    const FileMetrics m = ReadMetrics(ReadFileBytes(font->FilePath()));
    const TextMetric& tm = font->Metrics();
    EXPECT_EQ(tm.tmAscent, Px(m.winAscent, 13, m.unitsPerEm));
    EXPECT_EQ(tm.tmDescent, Px(m.winDescent, 13, m.unitsPerEm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    // Internal leading is the part of the cell above the em: tmHeight minus the 13-pixel em.
    EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - 13);
    // Every printable ASCII advance is 8 pixels at this size, as the loop below checks, so the
    // average and maximum widths are 8 too.
    EXPECT_EQ(tm.tmAveCharWidth, 8);
    EXPECT_EQ(tm.tmMaxCharWidth, 8);
    EXPECT_EQ(tm.tmWeight, 400);
    EXPECT_EQ(tm.tmItalic, 0);
    EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);
    EXPECT_EQ(tm.tmFirstChar, u' ');
    EXPECT_EQ(tm.tmBreakChar, u' ');
    // Fixed pitch: the inverted bit is clear; a TrueType vector font of the
    // modern family (the PDF flags fixed pitch + serif come from these bits).
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);
    EXPECT_EQ(tm.tmPitchAndFamily & (TMPF_TRUETYPE | TMPF_VECTOR), TMPF_TRUETYPE | TMPF_VECTOR);
    // The family sits in the high nibble of tmPitchAndFamily.
    EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, FF_MODERN);

    for (std::int32_t w : font->GetCharWidths(32, 126)) ASSERT_EQ(w, 8);
    // 16 characters at 8 pixels each give 128. The extent's height is the cell height even for
    // empty text, as the next line checks.
    EXPECT_EQ(font->GetTextExtent(u"int main(void) {"), (Size{16 * 8, tm.tmHeight}));
    EXPECT_EQ(font->GetTextExtent(u""), (Size{0, tm.tmHeight}));
}

TEST_F(FontSystemTest, CourierNewAtAThousandPointsGivesWidth600PerEm1000) {
    // A font measured at 1000 pt: pixel widths / PPI * 72 are thousandths of
    // an em, and Courier's are all 600 over the Windows-1252 range.
    const auto font = Fonts().CreateFont(Lf(u"Courier New", -1333));
    for (int code = 32; code <= 255; ++code) {
        // Each byte from 32 to 255 is mapped through Windows-1252, so the loop measures that code
        // page's characters and not just Latin-1.
        const char32_t c = platform::Cp1252ToCodePoint(static_cast<unsigned char>(code));
        // Pixels / 96 * 72 converts to points, which at a 1000-point em are thousandths of an em.
        // lround absorbs the small gap between 999.75 and 1000.
        const double thousandths = font->CharAdvance(c) / 96.0 * 72.0;
        ASSERT_EQ(std::lround(thousandths), 600) << "code " << code;
    }
}

// --- vertical metrics follow the OS/2 win values -----------------------------

TEST_F(FontSystemTest, VerticalMetricsAndAdvancesFollowTheFontTables) {
    struct Case {
        std::u16string face;
        std::int32_t height;
    };
    // The sizes run from a 1-pixel em to a 1333-pixel em, so rounding is checked at both ends of
    // the range.
    const Case cases[] = {
        {u"Arial", -13},   {u"Arial", -11},       {u"Times New Roman", -16},   {u"Tahoma", -11},
        {u"Verdana", -13}, {u"Courier New", -20}, {u"Liberation Sans", -1333}, {u"Arial", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.face) + " " + std::to_string(c.height));
        const auto font = Fonts().CreateFont(Lf(c.face, c.height));
        const FileMetrics m = ReadMetrics(ReadFileBytes(font->FilePath()));
        // A negative height asks for the em, so ppem is its absolute value.
        const int ppem = -c.height;
        const TextMetric& tm = font->Metrics();
        EXPECT_EQ(font->PixelsPerEm(), ppem);
        EXPECT_EQ(tm.tmAscent, Px(m.winAscent, ppem, m.unitsPerEm));
        EXPECT_EQ(tm.tmDescent, Px(m.winDescent, ppem, m.unitsPerEm));
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - ppem);
        EXPECT_EQ(tm.tmAveCharWidth, Px(m.xAvgCharWidth, ppem, m.unitsPerEm));
        EXPECT_EQ(font->GlyphCount(), static_cast<std::uint32_t>(m.numGlyphs));

        // Each advance is the hmtx advance scaled and rounded on its own; an
        // extent is their sum.
        const std::u16string text = u"Wij zagen 0123 \"Quick\" foxes; \u00C5ngstr\u00F6m \u0416";
        std::int32_t sum = 0;
        // The loop steps one UTF-16 unit at a time. That works because every character in this
        // text is in the BMP.
        for (char16_t ch : text) {
            const std::uint16_t glyph = font->GlyphIndex(ch);
            // Each character must be mapped. Otherwise advances[0] would check the missing glyph
            // rather than the character.
            ASSERT_NE(glyph, 0) << "char " << int{ch};
            const int expected = Px(m.advances[glyph], ppem, m.unitsPerEm);
            ASSERT_EQ(font->CharAdvance(ch), expected) << "char " << int{ch};
            sum += expected;
        }
        // The extent is the sum of the separately rounded advances, not a rounding of the
        // unrounded sum.
        EXPECT_EQ(font->GetTextExtent(text), (Size{sum, tm.tmHeight}));
    }
}

TEST_F(FontSystemTest, ArialTenPointLetterAMeasuresSevenByFifteen) {
    const auto font = Fonts().CreateFont(Lf(u"Arial", -13));
    EXPECT_EQ(font->GetTextExtent(u"a"), (Size{7, 15}));
}

TEST_F(FontSystemTest, PositiveHeightIsTheCellAndZeroIsTwelvePoints) {
    const auto cell = Fonts().CreateFont(Lf(u"Courier New", 16));
    const FileMetrics m = ReadMetrics(ReadFileBytes(cell->FilePath()));
    // The em that makes win ascent + descent 16 pixels: 16 * 2048 / 2320.
    const int ppem = Px(16 * m.unitsPerEm, 1, m.winAscent + m.winDescent);
    // 14 is what that rounding gives for this file. The cell is then exactly 16 pixels, with 16 -
    // 14 = 2 pixels of internal leading.
    EXPECT_EQ(ppem, 14);
    EXPECT_EQ(cell->PixelsPerEm(), ppem);
    EXPECT_EQ(cell->Metrics().tmHeight, 16);
    EXPECT_EQ(cell->Metrics().tmInternalLeading, 16 - ppem);
    // The same em asked for as such is the same realised font.
    EXPECT_EQ(Fonts().CreateFont(Lf(u"Courier New", -14)), cell);

    // Height 0 means 12 points: 12*96/72 = 16 pixels at 96 PPI, and 12*120/72 = 20 pixels at 120
    // PPI.
    EXPECT_EQ(Fonts().CreateFont(Lf(u"Courier New", 0))->PixelsPerEm(), 16);
    // A separate system at 120 PPI, with its own cache.
    EXPECT_EQ(FontSystem(120).CreateFont(Lf(u"Courier New", 0))->PixelsPerEm(), 20);
}

TEST_F(FontSystemTest, OutlineMetricsAtTheUnitsPerEmAreTheFontUnits) {
    // At ppem = unitsPerEm every scaled value is the table value itself.
    const auto font = Fonts().CreateFont(Lf(u"Arial", -2048));
    const FileMetrics m = ReadMetrics(ReadFileBytes(font->FilePath()));
    ASSERT_EQ(m.unitsPerEm, 2048);
    const OutlineTextMetric& otm = font->OutlineMetrics();
    EXPECT_EQ(otm.otmEMSquare, 2048u);
    // The outline ascent and descent come from the typographic OS/2 fields, unlike tmAscent and
    // tmDescent, which use the win fields.
    EXPECT_EQ(otm.otmAscent, m.typoAscender);
    EXPECT_EQ(otm.otmDescent, m.typoDescender);
    EXPECT_EQ(otm.otmsCapEmHeight, static_cast<std::uint32_t>(m.capHeight));
    EXPECT_EQ(otm.otmsXHeight, static_cast<std::uint32_t>(m.xHeight));
    // otmrcFontBox is ordered left, top, right, bottom, so yMax is the top and yMin the bottom.
    EXPECT_EQ(otm.otmrcFontBox, (Rect{m.xMin, m.yMax, m.xMax, m.yMin}));
    EXPECT_EQ(otm.otmsUnderscoreSize, m.underlineThickness);
    EXPECT_EQ(otm.otmsUnderscorePosition, m.underlinePosition);
    EXPECT_EQ(otm.otmsStrikeoutSize, static_cast<std::uint32_t>(m.strikeoutSize));
    EXPECT_EQ(otm.otmsStrikeoutPosition, m.strikeoutPosition);
    EXPECT_EQ(otm.otmfsSelection, static_cast<std::uint32_t>(m.fsSelection));
    EXPECT_EQ(otm.otmfsType, static_cast<std::uint32_t>(m.fsType));
    EXPECT_EQ(otm.otmItalicAngle, 0);
    EXPECT_EQ(otm.otmpFamilyName, "Liberation Sans");
    EXPECT_EQ(otm.otmpFaceName, "Liberation Sans");
    EXPECT_EQ(otm.otmpStyleName, "Regular");
    EXPECT_EQ(otm.otmpFullName, "Liberation Sans");
    EXPECT_EQ(otm.otmTextMetrics.tmHeight, font->Metrics().tmHeight);

    // At 13 pixels the same values are scaled and rounded.
    const auto small = Fonts().CreateFont(Lf(u"Arial", -13));
    EXPECT_EQ(small->OutlineMetrics().otmAscent, Px(m.typoAscender, 13, 2048));
    EXPECT_EQ(small->OutlineMetrics().otmsUnderscorePosition, Px(m.underlinePosition, 13, 2048));
}

TEST_F(FontSystemTest, OldOs2TablesGetCapAndXHeightFromTheOutlines) {
    // DejaVu Sans has an OS/2 table of version 1, without sCapHeight.
    const auto font = Fonts().CreateFont(Lf(u"DejaVu Sans", -2048));
    const Bytes file = ReadFileBytes(font->FilePath());
    // This confirms the premise: the OS/2 version is below 2, so ReadMetrics left capHeight and
    // xHeight at 0 and the font must measure them itself.
    ASSERT_LT(U16(Table(file, TableTag("OS/2")), 0), 2);
    EXPECT_GT(font->OutlineMetrics().otmsCapEmHeight, 1400u);  // "H" is 1493 units tall
    EXPECT_LT(font->OutlineMetrics().otmsCapEmHeight, 1600u);
    // Checked as ranges, because the heights are derived from outlines rather than copied from a
    // table field.
    EXPECT_GT(font->OutlineMetrics().otmsXHeight, 1000u);
    EXPECT_LT(font->OutlineMetrics().otmsXHeight, font->OutlineMetrics().otmsCapEmHeight);
}

// --- face resolution -----------------------------------------------------------

TEST_F(FontSystemTest, WindowsFacesMapToOurTable) {
    struct Case {
        std::u16string face;
        std::string family;
        std::string file;
    };
    const Case cases[] = {
        {u"Courier New", "Liberation Mono", "LiberationMono-Regular.ttf"},
        {u"Times New Roman", "Liberation Serif", "LiberationSerif-Regular.ttf"},
        {u"Arial", "Liberation Sans", "LiberationSans-Regular.ttf"},
        {u"Tahoma", "DejaVu Sans", "DejaVuSans.ttf"},
        {u"Verdana", "DejaVu Sans", "DejaVuSans.ttf"},
        {u"MS Sans Serif", "DejaVu Sans", "DejaVuSans.ttf"},
        {u"Symbol", "DejaVu Sans", "DejaVuSans.ttf"},
        {u"  arial ", "Liberation Sans", "LiberationSans-Regular.ttf"},  // case, blanks
        {u"COURIER NEW", "Liberation Mono", "LiberationMono-Regular.ttf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.face));
        // WindowsFaceSubstitute is a static name lookup. The last two cases show that it trims
        // blanks and ignores case.
        EXPECT_EQ(FontSystem::WindowsFaceSubstitute(c.face), c.family);
        const FaceMatch match = Fonts().MatchFace(c.face, FW_NORMAL, false);
        EXPECT_EQ(match.family, c.family);
        EXPECT_EQ(match.source, FaceSource::Substitute);
        EXPECT_EQ(std::filesystem::path(match.file).filename(), c.file);
        EXPECT_TRUE(Fonts().CreateFont(Lf(c.face, -13))->IsTrueType());
    }
    // The name of an installed family has no substitute, and MatchFace finds it under its own
    // name.
    EXPECT_EQ(FontSystem::WindowsFaceSubstitute(u"Liberation Sans"), std::nullopt);
    EXPECT_EQ(Fonts().MatchFace(u"Liberation Serif", FW_NORMAL, false).source,
              FaceSource::Requested);
}

TEST_F(FontSystemTest, MsSansSerifReportsARasterFontLikeGdi) {
    const TextMetric& tm = Fonts().CreateFont(Lf(u"MS Sans Serif", -11))->Metrics();
    // Reported as neither TrueType nor vector, although the file behind it is loaded as TrueType
    // under its own name, as the last check shows.
    EXPECT_EQ(tm.tmPitchAndFamily & (TMPF_TRUETYPE | TMPF_VECTOR), 0);
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, TMPF_FIXED_PITCH);  // variable pitch
    EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, FF_SWISS);
    // The same file under its own name is TrueType.
    EXPECT_NE(
        Fonts().CreateFont(Lf(u"DejaVu Sans", -11))->Metrics().tmPitchAndFamily & TMPF_TRUETYPE, 0);
}

TEST_F(FontSystemTest, WeightAndItalicPickTheStyleFiles) {
    struct Case {
        std::int32_t weight;
        bool italic;
        std::string file;
    };
    const Case cases[] = {
        {FW_NORMAL, false, "LiberationMono-Regular.ttf"},
        {FW_BOLD, false, "LiberationMono-Bold.ttf"},
        {FW_NORMAL, true, "LiberationMono-Italic.ttf"},
        {FW_BOLD, true, "LiberationMono-BoldItalic.ttf"},
        {0, false, "LiberationMono-Regular.ttf"},  // FW_DONTCARE
        {900, false, "LiberationMono-Bold.ttf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto font = Fonts().CreateFont(Lf(u"Courier New", -13, c.weight, c.italic));
        EXPECT_EQ(FileName(*font), c.file);
        EXPECT_FALSE(font->SimulatedBold());
        EXPECT_FALSE(font->SimulatedItalic());
        // Weights from FW_BOLD up pick the bold file and lower ones the regular file, as the cases
        // 0 and 900 show. tmWeight reports the file's 700 or 400, not the requested value.
        const bool bold = c.weight >= FW_BOLD;
        EXPECT_EQ(font->Metrics().tmWeight, bold ? 700 : 400);
        EXPECT_EQ(font->Metrics().tmItalic, c.italic ? 1 : 0);
        // otmItalicAngle is in tenths of a degree, so -120 is the italic files' -12 degrees.
        EXPECT_EQ(font->OutlineMetrics().otmItalicAngle, c.italic ? -120 : 0);
        EXPECT_EQ(font->Metrics().tmAveCharWidth, 8);
    }
}

TEST_F(FontSystemTest, AMissingStyleIsSimulatedAndBoldWidensEachGlyph) {
    // DejaVu Math TeX Gyre comes in one style only.
    const auto regular = Fonts().CreateFont(Lf(u"DejaVu Math TeX Gyre", -13));
    const auto bold = Fonts().CreateFont(Lf(u"DejaVu Math TeX Gyre", -13, FW_BOLD));
    const auto italic = Fonts().CreateFont(Lf(u"DejaVu Math TeX Gyre", -13, FW_NORMAL, true));
    ASSERT_EQ(Fonts().MatchFace(u"DejaVu Math TeX Gyre", FW_BOLD, false).source,
              FaceSource::Requested);
    EXPECT_EQ(bold->FilePath(), regular->FilePath());
    EXPECT_TRUE(bold->SimulatedBold());
    EXPECT_FALSE(bold->SimulatedItalic());
    EXPECT_EQ(bold->Metrics().tmWeight, FW_BOLD);
    // Simulated bold adds one pixel to each advance: "m" is one wider, and "abc" is three wider.
    // The cell height does not change.
    EXPECT_EQ(bold->CharAdvance(U'm'), regular->CharAdvance(U'm') + 1);
    EXPECT_EQ(bold->TextWidth(u"abc"), regular->TextWidth(u"abc") + 3);
    EXPECT_EQ(bold->Metrics().tmHeight, regular->Metrics().tmHeight);

    EXPECT_TRUE(italic->SimulatedItalic());
    EXPECT_EQ(italic->Metrics().tmItalic, 1);
    // Simulated italic leaves every advance as it was.
    EXPECT_EQ(italic->TextWidth(u"abc"), regular->TextWidth(u"abc"));
}

TEST_F(FontSystemTest, UnknownFacesFallBackToASansTrueTypeFace) {
    // An unknown name and an empty name both fall back.
    for (std::u16string face : {u"No Such Face 4711", u""}) {
        SCOPED_TRACE(platform::Utf16ToUtf8(face));
        EXPECT_EQ(Fonts().MatchFace(face, FW_NORMAL, false).source, FaceSource::Fallback);
        const auto font = Fonts().CreateFont(Lf(face, -13));
        EXPECT_TRUE(font->IsTrueType());
        EXPECT_FALSE(font->FamilyName().empty());
        EXPECT_EQ(font->Metrics().tmPitchAndFamily & 0xF0, FF_SWISS);
        EXPECT_GT(font->TextWidth(u"fallback"), 0);
    }
}

// --- glyphs --------------------------------------------------------------------

TEST_F(FontSystemTest, MissingCharactersTakeTheMissingGlyphsWidth) {
    const auto font = Fonts().CreateFont(Lf(u"Arial", -13));
    // Glyph 0 is the missing glyph, and its advance is what every unmapped character measures.
    const std::int32_t missing = font->GlyphAdvance(0);
    EXPECT_GT(missing, 0);
    EXPECT_EQ(font->GlyphIndex(U'\u4E00'), 0);  // no CJK in Liberation Sans
    EXPECT_EQ(font->CharAdvance(U'\u4E00'), missing);
    // A surrogate pair is one (missing) character; an unpaired surrogate one
    // character too.
    EXPECT_EQ(font->GlyphIndex(U'\U0001F600'), 0);
    EXPECT_EQ(font->TextWidth(u"\U0001F600"), missing);
    EXPECT_EQ(font->TextWidth(std::u16string(1, char16_t{0xD800})), missing);
    EXPECT_EQ(font->TextWidth(u"a\U0001F600b"),
              font->CharAdvance(U'a') + missing + font->CharAdvance(U'b'));
    // The range includes both ends, so two characters give two widths.
    EXPECT_EQ(font->GetCharWidths(U'\u4E00', U'\u4E01'),
              (std::vector<std::int32_t>{missing, missing}));
}

TEST_F(FontSystemTest, SupplementaryCharactersAreMeasuredThroughTheFullMap) {
    // DejaVu Sans maps some characters beyond the BMP (mathematical letters).
    const auto font = Fonts().CreateFont(Lf(u"DejaVu Sans", -13));
    const auto& map = font->CharacterMap();
    const auto it =
        std::find_if(map.begin(), map.end(), [](const CharGlyph& cg) { return cg.code > 0xFFFF; });
    ASSERT_NE(it, map.end());
    const char32_t c = it->code;
    // Encodes c as a UTF-16 surrogate pair: subtract 0x10000, then add the high 10 bits to 0xD800
    // and the low 10 bits to 0xDC00. For example, U+1D400 becomes 0xD835 0xDC00.
    const char16_t pair[] = {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                             static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
    EXPECT_EQ(font->GlyphIndex(c), it->glyph);
    // TextWidth must join the two units into one character and look it up in the full map.
    // Measured as two characters, each would count as an unpaired surrogate, which gets the
    // missing glyph's width.
    EXPECT_EQ(font->TextWidth(std::u16string_view(pair, 2)), font->GlyphAdvance(it->glyph));
}

TEST_F(FontSystemTest, CharacterMapAndItsReverse) {
    const auto font = Fonts().CreateFont(Lf(u"Arial", -13));
    const auto& map = font->CharacterMap();
    ASSERT_FALSE(map.empty());
    EXPECT_TRUE(std::is_sorted(map.begin(), map.end(), [](const CharGlyph& a, const CharGlyph& b) {
        return a.code < b.code;
    }));
    for (char32_t c : {U'A', U'z', U'\u00E9', U'\u20AC', U'\u0416'}) {
        const std::uint16_t glyph = font->GlyphIndex(c);
        ASSERT_NE(glyph, 0);
        EXPECT_TRUE(std::any_of(map.begin(), map.end(), [&](const CharGlyph& cg) {
            return cg.code == c && cg.glyph == glyph;
        }));
        // CharForGlyph inverts the map for each of these glyphs.
        EXPECT_EQ(font->CharForGlyph(glyph), c);
    }
    // The missing glyph and index 0xFFFF give 0, not a character.
    EXPECT_EQ(font->CharForGlyph(0), 0u);
    EXPECT_EQ(font->CharForGlyph(0xFFFF), 0u);
    // A range whose first character is above its last gives an empty vector.
    EXPECT_TRUE(font->GetCharWidths(U'b', U'a').empty());
}

TEST_F(FontSystemTest, AbcWidthsAddUpToTheAdvance) {
    const auto font = Fonts().CreateFont(Lf(u"Times New Roman", -40));
    for (char32_t c : {U'f', U'j', U'W', U'.', U' '}) {
        const AbcWidth abc = font->GetCharAbcWidths(c);
        // A and C are signed side bearings and B is the unsigned ink width. B is cast before the
        // addition so that negative bearings add correctly.
        EXPECT_EQ(abc.abcA + static_cast<std::int32_t>(abc.abcB) + abc.abcC, font->CharAdvance(c));
    }
    // A space has no ink, so B is 0 and its whole advance is in A and C.
    EXPECT_EQ(font->GetCharAbcWidths(U' ').abcB, 0u);
    EXPECT_GT(font->GetCharAbcWidths(U'W').abcB, 30u);
}

// --- font data -------------------------------------------------------------------

TEST_F(FontSystemTest, FontDataIsTheFileOrOneTable) {
    const auto font = Fonts().CreateFont(Lf(u"Courier New", -13));
    const Bytes file = ReadFileBytes(font->FilePath());
    ASSERT_FALSE(file.empty());
    // Tag 0 returns the whole file, byte for byte.
    EXPECT_EQ(font->GetFontData(0), file);

    const Bytes head = font->GetFontData(TableTag("head"));
    ASSERT_EQ(head.size(), 54u);
    EXPECT_EQ(U32(head, 12), 0x5F0F3CF5u);  // magicNumber
    const auto onDisk = Table(file, TableTag("head"));
    // The same bytes as the table's span in the file on disk.
    EXPECT_TRUE(std::equal(head.begin(), head.end(), onDisk.begin(), onDisk.end()));

    // A tag the file does not contain gives empty data.
    EXPECT_TRUE(font->GetFontData(TableTag("CFF ")).empty());
    EXPECT_TRUE(font->GetFontData(TableTag("zzzz")).empty());
    // kWholeCollection gives nothing for a plain font file.
    EXPECT_TRUE(font->GetFontData(kWholeCollection).empty());  // not a collection
}

class CollectionTest : public FontSystemTest {
  protected:
    // A TrueType Collection of two font files: each face's table directory is
    // its file's, with the table offsets moved to where the file now starts.
    static Bytes MakeCollection(const std::vector<Bytes>& fonts) {
        // Header: the "ttcf" tag, version 1.0, the face count, then one 32-bit offset per face, 12
        // + 4n bytes in all.
        Bytes ttc(12 + 4 * fonts.size(), 0);
        PutU32(ttc, 0, TableTag("ttcf"));
        PutU32(ttc, 4, 0x00010000);
        PutU32(ttc, 8, static_cast<std::uint32_t>(fonts.size()));
        for (std::size_t f = 0; f < fonts.size(); ++f) {
            // Each face starts where the collection currently ends. With two faces the first
            // starts at 12 + 8 = 20.
            const auto base = static_cast<std::uint32_t>(ttc.size());
            PutU32(ttc, 12 + 4 * f, base);
            Bytes copy = fonts[f];
            // In a collection, table offsets count from the start of the collection, so each
            // record's offset field (+8) is moved by base. Lengths and checksums are kept.
            for (std::size_t i = 0; i < U16(copy, 4); ++i)
                PutU32(copy, 12 + 16 * i + 8, U32(copy, 12 + 16 * i + 8) + base);
            ttc.insert(ttc.end(), copy.begin(), copy.end());
            // Pads to a multiple of 4 so the next face starts aligned. For example, a size of 1001
            // becomes 1004.
            ttc.resize((ttc.size() + 3) & ~std::size_t{3}, 0);
        }
        return ttc;
    }

    // tmp_ is declared before dir_, and members are initialised in declaration order, so the
    // directory exists when dir_ reads its path.
    lumetra::testing::TempDir tmp_;
    const std::filesystem::path dir_{tmp_.Path()};
};

TEST_F(CollectionTest, ACollectionFaceGetsAStandaloneFile) {
    const auto mono = Fonts().CreateFont(Lf(u"Courier New", -13));
    const auto sans = Fonts().CreateFont(Lf(u"Arial", -13));
    const Bytes sansFile = ReadFileBytes(sans->FilePath());
    const Bytes ttc = MakeCollection({ReadFileBytes(mono->FilePath()), sansFile});
    const auto ttcPath = dir_ / "pair.ttc";
    WriteFileBytes(ttcPath, ttc);

    FaceMatch face;
    face.file = ttcPath.string();
    // Index 1 is the second face in the collection, the sans file.
    face.index = 1;
    face.source = FaceSource::File;
    const auto fromTtc = Fonts().CreateFont(Lf(u"", -13), face);
    // The same family, height and widths as the sans font loaded from its own file show that the
    // right face was read.
    EXPECT_EQ(fromTtc->FamilyName(), "Liberation Sans");
    EXPECT_EQ(fromTtc->Metrics().tmHeight, sans->Metrics().tmHeight);
    EXPECT_EQ(fromTtc->TextWidth(u"Collection"), sans->TextWidth(u"Collection"));
    // kWholeCollection returns the collection file unchanged, while a single tag returns only this
    // face's copy of the table.
    EXPECT_EQ(fromTtc->GetFontData(kWholeCollection), ttc);
    EXPECT_EQ(fromTtc->GetFontData(TableTag("OS/2")), sans->GetFontData(TableTag("OS/2")));

    // Tag 0: a font file of the face's own tables, each equal to the
    // original's (head but for its checksum adjustment), and the whole file
    // summing to 0xB1B0AFBA.
    const Bytes standalone = fromTtc->GetFontData(0);
    ASSERT_GT(standalone.size(), 12u);
    EXPECT_EQ(U32(standalone, 0), 0x00010000u);
    EXPECT_EQ(U16(standalone, 4), U16(sansFile, 4));
    for (std::size_t i = 0; i < U16(sansFile, 4); ++i) {
        const std::uint32_t tag = U32(sansFile, 12 + 16 * i);
        // Tables are found by tag, so their order and offsets in the standalone file may differ
        // from the original.
        Bytes mine(Table(standalone, tag).begin(), Table(standalone, tag).end());
        Bytes theirs(Table(sansFile, tag).begin(), Table(sansFile, tag).end());
        if (tag == TableTag("head")) {
            // Offset 8 of head is the checksum adjustment. It is zeroed in both copies, so only
            // the other head fields are compared.
            PutU32(mine, 8, 0);
            PutU32(theirs, 8, 0);
        }
        EXPECT_EQ(mine, theirs) << "table " << i;
    }
    std::uint32_t sum = 0;
    // Summed as big-endian 32-bit words, with unsigned wraparound.
    for (std::size_t at = 0; at + 4 <= standalone.size(); at += 4) sum += U32(standalone, at);
    EXPECT_EQ(standalone.size() % 4, 0u);
    EXPECT_EQ(sum, 0xB1B0AFBAu);

    // FreeType reads it as the same face.
    const auto standalonePath = dir_ / "face1.ttf";
    WriteFileBytes(standalonePath, standalone);
    face.file = standalonePath.string();
    face.index = 0;
    const auto reread = Fonts().CreateFont(Lf(u"", -13), face);
    EXPECT_EQ(reread->TextWidth(u"Collection"), sans->TextWidth(u"Collection"));
    EXPECT_EQ(reread->OutlineMetrics().otmpFullName, "Liberation Sans");
}

TEST_F(CollectionTest, UnreadableFilesThrow) {
    const auto junk = dir_ / "junk.ttf";
    // 100 identical bytes, which do not form a valid font header.
    WriteFileBytes(junk, Bytes(100, 0x41));
    FaceMatch face;
    face.file = junk.string();
    face.source = FaceSource::File;
    // A file FreeType cannot parse and a path that does not exist both raise FontError instead of
    // giving a fallback font.
    EXPECT_THROW(Fonts().CreateFont(Lf(u"", -13), face), FontError);
    face.file = (dir_ / "absent.ttf").string();
    EXPECT_THROW(Fonts().CreateFont(Lf(u"", -13), face), FontError);
}

// --- character sets and the face list ----------------------------------------------

TEST_F(FontSystemTest, CharsetsComeFromTheCodePageRanges) {
    const auto font = Fonts().CreateFont(Lf(u"Arial", -13));
    const FileMetrics m = ReadMetrics(ReadFileBytes(font->FilePath()));
    ASSERT_EQ(m.codePageRange1 & (1u << 6), 0u);  // no Arabic in Liberation Sans
    const auto& charsets = font->Charsets();
    EXPECT_THAT(charsets, Contains(ANSI_CHARSET));
    EXPECT_THAT(charsets, Contains(RUSSIAN_CHARSET));
    EXPECT_THAT(charsets, Contains(EASTEUROPE_CHARSET));
    EXPECT_THAT(charsets, Contains(GREEK_CHARSET));
    EXPECT_THAT(charsets, Not(Contains(ARABIC_CHARSET)));
    EXPECT_THAT(charsets, Not(Contains(SYMBOL_CHARSET)));
    // ANSI comes first in the list.
    EXPECT_EQ(charsets.front(), ANSI_CHARSET);
    // FaceCharsets answers by name: the Windows name and the family it maps to give the same list
    // as the realised font.
    EXPECT_EQ(Fonts().FaceCharsets(u"Arial"), charsets);
    EXPECT_EQ(Fonts().FaceCharsets(u"Liberation Sans"), charsets);

    // tmCharSet: the asked set when the face has it, else ANSI.
    LogFont lf = Lf(u"Arial", -13);
    lf.charSet = RUSSIAN_CHARSET;
    EXPECT_EQ(Fonts().CreateFont(lf)->Metrics().tmCharSet, RUSSIAN_CHARSET);
    lf.charSet = ARABIC_CHARSET;
    EXPECT_EQ(Fonts().CreateFont(lf)->Metrics().tmCharSet, ANSI_CHARSET);
    lf.charSet = DEFAULT_CHARSET;
    // DEFAULT_CHARSET is not a set of its own, so it also reports ANSI.
    EXPECT_EQ(Fonts().CreateFont(lf)->Metrics().tmCharSet, ANSI_CHARSET);
}

TEST_F(FontSystemTest, InstalledFacesAreSortedAndUnique) {
    const auto faces = Fonts().InstalledFaces();
    EXPECT_THAT(faces, Contains("Liberation Mono"));
    EXPECT_THAT(faces, Contains("Liberation Sans"));
    EXPECT_THAT(faces, Contains("DejaVu Sans"));
    auto lower = [](const std::string& s) { return platform::AnsiLowerCase(s); };
    // Compared lower-cased with strict less-than. This checks case-insensitive order and that no
    // two names differ only in case.
    for (std::size_t i = 1; i < faces.size(); ++i) EXPECT_LT(lower(faces[i - 1]), lower(faces[i]));
}

// --- caching and threads --------------------------------------------------------

TEST_F(FontSystemTest, FontsAreSharedPerFaceSizeAndStyle) {
    const auto a = Fonts().CreateFont(Lf(u"Courier New", -13));
    EXPECT_EQ(Fonts().CreateFont(Lf(u"Courier New", -13)), a);
    EXPECT_EQ(Fonts().CreateFont(Lf(u"Liberation Mono", -13)), a);  // the same face
    EXPECT_NE(Fonts().CreateFont(Lf(u"Courier New", -14)), a);
    EXPECT_NE(Fonts().CreateFont(Lf(u"Courier New", -13, FW_BOLD)), a);
    LogFont underlined = Lf(u"Courier New", -13);
    // Underline makes a separate cache entry but changes no metric other than tmUnderlined.
    underlined.underline = 1;
    const auto u = Fonts().CreateFont(underlined);
    EXPECT_NE(u, a);
    EXPECT_EQ(u->Metrics().tmUnderlined, 1);
    EXPECT_EQ(u->Metrics().tmHeight, a->Metrics().tmHeight);
    // Instance() returns the same object on every call.
    EXPECT_EQ(&FontSystem::Instance(), &FontSystem::Instance());
}

TEST_F(FontSystemTest, SeveralSystemsAndThreadsMeasureAlike) {
    const std::int32_t expected = Fonts().CreateFont(Lf(u"Arial", -13))->TextWidth(u"threads");
    std::vector<std::int32_t> results(4, 0);
    std::vector<std::thread> threads;
    // Even-numbered threads use shared at the same time, and each odd thread builds its own
    // system. This exercises both concurrent use of one system and several systems side by side.
    FontSystem shared(96);
    for (std::size_t t = 0; t < results.size(); ++t) {
        // t is captured by value, so each thread writes only its own slot. results is sized before
        // any thread starts, so the vector never reallocates while they run.
        threads.emplace_back([&, t] {
            FontSystem own(96);
            FontSystem& fonts = t % 2 ? own : shared;
            std::int32_t w = 0;
            for (int i = 0; i < 20; ++i) {
                // Alternating the substituted name and the family name reaches the same face
                // through two names.
                const auto font = fonts.CreateFont(Lf(i % 2 ? u"Arial" : u"Liberation Sans", -13));
                w = font->TextWidth(u"threads");
                (void)font->GetFontData(TableTag("head"));
            }
            results[t] = w;
        });
    }
    // Every thread is joined before results are read, which makes their writes visible here.
    for (auto& th : threads) th.join();
    for (std::int32_t r : results) EXPECT_EQ(r, expected);
}

}  // namespace
}  // namespace lumetra::gdi
