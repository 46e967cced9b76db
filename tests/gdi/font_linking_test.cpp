// Font linking: which installed face draws the characters a font lacks, and
// how a canvas draws a text that needs one (runs of one face, each with its
// own font selection, advances and baseline).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/emf_reader.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/gdi/font_system.h"

namespace lumetra::gdi {
namespace {

// One FontSystem at 96 PPI, built on the first call and kept for the whole run, so every test here
// shares its cache. The identity checks below (CreateFont returning the very Font a link holds,
// LinkedFont answering with the same LinkedFace) depend on all calls going to this one object.
FontSystem& Fonts() {
    static FontSystem fonts(96);
    return fonts;
}

// Only face, height and weight are set; every other field keeps LogFont's default. A negative
// height asks for the em in pixels: -20 gives PixelsPerEm 20, as TheLinkedFaceKeepsWeightAndSize
// checks.
LogFont Lf(std::u16string face, std::int32_t height, std::int32_t weight = FW_NORMAL) {
    LogFont lf;
    lf.faceName = std::move(face);
    lf.height = height;
    lf.weight = weight;
    return lf;
}

// A U+10FFFD (plane 16 private use) no installed face maps.
constexpr char32_t kNobodyHasIt = 0x10FFFD;

TEST(FontLinking, MissingCharactersGoToAnOutlineFaceThatHasThem) {
    const auto mono = Fonts().CreateFont(Lf(u"Courier New", -13));
    struct Case {
        char32_t c;
        const char* what;
    };
    const Case cases[] = {
        {U'\u65E5', "CJK ideograph"},
        {U'\u2713', "check mark"},
        {U'\U0001F600', "emoji beyond the BMP"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Glyph 0 is the missing glyph. Asserting it first makes sure the case truly needs a link
        // and does not pass because the base font already draws the character.
        ASSERT_EQ(mono->GlyphIndex(k.c), 0);
        const LinkedFace* linked = Fonts().LinkedFont(*mono, k.c);
        ASSERT_NE(linked, nullptr);
        const Font& f = *linked->font;
        EXPECT_NE(f.GlyphIndex(k.c), 0);
        EXPECT_TRUE(f.IsTrueType());  // glyf outlines: what a PDF embeds
        // The linked font is realised at the base font's em, so a linked run keeps the size of the
        // text around it.
        EXPECT_EQ(f.PixelsPerEm(), mono->PixelsPerEm());
        // The name has to fit a LOGFONT face field, so it must be strictly shorter than
        // kLfFaceSize.
        EXPECT_LT(linked->faceName.size(), kLfFaceSize);
        // Whoever meets the face name in a LOGFONT finds the same font.
        LogFont lf = Lf(linked->faceName, -13);
        // The charset the link reports goes into the request too, so the lookup repeats both
        // fields the link gave.
        lf.charSet = linked->charSet;
        // Pointer equality: the same cached Font object, not just an equal one.
        EXPECT_EQ(Fonts().CreateFont(lf), linked->font);
        // Asked again: the cached answer.
        EXPECT_EQ(Fonts().LinkedFont(*mono, k.c), linked);
    }
    // fontconfig's order for a monospaced family puts a monospaced face with
    // the glyph first.
    const LinkedFace* check = Fonts().LinkedFont(*mono, U'\u2713');
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(platform::Utf16ToUtf8(check->faceName), "DejaVu Sans Mono");
}

TEST(FontLinking, NoLinkWhereTheFontHasTheGlyphOrNobodyHasIt) {
    const auto mono = Fonts().CreateFont(Lf(u"Courier New", -13));
    // None of these gets a link: characters the base font maps, the control characters tab and
    // DEL, a code point no installed face maps, a lone high surrogate, and 0x110000, which is one
    // past the last Unicode code point.
    for (const char32_t c : {U'a', U'\u00E9', U'\u0416', U'\u2014', U'\t', U'\x7F', kNobodyHasIt,
                             char32_t{0xD800}, char32_t{0x110000}}) {
        // Traced as a number, because several of these are not printable or not valid characters.
        SCOPED_TRACE(static_cast<std::uint32_t>(c));
        EXPECT_EQ(Fonts().LinkedFont(*mono, c), nullptr);
    }
}

TEST(FontLinking, TheLinkedFaceKeepsWeightAndSize) {
    const auto bold = Fonts().CreateFont(Lf(u"Arial", -20, FW_BOLD));
    const LinkedFace* linked = Fonts().LinkedFont(*bold, U'\u65E5');
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->font->PixelsPerEm(), 20);
    // RequestedWeight keeps what the LOGFONT asked for, while tmWeight on the next line reports
    // what was realised.
    EXPECT_EQ(linked->font->RequestedWeight(), FW_BOLD);
    EXPECT_GE(linked->font->Metrics().tmWeight, FW_BOLD);  // a bold file or simulated bold
}

// --- drawing through a canvas -----------------------------------------------

struct Recorded {
    std::vector<std::string> faces;  // font created, by object index
    std::vector<std::string> log;    // selections and texts in order
    // Each ExtTextOutW record in order, kept whole so tests can check reference points, advances,
    // options and rectangles.
    std::vector<EmfText> texts;
};

// Walks the EMF records and keeps only what these tests compare. Created fonts are kept by face
// name, and selections of those fonts, texts, text alignments and the x of move-to records go into
// one ordered log. Every other record type is dropped.
Recorded Read(const std::vector<std::uint8_t>& emf) {
    Recorded out;
    // Face names indexed by EMF object index. There are 64 slots, and .at() throws for a higher
    // index, so the test fails instead of writing past the end.
    std::vector<std::string> byIndex(64);
    const EmfReader reader(emf);
    for (const EmfRecord& r : reader.Records()) {
        switch (r.Type()) {
            case EMR_EXTCREATEFONTINDIRECTW: {
                const EmfCreateFont f = r.CreateFont();
                byIndex.at(f.index) = platform::Utf16ToUtf8(f.font.faceName);
                out.faces.push_back(byIndex.at(f.index));
                break;
            }
            case EMR_SELECTOBJECT:
                // A selection is logged only for a font created earlier in this stream. Other
                // handles, and values past the table, are skipped.
                if (r.Value() < byIndex.size() && !byIndex[r.Value()].empty())
                    out.log.push_back("select " + byIndex[r.Value()]);
                break;
            case EMR_EXTTEXTOUTW:
                out.texts.push_back(r.Text());
                // The log holds the text as UTF-8, so a test can compare the split into runs as
                // plain strings.
                out.log.push_back("text " + platform::Utf16ToUtf8(out.texts.back().text));
                break;
            case EMR_SETTEXTALIGN:
                out.log.push_back("align " + std::to_string(r.Value()));
                break;
            case EMR_MOVETOEX:
                out.log.push_back("moveto " + std::to_string(r.PointValue().x));
                break;
            default:
                break;
        }
    }
    return out;
}

// Every test starts with the base font selected and linking on against the shared FontSystem.
// Finish turns linking off, closes the recording and parses it with Read.
class LinkingCanvas : public ::testing::Test {
  protected:
    // Courier New 10 pt selected, TA_TOP, linking on.
    void SetUp() override {
        font_ = emf_.CreateFont(Lf(u"Courier New", -13));
        emf_.SelectObject(font_);
        emf_.EnableFontLinking(Fonts());
    }
    Recorded Finish() {
        emf_.DisableFontLinking();
        return Read(emf_.Finish());
    }
    EmfRecorder emf_;
    GdiHandle font_;
};

// The same two calls go to a plain recorder and to the linking one. Every character here is in the
// base font, so the two byte streams must be equal: linking adds no records to text it does not
// split.
TEST_F(LinkingCanvas, ATextTheFontHasIsRecordedAsWithoutLinking) {
    EmfRecorder plain;
    plain.SelectObject(plain.CreateFont(Lf(u"Courier New", -13)));
    const int dx[] = {8, 8, 8, 8};
    // Both recorders are driven through the Canvas interface, so both calls reach ExtTextOutW the
    // same way.
    for (Canvas* c : {static_cast<Canvas*>(&plain), static_cast<Canvas*>(&emf_)}) {
        c->ExtTextOutW(10, 20, 0, nullptr, u"caf\u00E9", dx);
        c->ExtTextOutW(10, 40, 0, nullptr, u"\u0416\u2014", nullptr);
    }
    emf_.DisableFontLinking();
    EXPECT_EQ(emf_.Finish(), plain.Finish());
}

TEST_F(LinkingCanvas, EachFaceGetsItsOwnSelectionAndText) {
    const auto mono = Fonts().CreateFont(Lf(u"Courier New", -13));
    const LinkedFace* cjk = Fonts().LinkedFont(*mono, U'\u65E5');
    const LinkedFace* emoji = Fonts().LinkedFont(*mono, U'\U0001F600');
    ASSERT_TRUE(cjk && emoji);
    const std::string cjkName = platform::Utf16ToUtf8(cjk->faceName);
    const std::string emojiName = platform::Utf16ToUtf8(emoji->faceName);

    // Layout's advances: one per code unit, 0 for a pair's second half.
    const std::u16string text = u"a\u65E5\u672C b\U0001F600c";
    // One advance per UTF-16 unit: a 8, the two ideographs 13 each, the space 8, b 8, the emoji's
    // pair 15 then 0, and c 8. That makes eight units, matching the text.
    const std::vector<int> dx = {8, 13, 13, 8, 8, 15, 0, 8};
    ASSERT_EQ(dx.size(), text.size());
    emf_.ExtTextOutW(100, 50, 0, nullptr, text, dx.data());
    emf_.ExtTextOutW(100, 70, 0, nullptr, u"\u65E5", dx.data());  // the font object is reused
    const Recorded r = Finish();

    // The text splits into runs where the face changes: "a", the two ideographs, " b", the emoji
    // and "c". After each linked run the base font is selected again. The second call adds one
    // more linked run and a final reselection of the base font.
    EXPECT_EQ(r.log, (std::vector<std::string>{"select Courier New", "text a", "select " + cjkName,
                                               "text \u65E5\u672C", "select Courier New", "text  b",
                                               "select " + emojiName, "text \U0001F600",
                                               "select Courier New", "text c", "select " + cjkName,
                                               "text \u65E5", "select Courier New"}));
    // Only three fonts are created, one per face, although the CJK face is selected in both calls.
    EXPECT_EQ(r.faces, (std::vector<std::string>{"Courier New", cjkName, emojiName}));
    ASSERT_EQ(r.texts.size(), 6u);
    // Each run starts where the advances before it end ...
    const std::vector<int> xs = {100, 108, 134, 150, 165, 100};
    // The x values follow from dx: 100; 100+8 = 108; 108+13+13 = 134; 134+8+8 = 150; 150+15+0 =
    // 165. The second call starts again at 100.
    for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_EQ(r.texts[i].reference.x, xs[i]) << i;
    // A run's dx is the slice of the caller's array for its own code units, including the 0 for
    // the pair's second half.
    EXPECT_EQ(r.texts[1].dx, (std::vector<std::int32_t>{13, 13}));
    EXPECT_EQ(r.texts[3].dx, (std::vector<std::int32_t>{15, 0}));
    // ... and stands on the same baseline (TA_TOP: the tops differ by the
    // difference of the ascents).
    const int ascent = mono->Metrics().tmAscent;
    EXPECT_EQ(r.texts[0].reference.y, 50);
    EXPECT_EQ(r.texts[1].reference.y, 50 + ascent - cjk->font->Metrics().tmAscent);
    EXPECT_EQ(r.texts[3].reference.y, 50 + ascent - emoji->font->Metrics().tmAscent);
}

TEST_F(LinkingCanvas, WithoutDxTheRunsAreMeasuredInTheirFaces) {
    const auto mono = Fonts().CreateFont(Lf(u"Courier New", -13));
    const LinkedFace* check = Fonts().LinkedFont(*mono, U'\u2713');
    ASSERT_NE(check, nullptr);
    // With TA_UPDATECP the text starts at the current position set by MoveTo, so the 0, 0 passed
    // to ExtTextOutW is not where it is drawn.
    emf_.SetTextAlign(TA_BASELINE | TA_UPDATECP);
    emf_.MoveTo(10, 30);
    emf_.ExtTextOutW(0, 0, 0, nullptr, u"ab\u2713\u2713c", nullptr);
    const Recorded r = Finish();
    // No dx is given, so each run is measured in its own face: a from the base font, v from the
    // linked face.
    const int a = mono->CharAdvance(U'a'), v = check->font->CharAdvance(U'\u2713');
    ASSERT_EQ(r.texts.size(), 3u);
    EXPECT_EQ(r.texts[0].dx, (std::vector<std::int32_t>{a, a}));
    EXPECT_EQ(r.texts[1].dx, (std::vector<std::int32_t>{v, v}));
    // The second run begins after "ab", at x = 10 + 2a. It shares y = 30 with the first run,
    // because TA_BASELINE puts every run's reference on the baseline.
    EXPECT_EQ(r.texts[1].reference, (Point{10 + 2 * a, 30}));  // baseline: no shift
    EXPECT_EQ(r.texts[2].reference, (Point{10 + 2 * a + 2 * v, 30}));
    // Drawn without TA_UPDATECP, the alignment put back, and the current
    // position moved past the whole text.
    const std::string drawn = std::to_string(TA_BASELINE);
    const std::string asked = std::to_string(TA_BASELINE | TA_UPDATECP);
    // The last record moves the current position to the end of all three runs: 2a for "ab", 2v for
    // the two check marks and a for "c".
    EXPECT_EQ(r.log.back(), "moveto " + std::to_string(10 + 3 * a + 2 * v));
    EXPECT_NE(std::find(r.log.begin(), r.log.end(), "align " + drawn), r.log.end());
    EXPECT_EQ(r.log[r.log.size() - 2], "align " + asked);
}

TEST_F(LinkingCanvas, RightAlignedTextEndsAtTheReference) {
    const int dx[] = {8, 13, 8};
    emf_.SetTextAlign(TA_RIGHT);
    emf_.ExtTextOutW(200, 0, 0, nullptr, u"a\u65E5b", dx);
    const Recorded r = Finish();
    ASSERT_EQ(r.texts.size(), 3u);
    // With TA_RIGHT the whole text, 8+13+8 = 29 wide, ends at x = 200. Each run is recorded from
    // its left edge, which is 200 minus the width from that run to the end: 29, 21 and 8.
    EXPECT_EQ(r.texts[0].reference.x, 200 - 29);
    EXPECT_EQ(r.texts[1].reference.x, 200 - 21);
    EXPECT_EQ(r.texts[2].reference.x, 200 - 8);
}

TEST_F(LinkingCanvas, ACharacterNoFaceHasStaysInTheFont) {
    const std::u16string text = u"a\U0010FFFDb";
    // A character that no face maps gets no link, so the text stays one run in the base font,
    // recorded unchanged with its surrogate pair.
    emf_.ExtTextOutW(0, 0, 0, nullptr, text, nullptr);
    const Recorded r = Finish();
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_EQ(r.texts[0].text, text);
}

TEST_F(LinkingCanvas, OnlyTheFirstRunFillsTheOpaqueRectangle) {
    const int dx[] = {8, 13};
    const Rect box{0, 0, 21, 16};
    emf_.ExtTextOutW(0, 0, ETO_OPAQUE | ETO_CLIPPED, &box, u"a\u65E5", dx);
    const Recorded r = Finish();
    ASSERT_EQ(r.texts.size(), 2u);
    // ETO_OPAQUE fills the rectangle before drawing. If it stayed on the second run, that fill
    // would paint over the glyphs the first run had already drawn. ETO_CLIPPED and the same
    // rectangle stay on every run, so all runs are clipped alike.
    EXPECT_EQ(r.texts[0].options, ETO_OPAQUE | ETO_CLIPPED);
    EXPECT_EQ(r.texts[1].options, ETO_CLIPPED);
    EXPECT_EQ(r.texts[1].rect, box);
}

}  // namespace
}  // namespace lumetra::gdi
