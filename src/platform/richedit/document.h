#pragma once
// The content of the rich-text control: text, character formats and
// paragraph ends, loaded from RTF, in the form page layout walks.
//
// Positions are what the control reports as character positions: indexes of
// UTF-16 code units into Text(). A paragraph end is the pair CR LF and counts
// as two characters, in GetTextLength() and in positions alike. The text
// always ends with the control's own final paragraph end, so an empty
// document has the length 2; a document whose RTF ends with \par does not get
// a second one. Counting the final pair keeps "text length - 1" (the last
// position a paging loop stops at) past every visible character.
//
// Other characters with a meaning for layout: U+000B a line break inside the
// paragraph (\line), U+0009 a tab (\tab), U+00A0 a no-break space (\~),
// U+00AD an optional hyphen (\-), U+2011 a non-breaking hyphen (\_). CR and
// LF occur only as the pair of a paragraph end.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/richedit/char_format.h"

namespace lumetra::richedit {

inline constexpr char16_t kLineBreak = 0x000B;
inline constexpr char16_t kTab = 0x0009;
inline constexpr std::int32_t kDefaultTabInterval = 720;  // twips, half an inch

// RTF that cannot be read. The message names the byte offset of the fault:
//   Invalid RTF at byte <offset>: <reason>
class ERtfError : public Error {
  public:
    ERtfError(std::size_t offset, const std::string& reason);
    std::size_t offset() const { return offset_; }

  private:
    std::size_t offset_;
};

// One stretch of text in one format. The runs of a document are sorted,
// contiguous, cover [0, GetTextLength()) and never have length 0; two
// neighbours never share a format.
struct TextRun {
    std::int32_t start = 0;
    std::int32_t length = 0;
    std::int32_t format = 0;  // index into Document::Formats()
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// A document owns its text and tables; it is a plain value (copyable). A load
// either replaces the whole document or, when it throws, leaves it unchanged.
class Document {
  public:
    // The largest RTF accepted; positions must stay within 32 bits.
    static constexpr std::size_t kMaxInputBytes = std::size_t{1} << 30;

    Document();  // empty: only the final paragraph end

    // Loading replaces text, formats and the default tab stops (\deftabN gives
    // one interval, otherwise every 720 twips). Bytes after the group that
    // starts with {\rtf are ignored. LoadFromFile throws EFOpenError when the
    // file cannot be read; all three throw ERtfError for malformed RTF.
    void LoadFromFile(const std::string& path);
    void LoadFromStream(std::istream& in);  // from the current position to the end
    void LoadFromBytes(std::string_view rtf);
    void Clear();

    // The text length in characters, paragraph ends counting two, the final
    // one included.
    std::int32_t GetTextLength() const { return static_cast<std::int32_t>(text_.size()); }
    const std::u16string& Text() const { return text_; }

    // Tells loads apart: every load (and Clear) gives the document a new
    // value, copies keep it. Layout caches what it measured per content.
    std::uint64_t ContentId() const { return contentId_; }

    const std::vector<TextRun>& Runs() const { return runs_; }
    // Every distinct format the runs use, each once.
    const std::vector<CharFormat>& Formats() const { return formats_; }
    // The index of the run holding position `pos`, 0 <= pos < GetTextLength().
    std::size_t RunIndexAt(std::int32_t pos) const;
    const CharFormat& FormatAt(std::int32_t pos) const;

    // The position of the CR of every paragraph end, ascending; the last is
    // GetTextLength() - 2.
    const std::vector<std::int32_t>& ParagraphEnds() const { return paragraphEnds_; }

    // Default tab stops in twips from the left edge of the text: ascending,
    // positive; past the last one they go on at the interval between the last
    // two (or at the single stop's own distance). Empty: every 720 twips.
    // Throws Error for values that are not positive and strictly ascending.
    void SetDefaultTabStops(std::vector<std::int32_t> twips);
    const std::vector<std::int32_t>& DefaultTabStops() const { return tabStops_; }
    // The first default tab stop strictly right of `twips` (at most INT32_MAX).
    std::int32_t NextTabStop(std::int32_t twips) const;

  private:
    std::u16string text_;
    std::vector<TextRun> runs_;
    std::vector<CharFormat> formats_;
    std::vector<std::int32_t> paragraphEnds_;
    std::vector<std::int32_t> tabStops_;
    std::uint64_t contentId_ = 0;
};

}  // namespace lumetra::richedit
