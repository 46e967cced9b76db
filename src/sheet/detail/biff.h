#pragma once
// BIFF5 record writing: the record header and the bodies of the records
// whose layout is fixed field by field ([MS-XLS] BIFF5 forms: BOF, FONT, XF,
// BOUNDSHEET, COLINFO, NUMBER, LABEL, ...). Every field is little-endian.
// A body is built in a BiffBody and handed to WriteRecord, which checks
// that it fits the 16-bit length of the header.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types.h"

namespace lumetra::sheet::detail {

// Record numbers.
enum class BiffRecord : std::uint16_t {
    Eof = 0x000A,
    LeftMargin = 0x0026,
    RightMargin = 0x0027,
    TopMargin = 0x0028,
    BottomMargin = 0x0029,
    PrintGridLines = 0x002B,
    Font = 0x0031,
    Continue = 0x003C,
    Window1 = 0x003D,
    CodePage = 0x0042,
    Obj = 0x005D,
    ColInfo = 0x007D,
    ImData = 0x007F,
    BoundSheet = 0x0085,
    Palette = 0x0092,
    CoordList = 0x00A9,
    Xf = 0x00E0,
    Dimensions = 0x0200,
    Number = 0x0203,
    Label = 0x0204,
    Window2 = 0x023E,
    Style = 0x0293,
    Bof = 0x0809,
};

// The largest body a record header can announce.
inline constexpr std::size_t kMaxRecordBody = 0xFFFF;

// A body under construction: little-endian fields appended in order, or
// written at a fixed offset of a body of known size.
class BiffBody {
  public:
    BiffBody() = default;
    // A body of `size` zero bytes, to be filled with the Set functions.
    explicit BiffBody(std::size_t size) : bytes_(size, 0) {}

    BiffBody& U8(std::uint8_t v);
    BiffBody& U16(std::uint16_t v);
    BiffBody& U32(std::uint32_t v);
    BiffBody& Double(double v);  // IEEE 754 binary64
    BiffBody& Bytes(std::span<const std::uint8_t> bytes);
    BiffBody& Bytes(std::string_view bytes);
    BiffBody& Zeros(std::size_t count);

    void Set8(std::size_t offset, std::uint8_t v);
    void Set16(std::size_t offset, std::uint16_t v);
    void Set32(std::size_t offset, std::uint32_t v);

    std::span<const std::uint8_t> View() const { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }

  private:
    std::vector<std::uint8_t> bytes_;
};

// Appends the record header (number, body length) and the body to out.
// A body longer than kMaxRecordBody is a programming error (std::length_error).
void WriteRecord(std::vector<std::uint8_t>& out, BiffRecord number,
                 std::span<const std::uint8_t> body);
inline void WriteRecord(std::vector<std::uint8_t>& out, BiffRecord number, const BiffBody& body) {
    WriteRecord(out, number, body.View());
}

// BOF substream types and versions.
inline constexpr std::uint16_t kBofWorkbookGlobals = 0x0005;
inline constexpr std::uint16_t kBofWorksheet = 0x0010;
inline constexpr std::uint16_t kBiff5Version = 0x0500;

// BOF (8 bytes): version, substream type, build 0x126B, year 0x07CC.
BiffBody BofBody(std::uint16_t version, std::uint16_t type);

// FONT.
struct BiffFont {
    int HeightTwips = 200;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    std::uint16_t ColorIndex = 0x7FFF;
    std::uint8_t Charset = 0;
    std::string Name;  // in the workbook's code page, at most 255 bytes
};
BiffBody FontBody(const BiffFont& font);

// Horizontal alignment codes of the cell formats (0 left, 1 right, 2 centre,
// 4 general) as the XF alignment field wants them.
std::uint8_t XfAlignment(std::uint8_t horzAlign, bool wordWrap);

// The fill pattern of a brush style (cell formats and drawing objects).
std::uint8_t FillPattern(engine::TBrushStyle style);

// A cell XF (16 bytes). FillColors is the 16-bit colour field (0x20C0: no
// fill); Border, when set, gives all four edges line style BorderStyle in
// colour BorderColor (a 7-bit palette index).
struct CellXf {
    std::uint16_t FontRef = 0;
    std::uint16_t NumberFormat = 0;
    std::uint8_t Alignment = 0;  // XfAlignment
    std::uint16_t FillColors = 0x20C0;
    std::uint8_t FillPattern = 0;
    bool Border = false;
    std::uint8_t BorderStyle = 0;  // 0..7
    std::uint8_t BorderColor = 0;  // 0..127
};
BiffBody CellXfBody(const CellXf& xf);

// The style XF every workbook starts with fifteen of.
BiffBody StyleXfBody();

// BOUNDSHEET: the offset of the sheet's BOF in the Book stream, the name.
BiffBody BoundSheetBody(std::uint32_t bofOffset, std::string_view name);

// COLINFO for one column: width in 1/256 characters, XF 15.
BiffBody ColInfoBody(std::uint16_t column, std::uint16_t width);

// NUMBER and LABEL cells; the label text is cut to 255 bytes.
BiffBody NumberBody(std::uint16_t row, std::uint16_t column, std::uint16_t xf, double value);
BiffBody LabelBody(std::uint16_t row, std::uint16_t column, std::uint16_t xf,
                   std::string_view text);
inline constexpr std::size_t kMaxLabelBytes = 255;

}  // namespace lumetra::sheet::detail
