// The QuattroPro for Windows notebook writer (.wb1): BOF, the fonts, the
// palette and the styles of the cells, then the cell records between the
// begin and end records of the page, EOF.

#include "sheet/quattro_pro_engine.h"

#include <algorithm>
#include <array>

#include "platform/codepage.h"
#include "sheet/detail/flat_records.h"

namespace lumetra::sheet {

namespace {

using detail::AppendRecord;
using detail::RecordBody;

constexpr std::uint16_t kBof = 0x0000;
constexpr std::uint16_t kEof = 0x0001;
constexpr std::uint16_t kNumber = 0x000E;
constexpr std::uint16_t kLabel = 0x000F;
constexpr std::uint16_t kBeginPage = 0x00CA;
constexpr std::uint16_t kEndPage = 0x00CB;
constexpr std::uint16_t kStyle = 0x00CE;
constexpr std::uint16_t kFont = 0x00CF;
constexpr std::uint16_t kPalette = 0x00E8;

constexpr std::size_t kMaxLabelBytes = 250;
constexpr std::size_t kFontNameBytes = 32;
constexpr std::size_t kPaletteSize = 16;

// The format code of a cell by its kind.
std::uint8_t FormatCode(int kind) {
    switch (kind) {
        case ckInteger:
        case ckReal:
            return 0;
        case ckCurrency:
            return 48;
        case ckTime:
            return 12;
        case ckDate:
            return 8;
        case ckDateTime:
            return 5;
        default:
            return 2;
    }
}

std::uint8_t AlignmentCode(std::uint8_t horzAlign) {
    switch (horzAlign) {
        case 1:
            return 3;  // right
        case 2:
            return 2;  // centre
        default:
            return 1;  // left
    }
}

}  // namespace

TgtQuattroProEngine::TgtQuattroProEngine() {
    SetFileExtension("wb1");
    SetFileDescription("Quattro Pro for Windows");
    SetCapabilities({engine::TgtCapability::Text});
    ItemsToRender = {engine::TgtItemsToRenderKind::irText};
    // A .wb1 file names no code page, and the readers differ: gnumeric's
    // ssconvert takes its labels as ISO 8859-1 (0x80, "€" in 1252, comes back
    // as the control U+0080), LibreOffice Calc as code page 437 (0xE9, "é" in
    // 8859-1, comes back as "Θ"); no byte beyond ASCII means one character
    // to both. So each document is written in the one of the two that holds
    // more of its characters (ChooseCodePageFor), and the user is told what
    // the other reader shows wrongly.
    CodePage = kAutomaticCodePage;
}

int TgtQuattroProEngine::ChooseCodePageFor(std::u16string_view beyondAscii) const {
    std::size_t cp437 = 0;
    std::size_t latin1 = 0;
    for (std::size_t pos = 0; pos < beyondAscii.size();) {
        const char32_t cp = platform::DecodeUtf16(beyondAscii, pos);
        if (platform::EncodeSingleByteChar(cp, kCodePageCalc) >= 0) ++cp437;
        if (platform::EncodeSingleByteChar(cp, kCodePageGnumeric) >= 0) ++latin1;
    }
    // Calc, which also shows the notebook's fonts and colours, wins a tie.
    return latin1 > cp437 ? kCodePageGnumeric : kCodePageCalc;
}

std::string TgtQuattroProEngine::MisreadNote() const {
    return UsedCodePage() == kCodePageGnumeric
               ? "right in gnumeric only; LibreOffice Calc reads .wb1 text as code page 437"
               : "right in LibreOffice Calc only; gnumeric reads .wb1 text as ISO 8859-1";
}

TgtQuattroProEngine::~TgtQuattroProEngine() = default;

bool TgtQuattroProEngine::IsBlack(TColor color) {
    const platform::Rgb rgb = platform::ColorToRgb(color);
    return rgb.r == 0 && rgb.g == 0 && rgb.b == 0;
}

int TgtQuattroProEngine::PlaceOfEntry(int entry) {
    // The registry's entries fill the places around kBlackPlace.
    const int place = entry < kBlackPlace ? entry : entry + 1;
    return place < static_cast<int>(kPaletteSize) ? place : 0;
}

int TgtQuattroProEngine::ColorIndex(TColor color) {
    if (IsBlack(color)) return kBlackPlace;
    return PlaceOfEntry(TgtCustomSpreadSheetEngine::ColorIndex(color));
}

void TgtQuattroProEngine::BeginDocument() {
    TgtCustomSpreadSheetEngine::BeginDocument();
    cells_.clear();
    OpenOutput();
    // White takes the first palette place; the notebook's default style is
    // the engine's default font on the background colour, as general text.
    ColorIndex(platform::clWhite);
    const int defaultFont = FontIndex(TFont());
    TBrush background;
    background.Color = BackgroundColor;
    CellAttribIndex(defaultFont + 1, 0, false, &background, 2);
}

void TgtQuattroProEngine::RenderText(const engine::TgtTextItem& item) {
    if (item.Lines.empty()) return;
    const std::u16string line = ExpandVariables(item.Lines.front(), true);
    if (line.empty()) return;

    const auto* placed = dynamic_cast<const TgtSheetTextItem*>(&item);
    const int kind = placed ? placed->CellKind : ClassifyCellText(line);
    const auto [row, column] = CellOf(item);

    const std::uint8_t align = placed ? placed->HorzAlign : 0;
    const int fontRef = FontIndex(item.Font) + 1;
    const int attrib = CellAttribIndex(fontRef, align, false, &item.Brush, FormatCode(kind));
    const auto style = static_cast<std::uint16_t>((attrib + 1) << 3);

    RecordBody body;
    body.U8(static_cast<std::uint8_t>(column))
        .U8(0)
        .U16(static_cast<std::uint16_t>(row))
        .U16(style);
    if (kind == ckInteger || kind == ckReal) {
        body.F64(NumberValue(line));
        AppendRecord(cells_, kNumber, body);
        return;
    }
    std::string text = ToAnsi(line);
    if (text.size() > kMaxLabelBytes) text.resize(kMaxLabelBytes);
    // One byte a character: the characters beyond ASCII that were written
    // are read right by one reader only.
    for (std::size_t pos = 0, written = 0; pos < line.size() && written < text.size(); ++written) {
        const char32_t cp = platform::DecodeUtf16(line, pos);
        if (cp >= 0x80 && text[written] != '?') NoteMisread(cp);
    }
    body.U8(0).Bytes(text).U8(0);
    AppendRecord(cells_, kLabel, body);
}

void TgtQuattroProEngine::EndDocument() {
    // Before the first byte: a row or column past the sheet would wrap.
    CheckSheetLimits("a Quattro Pro notebook page", kLastRow, kLastColumn);

    std::string file;
    // BOF: the .wb1 version.
    AppendRecord(file, kBof, RecordBody().U16(0x1001));

    // FONT, one per registered font. Each font's colour takes its palette
    // place first, in font order.
    for (std::size_t i = 0; i < Fonts().size(); ++i) {
        const TFont font = Fonts()[i].Font;  // a copy: ColorIndex may grow the list
        ColorIndex(font.Color);
        std::uint16_t flags = 0;
        if (font.Style.Has(platform::FontStyle::Bold)) flags |= 0x01;
        if (font.Style.Has(platform::FontStyle::Italic)) flags |= 0x02;
        if (font.Style.Has(platform::FontStyle::Underline)) flags |= 0x04;
        if (font.Style.Has(platform::FontStyle::StrikeOut)) flags |= 0x20;
        std::string name =
            platform::EncodeSingleByte(platform::Utf8ToUtf16(font.Name), UsedCodePage());
        name.resize(kFontNameBytes, '\0');
        AppendRecord(file, kFont,
                     RecordBody()
                         .U16(static_cast<std::uint16_t>(std::clamp(font.Size, 0, 0xFFFF)))
                         .U16(flags)
                         .Bytes(name));
    }

    // PALETTE: black at its place, the registered colours around it.
    std::array<TColor, kPaletteSize> places{};
    for (std::size_t entry = 0; entry < Colors().size(); ++entry) {
        const int place = PlaceOfEntry(static_cast<int>(entry));
        if (place != 0 || entry == 0) places[static_cast<std::size_t>(place)] = Colors()[entry];
    }
    RecordBody palette;
    for (const TColor colour : places) {
        const platform::Rgb rgb = platform::ColorToRgb(colour);
        palette.U8(rgb.r).U8(rgb.g).U8(rgb.b).U8(0);
    }
    AppendRecord(file, kPalette, palette);

    // STYLE, one per cell attribute.
    const std::size_t attribCount = CellAttribs().size();
    for (std::size_t i = 0; i < attribCount; ++i) {
        const TgtCellAttrib a = CellAttribs()[i];
        int colors = 0x0100 + ColorIndex(platform::clWhite) * 16;
        if (a.Brush) colors += ColorIndex(a.Brush->Color);
        if (a.FontRef >= 1 && a.FontRef <= static_cast<int>(Fonts().size())) {
            colors += ColorIndex(Fonts()[static_cast<std::size_t>(a.FontRef - 1)].Font.Color) << 12;
        }
        AppendRecord(file, kStyle,
                     RecordBody()
                         .U8(static_cast<std::uint8_t>(a.NumberFormat))
                         .U8(AlignmentCode(a.HorzAlign))
                         .U16(static_cast<std::uint16_t>(colors))
                         .U8(static_cast<std::uint8_t>(a.FontRef))
                         .U8(0)
                         .U8(0xFF)
                         .Zeros(5));
    }

    // The page's cells between its begin and end records.
    AppendRecord(file, kBeginPage, RecordBody().U8(0));
    file += cells_;
    AppendRecord(file, kEndPage, RecordBody().U8(0));
    // EOF.
    AppendRecord(file, kEof, RecordBody());
    cells_.clear();

    Output().Write(file);
    CommitOutput();
    ReleaseRegistries();
    TgtCustomSpreadSheetEngine::EndDocument();
}

}  // namespace lumetra::sheet
