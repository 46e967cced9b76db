// The Lotus 1-2-3 worksheet writer (.wk1): BOF, MARGINS, the cell records of
// every page, EOF.

#include "sheet/lotus_engine.h"

#include <algorithm>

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
constexpr std::uint16_t kMargins = 0x0028;

constexpr std::uint8_t kLabelPrefix = 0x1B;
// A label body is 7 bytes around its text; the record length is 16 bits.
constexpr std::size_t kMaxLabelBytes = 0xFFFF - 7;

// Label text. A .wk1 file names no code page, and the readers differ:
// gnumeric's ssconvert takes it as LMBCS (the Lotus multi-byte character
// set): bytes 0x20..0xFF are code page 850 (the 1252 bytes of "café" come
// back as "cafÚ", the 850 bytes as "café", and 0x9B as "ø", which 437
// would read as "¢"), and the group byte 0x14 introduces one UTF-16 unit,
// big-endian, which it decodes for any character of the basic plane.
// LibreOffice Calc reads the same single bytes as code page 850 but knows no
// group: it drops the bytes below 0x20 and shows the others as 850, so "П"
// (14 04 1F) comes out as nothing and "р" (14 04 40) as "@". No byte form
// shows such a character in Calc, so text is written in 850 where it can
// be, which both read, and through group 0x14 otherwise (controls below
// 0x20 too, whose bytes would be group bytes), which gnumeric reads;
// those characters are `misread` (Calc shows them wrongly). Only
// characters beyond the basic plane are lost in both, as "?" (`lost`).
std::string LotusText(std::u16string_view text, std::u32string& lost, std::u32string& misread) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = out.size();
        const char32_t cp = platform::DecodeUtf16(text, pos);
        const int single = cp >= 0x20 ? platform::EncodeSingleByteChar(cp, 850) : -1;
        std::u32string* noted = nullptr;
        if (single >= 0x20) {
            out.push_back(static_cast<char>(single));
        } else if (cp < 0x10000 && !platform::IsHighSurrogate(cp) &&
                   !platform::IsLowSurrogate(cp)) {
            out.push_back('\x14');
            out.push_back(static_cast<char>(cp >> 8));
            out.push_back(static_cast<char>(cp & 0xFF));
            noted = &misread;
        } else {
            out.push_back('?');
            noted = &lost;
        }
        // A record holds so much; a longer label ends at a whole character.
        if (out.size() > kMaxLabelBytes) {
            out.resize(start);
            break;
        }
        if (noted != nullptr) noted->push_back(cp);
    }
    return out;
}

}  // namespace

TgtLotusEngine::TgtLotusEngine() {
    SetFileExtension("WK1");
    SetFileDescription("Lotus 1-2-3");
    SetCapabilities({engine::TgtCapability::Text});
    ItemsToRender = {engine::TgtItemsToRenderKind::irText};
    // Informational: LotusText writes LMBCS, whose single bytes are 850.
    CodePage = 850;
}

std::string TgtLotusEngine::MisreadNote() const {
    return "right in gnumeric only; LibreOffice Calc reads .wk1 text as code page 850";
}

TgtLotusEngine::~TgtLotusEngine() = default;

void TgtLotusEngine::BeginDocument() {
    TgtCustomSpreadSheetEngine::BeginDocument();
    cells_.clear();
    OpenOutput();
}

void TgtLotusEngine::RenderText(const engine::TgtTextItem& item) {
    if (item.Lines.empty()) return;
    const std::u16string line = ExpandVariables(item.Lines.front(), true);
    if (line.empty()) return;

    const auto* placed = dynamic_cast<const TgtSheetTextItem*>(&item);
    const int kind = placed ? placed->CellKind : ClassifyCellText(line);
    const auto [row, column] = CellOf(item);
    const auto column16 = static_cast<std::uint16_t>(column);
    const auto row16 = static_cast<std::uint16_t>(row);

    RecordBody body;
    if (kind == ckInteger || kind == ckReal || kind == ckCurrency) {
        std::uint8_t format = 0x80;
        if (kind == ckReal) {
            const std::size_t decimal = line.find(NumberLocale.DecimalSeparator);
            if (decimal != std::u16string::npos) {
                // The digits after the separator (at most 15 fit the format).
                std::size_t digits = 0;
                for (std::size_t i = decimal + 1;
                     i < line.size() && line[i] >= u'0' && line[i] <= u'9'; ++i) {
                    ++digits;
                }
                format = static_cast<std::uint8_t>(0x80 + std::min<std::size_t>(digits, 15));
            }
        } else if (kind == ckCurrency) {
            format = 0xA0;
        }
        body.U8(format).U16(column16).U16(row16).F64(NumberValue(line));
        AppendRecord(cells_, kNumber, body);
        return;
    }
    std::u32string lost;
    std::u32string misread;
    const std::string text = LotusText(line, lost, misread);
    for (const char32_t c : lost) NoteUnencodable(c);
    for (const char32_t c : misread) NoteMisread(c);
    body.U8(0xF5).U16(column16).U16(row16).U8(kLabelPrefix).Bytes(text).U8(0);
    AppendRecord(cells_, kLabel, body);
}

void TgtLotusEngine::EndDocument() {
    // Before the first byte: a row or column past the sheet would wrap.
    CheckSheetLimits("a Lotus 1-2-3 worksheet", kLastRow, kLastColumn);
    TgtCustomSpreadSheetEngine::EndDocument();

    std::string file;
    // BOF: the .wk1 version.
    AppendRecord(file, kBof, RecordBody().U16(0x0404));
    // MARGINS: the page's margins and height in pixels.
    const engine::TgtPageSettings& page = Page();
    const auto px = [](double v) {
        return static_cast<std::uint16_t>(std::clamp(engine::RoundToInt(v), 0, 0xFFFF));
    };
    AppendRecord(file, kMargins,
                 RecordBody()
                     .U16(px(page.LeftMarginPx()))
                     .U16(px(page.RightMarginPx()))
                     .U16(px(page.HeightPx()))
                     .U16(px(page.TopMarginPx()))
                     .U16(px(page.BottomMarginPx())));
    file += cells_;
    // EOF.
    AppendRecord(file, kEof, RecordBody());
    cells_.clear();

    Output().Write(file);
    CommitOutput();
}

}  // namespace lumetra::sheet
