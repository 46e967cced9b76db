#include "platform/richedit/detail/rtf_reader.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "platform/codepage.h"

namespace lumetra::richedit::detail {

namespace {

// Limits that keep hostile input from costing more than its size.
constexpr std::size_t kMaxGroupDepth = 512;
// A longer run of letters fails instead of being read as a word.
constexpr std::size_t kMaxWordLetters = 32;  // RTF's own limit for a control word
// Ten digits admit every int32; a value such as 2147483648 passes the digit count and fails the
// range check in ControlWord.
constexpr int kMaxDigits = 10;               // a parameter is a signed 32-bit number
constexpr std::int32_t kMaxFontSize = 3276;  // half points: 1638 pt, the control's largest
constexpr std::int32_t kMaxUnicodeSkip = 255;
constexpr std::size_t kMaxPendingFaceName = 1024;  // code units kept before the cut to 31

enum class Dest : std::uint8_t {
    Text,        // the document's text
    FontTable,   // \fonttbl: text is the face name of the current entry
    ColorTable,  // \colortbl: only \red \green \blue and ';' count
    Skip,        // a destination we do not display; only braces and \bin matter
};

enum class Action : std::uint8_t {
    Ansi,
    AnsiCpg,
    Bin,
    Blue,
    Bold,
    Char,  // inserts WordEntry::ch
    ColorTable,
    Cf,
    Cpg,
    Deff,
    DefTab,
    Font,
    FontCharSet,
    FontSize,
    FontTable,
    Green,
    Highlight,
    Italic,
    Mac,
    Par,
    Pc,
    Pca,
    Plain,
    Red,
    SkipDest,
    Strike,
    Uc,
    Underline,
    UnderlineNone,
    Unicode,
};

// ch matters only for Action::Char entries.
struct WordEntry {
    std::string_view name;
    Action action;
    char16_t ch = 0;
};

// The control words the reader acts on, sorted by name (byte order). Every
// other word is skipped. The SkipDest words are destinations whose content
// is not body text, listed because writers do not always mark them with \*.
constexpr auto kWords = std::to_array<WordEntry>({
    {"aftncn", Action::SkipDest},
    {"aftnsep", Action::SkipDest},
    {"aftnsepc", Action::SkipDest},
    {"annotation", Action::SkipDest},
    {"ansi", Action::Ansi},
    {"ansicpg", Action::AnsiCpg},
    {"atnauthor", Action::SkipDest},
    {"atnid", Action::SkipDest},
    {"author", Action::SkipDest},
    {"b", Action::Bold},
    {"bin", Action::Bin},
    {"bkmkend", Action::SkipDest},
    {"bkmkstart", Action::SkipDest},
    {"blue", Action::Blue},
    {"bullet", Action::Char, 0x2022},
    {"buptim", Action::SkipDest},
    {"category", Action::SkipDest},
    {"cell", Action::Char, 0x0009},
    {"cf", Action::Cf},
    {"colortbl", Action::ColorTable},
    {"comment", Action::SkipDest},
    {"company", Action::SkipDest},
    {"cpg", Action::Cpg},
    {"creatim", Action::SkipDest},
    {"deff", Action::Deff},
    {"deftab", Action::DefTab},
    {"doccomm", Action::SkipDest},
    {"emdash", Action::Char, 0x2014},
    {"emspace", Action::Char, 0x2003},
    {"endash", Action::Char, 0x2013},
    {"enspace", Action::Char, 0x2002},
    {"f", Action::Font},
    {"falt", Action::SkipDest},
    {"fcharset", Action::FontCharSet},
    {"filetbl", Action::SkipDest},
    {"fldinst", Action::SkipDest},
    {"fontemb", Action::SkipDest},
    {"fontfile", Action::SkipDest},
    {"fonttbl", Action::FontTable},
    {"footer", Action::SkipDest},
    {"footerf", Action::SkipDest},
    {"footerl", Action::SkipDest},
    {"footerr", Action::SkipDest},
    {"footnote", Action::SkipDest},
    {"fs", Action::FontSize},
    {"ftncn", Action::SkipDest},
    {"ftnsep", Action::SkipDest},
    {"ftnsepc", Action::SkipDest},
    {"generator", Action::SkipDest},
    {"green", Action::Green},
    {"header", Action::SkipDest},
    {"headerf", Action::SkipDest},
    {"headerl", Action::SkipDest},
    {"headerr", Action::SkipDest},
    {"highlight", Action::Highlight},
    {"i", Action::Italic},
    {"info", Action::SkipDest},
    {"keywords", Action::SkipDest},
    {"latentstyles", Action::SkipDest},
    {"ldblquote", Action::Char, 0x201C},
    {"line", Action::Char, kLineBreak},
    {"listoverridetable", Action::SkipDest},
    {"listtable", Action::SkipDest},
    {"lquote", Action::Char, 0x2018},
    {"ltrmark", Action::Char, 0x200E},
    {"mac", Action::Mac},
    {"manager", Action::SkipDest},
    {"nestcell", Action::Char, 0x0009},
    {"nestrow", Action::Par},
    {"nonshppict", Action::SkipDest},
    {"object", Action::SkipDest},
    {"operator", Action::SkipDest},
    {"page", Action::Par},
    {"panose", Action::SkipDest},
    {"par", Action::Par},
    {"pc", Action::Pc},
    {"pca", Action::Pca},
    {"pict", Action::SkipDest},
    {"plain", Action::Plain},
    {"pn", Action::SkipDest},
    {"printim", Action::SkipDest},
    {"qmspace", Action::Char, 0x2005},
    {"rdblquote", Action::Char, 0x201D},
    {"red", Action::Red},
    {"revtbl", Action::SkipDest},
    {"revtim", Action::SkipDest},
    {"row", Action::Par},
    {"rquote", Action::Char, 0x2019},
    {"rsidtbl", Action::SkipDest},
    {"rtlmark", Action::Char, 0x200F},
    {"rxe", Action::SkipDest},
    {"sect", Action::Par},
    {"strike", Action::Strike},
    {"striked", Action::Strike},
    {"stylesheet", Action::SkipDest},
    {"subject", Action::SkipDest},
    {"tab", Action::Char, kTab},
    {"tc", Action::SkipDest},
    {"template", Action::SkipDest},
    {"themedata", Action::SkipDest},
    {"title", Action::SkipDest},
    {"txe", Action::SkipDest},
    {"u", Action::Unicode},
    {"uc", Action::Uc},
    {"ul", Action::Underline},
    {"uld", Action::Underline},
    {"uldash", Action::Underline},
    {"uldashd", Action::Underline},
    {"uldashdd", Action::Underline},
    {"uldb", Action::Underline},
    {"ulhair", Action::Underline},
    {"ulhwave", Action::Underline},
    {"ulldash", Action::Underline},
    {"ulnone", Action::UnderlineNone},
    {"ulth", Action::Underline},
    {"ulthd", Action::Underline},
    {"ulthdash", Action::Underline},
    {"ulthdashd", Action::Underline},
    {"ulthdashdd", Action::Underline},
    {"ulthldash", Action::Underline},
    {"ululdbwave", Action::Underline},
    {"ulw", Action::Underline},
    {"ulwave", Action::Underline},
    {"userprops", Action::SkipDest},
    {"xe", Action::SkipDest},
    {"xmlnstbl", Action::SkipDest},
    {"zwbo", Action::Char, 0x200B},
    {"zwj", Action::Char, 0x200D},
    {"zwnbo", Action::Char, 0xFEFF},
    {"zwnj", Action::Char, 0x200C},
});
// FindWord's binary search depends on this order; an entry added out of order stops the build.
static_assert(std::ranges::is_sorted(kWords, {}, &WordEntry::name));

// Exact match or null: "ul" finds its entry, while "ulx" finds none and is ignored as an unknown
// word.
const WordEntry* FindWord(std::string_view name) {
    const auto it = std::ranges::lower_bound(kWords, name, {}, &WordEntry::name);
    return it != kWords.end() && it->name == name ? &*it : nullptr;
}

bool IsLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
// -1 marks a byte that is not a hex digit; HexByte fails on it.
int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The character format as RTF sets it: by table numbers, resolved against
// the tables when text is inserted.
struct FormatState {
    std::optional<std::int32_t> font;  // \f; empty: the default font (\deff)
    std::int32_t size = kDefaultSizeHalfPoints;
    std::int32_t color = -1;      // \cf; -1: automatic
    std::int32_t highlight = -1;  // \highlight; -1: none
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    friend bool operator==(const FormatState&, const FormatState&) = default;
};

// Copied from the parent when a group opens, so changes made inside the group end with it.
struct GroupState {
    FormatState format;
    std::int32_t unicodeSkip = 1;  // \uc
    Dest dest = Dest::Text;
};

struct FontEntry {
    std::u16string name;
    int charSet = kDefaultCharSet;
    int codePage = 0;  // \cpg; 0: from the character set
};

class Reader {
  public:
    // Only a view is kept: the bytes must outlive Read.
    explicit Reader(std::string_view data) : data_(data) {}

    // The loop stops when the outermost group closes, so bytes after the final brace are ignored.
    // Since the data starts with '{', the stack is non-empty whenever a token other than the first
    // is handled.
    RtfContent Read() {
        if (data_.substr(0, 5) != "{\\rtf") Fail(0, "the data does not start with {\\rtf");
        while (pos_ < data_.size()) {
            const auto c = static_cast<unsigned char>(data_[pos_]);
            if (c == '{') {
                OpenGroup();
            } else if (c == '}') {
                CloseGroup();
                if (stack_.empty()) break;  // the end of the document
            } else if (c == '\\') {
                ControlToken();
            } else if (c == '\r' || c == '\n') {
                ++pos_;  // line ends in RTF are not text
            } else {
                RawText();
            }
        }
        // Running out of data inside a group fails at the end offset.
        if (!stack_.empty()) {
            Fail(data_.size(),
                 "unbalanced braces: " + std::to_string(stack_.size()) + " group(s) not closed");
        }
        Finish();
        return std::move(out_);
    }

  private:
    [[noreturn]] static void Fail(std::size_t offset, const std::string& reason) {
        throw ERtfError(offset, reason);
    }

    GroupState& Group() { return stack_.back(); }
    const GroupState& Group() const { return stack_.back(); }

    // ---- tokens ------------------------------------------------------------

    void OpenGroup() {
        // Pending bytes belong to the text before the brace and are decoded with the state in
        // effect there.
        Flush();
        if (stack_.size() >= kMaxGroupDepth) {
            Fail(pos_, "groups nested deeper than " + std::to_string(kMaxGroupDepth));
        }
        stack_.push_back(stack_.empty() ? GroupState{} : stack_.back());
        ++pos_;
        skipChars_ = 0;  // a group ends the fallback text of \u
        ignorable_ = false;
    }

    void CloseGroup() {
        Flush();
        // Closing a font table group, or an entry group inside it, commits an entry left open
        // without a ';'.
        if (Group().dest == Dest::FontTable) CommitFont();
        stack_.pop_back();
        ++pos_;
        skipChars_ = 0;
        ignorable_ = false;
    }

    // A stretch of bytes up to the next brace, backslash or line end.
    void RawText() {
        std::size_t end = pos_;
        while (end < data_.size()) {
            const char c = data_[end];
            if (c == '{' || c == '}' || c == '\\' || c == '\r' || c == '\n') break;
            ++end;
        }
        std::string_view chunk = data_.substr(pos_, end - pos_);
        pos_ = end;
        ignorable_ = false;
        if (skipChars_ > 0) {
            const auto n =
                std::min<std::size_t>(chunk.size(), static_cast<std::size_t>(skipChars_));
            chunk.remove_prefix(n);
            skipChars_ -= static_cast<std::int32_t>(n);
        }
        // Literal bytes are decoded as UTF-8 whatever the document's code page; only \' bytes use
        // the font's page.
        switch (Group().dest) {
            case Dest::Text:
                AddBytes(chunk, platform::kCodePageUtf8);
                break;
            case Dest::FontTable:
                // Every ';' ends a font entry. The bytes before it are flushed into the name, then
                // the entry is committed: "Arial;" names the open entry Arial.
                for (std::size_t semicolon; (semicolon = chunk.find(';')) != chunk.npos;) {
                    AddBytes(chunk.substr(0, semicolon), platform::kCodePageUtf8);
                    Flush();
                    CommitFont();
                    chunk.remove_prefix(semicolon + 1);
                }
                AddBytes(chunk, platform::kCodePageUtf8);
                break;
            case Dest::ColorTable:
                // Only ';' counts here: each one commits the colour gathered since the last.
                for (char c : chunk) {
                    if (c == ';') CommitColor();
                }
                break;
            case Dest::Skip:
                break;
        }
    }

    // A backslash and what follows it.
    void ControlToken() {
        const std::size_t start = pos_;
        // A backslash as the last byte cannot start a token.
        if (pos_ + 1 >= data_.size()) Fail(start, "the data ends after a backslash");
        const auto next = static_cast<unsigned char>(data_[pos_ + 1]);
        // \' does not flush, so hex bytes join pending bytes and a double-byte character written
        // as two escapes decodes as one.
        if (next == '\'') {
            HexByte(start);
            return;
        }
        Flush();
        if (IsLetter(next)) {
            ControlWord(start);
            return;
        }
        // Every other control symbol is two bytes long.
        pos_ += 2;
        ignorable_ = false;
        if (skipChars_ > 0) {  // a control symbol is one fallback character
            --skipChars_;
            return;
        }
        // In a skipped destination even \* is dropped.
        if (Group().dest == Dest::Skip) return;
        switch (next) {
            case '*':
                ignorable_ = true;
                break;
            case '\\':
            case '{':
            case '}':
                EmitUnit(next);
                break;
            case '~':
                EmitUnit(0x00A0);
                break;
            case '-':
                EmitUnit(0x00AD);
                break;
            case '_':
                EmitUnit(0x2011);
                break;
            case '\r':
            case '\n':
                // A backslash before a line end stands for \par; an LF after an escaped CR is then
                // skipped by Read as a plain line end.
                if (Group().dest == Dest::Text) ParagraphEnd();
                break;
            default:
                break;  // \: \| and the unknown symbols
        }
    }

    // \'hh: one byte in the code page of the current font.
    void HexByte(std::size_t start) {
        const int high = pos_ + 2 < data_.size() ? HexValue(data_[pos_ + 2]) : -1;
        const int low = pos_ + 3 < data_.size() ? HexValue(data_[pos_ + 3]) : -1;
        // Both digits are required; a truncated or non-hex escape fails.
        if (high < 0 || low < 0) Fail(start, "\\' must be followed by two hex digits");
        pos_ += 4;
        ignorable_ = false;
        if (skipChars_ > 0) {
            --skipChars_;
            return;
        }
        const Dest dest = Group().dest;
        // Hex bytes in colour tables and skipped destinations are dropped.
        if (dest != Dest::Text && dest != Dest::FontTable) return;
        // Two hex digits give 0..255, e.g. \'e9 gives 14 × 16 + 9 = 233.
        const char byte = static_cast<char>(high * 16 + low);
        AddBytes(std::string_view(&byte, 1), HexCodePage());
    }

    void ControlWord(std::size_t start) {
        std::size_t end = pos_ + 1;
        while (end < data_.size() && IsLetter(data_[end])) ++end;
        const std::string_view name = data_.substr(pos_ + 1, end - pos_ - 1);
        if (name.size() > kMaxWordLetters) {
            Fail(start, "control word longer than " + std::to_string(kMaxWordLetters) + " letters");
        }
        pos_ = end;
        std::optional<std::int32_t> param;
        // '-' is a sign only before a digit, so "\f-" leaves '-' as text.
        const bool negative =
            pos_ + 1 < data_.size() && data_[pos_] == '-' && IsDigit(data_[pos_ + 1]);
        if (negative) ++pos_;
        if (pos_ < data_.size() && IsDigit(data_[pos_])) {
            std::int64_t value = 0;
            int digits = 0;
            while (pos_ < data_.size() && IsDigit(data_[pos_])) {
                if (++digits > kMaxDigits)
                    Fail(start, "number too long after \\" + std::string(name));
                value = value * 10 + (data_[pos_] - '0');
                ++pos_;
            }
            if (negative) value = -value;
            if (value < std::numeric_limits<std::int32_t>::min() ||
                value > std::numeric_limits<std::int32_t>::max()) {
                Fail(start, "number out of range after \\" + std::string(name));
            }
            param = static_cast<std::int32_t>(value);
        }
        if (pos_ < data_.size() && data_[pos_] == ' ') ++pos_;  // the delimiter
        // \* applies only to the control word right after it.
        const bool ignorable = std::exchange(ignorable_, false);

        const WordEntry* word = FindWord(name);
        // \bin is handled before the skipping below, because its bytes must be jumped over in
        // every state or they would be parsed as tokens; it still counts as one fallback
        // character.
        if (word != nullptr && word->action == Action::Bin) {
            Binary(start, param.value_or(0));  // its data is never text, whatever the state
            if (skipChars_ > 0) --skipChars_;
            return;
        }
        if (skipChars_ > 0) {  // a control word is one fallback character
            --skipChars_;
            return;
        }
        GroupState& group = Group();
        if (group.dest == Dest::Skip) return;
        // The change is made to the group's copy, so the enclosing group's destination returns
        // when this group closes.
        if (ignorable || (word != nullptr && word->action == Action::SkipDest)) {
            group.dest = Dest::Skip;  // \*\anything, or a destination we do not show
            return;
        }
        // Unknown words are ignored.
        if (word == nullptr) return;
        Execute(start, *word, param);
    }

    // ---- control words -----------------------------------------------------

    void Execute(std::size_t start, const WordEntry& word, std::optional<std::int32_t> param) {
        GroupState& group = Group();
        // Document and group settings, wherever they stand.
        switch (word.action) {
            case Action::Ansi:
                documentCodePage_ = platform::kCodePageWindows1252;
                return;
            case Action::Mac:
                documentCodePage_ = platform::kCodePageMacRoman;
                return;
            case Action::Pc:
                documentCodePage_ = 437;
                return;
            case Action::Pca:
                documentCodePage_ = 850;
                return;
            case Action::AnsiCpg:
                // \ansicpg with a value of 0 or less means Windows-1252; without a value it leaves
                // the page unchanged.
                if (param) documentCodePage_ = *param > 0 ? *param : platform::kCodePageWindows1252;
                return;
            case Action::Deff:
                // \deff without a number selects font 0.
                defaultFont_ = param.value_or(0);
                return;
            case Action::DefTab:
                // A positive value becomes the only tab stop; 0, a negative value or no value
                // clears the stops.
                if (param && *param > 0) {
                    out_.tabStops.assign(1, *param);
                } else {
                    out_.tabStops.clear();
                }
                return;
            case Action::Uc:
                if (param.value_or(1) < 0 || param.value_or(1) > kMaxUnicodeSkip) {
                    Fail(start, "\\uc out of range");
                }
                group.unicodeSkip = param.value_or(1);
                return;
            case Action::Unicode:
                Unicode(start, param);
                return;
            case Action::FontTable:
                group.dest = Dest::FontTable;
                // No entry is open until the first \f, so text before it does not become a face
                // name.
                fontOpen_ = false;
                return;
            case Action::ColorTable:
                group.dest = Dest::ColorTable;
                colorSet_ = false;
                // The first entry starts as automatic until a component is set.
                red_ = green_ = blue_ = 0;
                return;
            default:
                break;
        }
        switch (group.dest) {
            case Dest::Text:
                TextWord(start, word, param);
                break;
            case Dest::FontTable:
                FontTableWord(start, word, param);
                break;
            case Dest::ColorTable:
                ColorTableWord(start, word, param);
                break;
            case Dest::Skip:
                break;
        }
    }

    void TextWord(std::size_t start, const WordEntry& word, std::optional<std::int32_t> param) {
        FormatState& format = Group().format;
        // Toggle words are on without a parameter or with a nonzero one: "\b" and "\b1" turn bold
        // on, "\b0" turns it off.
        const bool on = param.value_or(1) != 0;
        switch (word.action) {
            case Action::Font:
                // \f without a number selects font 0.
                format.font = param.value_or(0);
                break;
            case Action::FontSize:
                // \fs alone restores the default size; values outside 1..kMaxFontSize fail.
                if (!param) {
                    format.size = kDefaultSizeHalfPoints;
                } else if (*param < 1 || *param > kMaxFontSize) {
                    Fail(start, "\\fs out of range: " + std::to_string(*param));
                } else {
                    format.size = *param;
                }
                break;
            case Action::Bold:
                format.bold = on;
                break;
            case Action::Italic:
                format.italic = on;
                break;
            case Action::Underline:
                format.underline = on;
                break;
            case Action::UnderlineNone:
                format.underline = false;
                break;
            case Action::Strike:
                format.strikeOut = on;
                break;
            case Action::Cf:
                // \cf0 selects colour entry 0, which is automatic when that entry had no
                // components; indices outside the table give no colour.
                format.color = param.value_or(0);
                break;
            case Action::Highlight:
                format.highlight = param.value_or(0);
                break;
            case Action::Plain:
                // Also clears \f, so the text falls back to \deff.
                format = FormatState{};
                break;
            case Action::Par:
                ParagraphEnd();
                break;
            case Action::Char:
                EmitUnit(word.ch);
                break;
            default:
                break;
        }
    }

    void FontTableWord(std::size_t start, const WordEntry& word,
                       std::optional<std::int32_t> param) {
        switch (word.action) {
            case Action::Font:
                // A new \f first commits the entry before it, for tables that omit ';'.
                Flush();
                CommitFont();
                fontOpen_ = true;
                fontNumber_ = param.value_or(0);
                font_ = FontEntry{};
                break;
            case Action::FontCharSet:
                // Limited to 0..255 because FormatIndex stores it in a byte.
                if (param.value_or(0) < 0 || param.value_or(0) > 255) {
                    Fail(start, "\\fcharset out of range");
                }
                font_.charSet = param.value_or(0);
                break;
            case Action::Cpg:
                // A negative \cpg counts as 0, which makes the code page follow the character set.
                font_.codePage = std::max(0, param.value_or(0));
                break;
            default:
                break;
        }
    }

    void ColorTableWord(std::size_t start, const WordEntry& word,
                        std::optional<std::int32_t> param) {
        // Components other than red, green and blue are ignored.
        int* component = word.action == Action::Red     ? &red_
                         : word.action == Action::Green ? &green_
                         : word.action == Action::Blue  ? &blue_
                                                        : nullptr;
        if (component == nullptr) return;
        const std::int32_t value = param.value_or(0);
        // Components take 0..255. Any component marks the entry as set: "\red255\green0\blue0;"
        // gives RGB(255, 0, 0), while a bare ";" gives the automatic entry.
        if (value < 0 || value > 255) Fail(start, "colour component out of range");
        *component = value;
        colorSet_ = true;
    }

    // \uN: one UTF-16 code unit, then \uc fallback characters to drop.
    void Unicode(std::size_t start, std::optional<std::int32_t> param) {
        const std::int32_t value = param.value_or(0);
        if (value < -32768 || value > 65535) Fail(start, "\\u out of range");
        EmitUnit(static_cast<char16_t>(value < 0 ? value + 65536 : value));
        // The skip count is set after the unit is emitted, so only the characters that follow are
        // dropped.
        skipChars_ = Group().unicodeSkip;
    }

    // \binN: N bytes of binary data.
    void Binary(std::size_t start, std::int32_t length) {
        if (length < 0) Fail(start, "\\bin with a negative length");
        // pos_ is already past the delimiter, and the length may not reach beyond the data.
        if (static_cast<std::size_t>(length) > data_.size() - pos_) {
            Fail(start, "\\bin data runs past the end");
        }
        pos_ += static_cast<std::size_t>(length);
    }

    // ---- tables ------------------------------------------------------------

    void CommitFont() {
        // Entries already committed, or never opened, are not committed twice.
        if (!fontOpen_) return;
        fontOpen_ = false;
        std::u16string& name = font_.name;
        const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
        while (!name.empty() && blank(name.back())) name.pop_back();
        std::size_t first = 0;
        while (first < name.size() && blank(name[first])) ++first;
        name.erase(0, first);
        // Spaces and tabs are trimmed from both ends before the name is cut to kMaxFaceNameLength.
        if (name.size() > kMaxFaceNameLength) {
            std::size_t cut = kMaxFaceNameLength;
            if (platform::IsHighSurrogate(name[cut - 1])) --cut;  // keep pairs whole
            name.resize(cut);
        }
        // A repeated font number replaces the earlier entry.
        fonts_.insert_or_assign(fontNumber_, std::move(font_));
        font_ = FontEntry{};
        // A cached format index may resolve this font differently now, so the cache is dropped.
        lastFormatIndex_ = -1;
    }

    void CommitColor() {
        if (colorSet_) {
            colors_.push_back(gdi::RGB(static_cast<std::uint8_t>(red_),
                                       static_cast<std::uint8_t>(green_),
                                       static_cast<std::uint8_t>(blue_)));
        } else {
            colors_.push_back(std::nullopt);  // the "auto" entry
        }
        colorSet_ = false;
        red_ = green_ = blue_ = 0;
        // The cached format index could refer to the colour table as it was, so it is dropped.
        lastFormatIndex_ = -1;
    }

    // The font of \f, or the default font when \f names none of the table.
    const FontEntry* FontOf(const FormatState& format) const {
        for (const std::optional<std::int32_t>& number : {format.font, defaultFont_}) {
            if (!number) continue;
            const auto it = fonts_.find(*number);
            if (it != fonts_.end()) return &it->second;
        }
        return nullptr;
    }

    int CodePageOf(const FontEntry* font) const {
        if (font == nullptr) return documentCodePage_;
        // A positive \cpg wins over the character set.
        if (font->codePage > 0) return font->codePage;
        // DEFAULT_CHARSET and unknown sets take the document's code page.
        const int codePage = platform::CodePageOfCharset(font->charSet);
        return codePage != 0 ? codePage : documentCodePage_;
    }

    int HexCodePage() const {
        // Inside the font table, hex bytes in a face name use the open entry's own code page, or
        // the document's when no entry is open.
        if (Group().dest == Dest::FontTable)
            return fontOpen_ ? CodePageOf(&font_) : documentCodePage_;
        return CodePageOf(FontOf(Group().format));
    }

    std::optional<gdi::ColorRef> ColorOf(std::int32_t index) const {
        // -1 (automatic, no highlight) and indices past the table both give no colour.
        if (index < 0 || static_cast<std::size_t>(index) >= colors_.size()) return std::nullopt;
        return colors_[static_cast<std::size_t>(index)];
    }

    // ---- text --------------------------------------------------------------

    // Bytes wait here until a token of another kind comes, so a character
    // written as several bytes decodes as one.
    void AddBytes(std::string_view bytes, int codePage) {
        if (bytes.empty()) return;
        // A change of code page flushes first, so each stretch is decoded with its own page.
        if (!pending_.empty() && codePage != pendingCodePage_) Flush();
        pending_.append(bytes);
        pendingCodePage_ = codePage;
    }

    void Flush() {
        if (pending_.empty()) return;
        decoded_.clear();
        // decoded_ is reused across flushes to avoid a new buffer each time.
        decoder_.Decode(pending_, pendingCodePage_, decoded_);
        pending_.clear();
        for (char16_t unit : decoded_) EmitUnit(unit);
    }

    // One code unit to the current destination.
    void EmitUnit(char16_t unit) {
        const Dest dest = Group().dest;
        if (dest == Dest::FontTable) {
            // Units beyond kMaxPendingFaceName are dropped while the name is read.
            if (fontOpen_ && font_.name.size() < kMaxPendingFaceName) font_.name.push_back(unit);
            return;
        }
        if (dest != Dest::Text) return;
        // CR and LF from escapes end the paragraph, CR LF once; NUL cannot be
        // part of the text.
        if (unit == u'\r') {
            ParagraphEnd();
            afterEscapedCr_ = true;
            return;
        }
        if (unit == u'\n') {
            // An LF straight after an escaped CR is swallowed, so \'0d\'0a gives one paragraph
            // end; a lone LF gives one of its own.
            if (!std::exchange(afterEscapedCr_, false)) ParagraphEnd();
            return;
        }
        if (unit == 0) return;
        afterEscapedCr_ = false;
        Append(unit, CurrentFormatIndex());
    }

    void ParagraphEnd() {
        afterEscapedCr_ = false;
        // Records the position of the CR, then appends CR LF in the current format. With text
        // "ab", \par records 2 and the text becomes "ab\r\n".
        const std::int32_t format = CurrentFormatIndex();
        out_.paragraphEnds.push_back(static_cast<std::int32_t>(out_.text.size()));
        Append(u'\r', format);
        Append(u'\n', format);
    }

    void Append(char16_t unit, std::int32_t format) {
        // A new run starts only when the format index changes, so runs are contiguous and cover
        // the text without gaps.
        if (out_.runs.empty() || out_.runs.back().format != format) {
            out_.runs.push_back(TextRun{static_cast<std::int32_t>(out_.text.size()), 0, format});
        }
        out_.text.push_back(unit);
        ++out_.runs.back().length;
    }

    std::int32_t CurrentFormatIndex() {
        const FormatState& state = Group().format;
        // Resolving needs a map lookup, so it happens only when the state differs from the last
        // one or a table commit has dropped the cache.
        if (lastFormatIndex_ < 0 || !(state == lastFormat_)) {
            lastFormat_ = state;
            lastFormatIndex_ = FormatIndex(state);
        }
        return lastFormatIndex_;
    }

    // Resolves font, colour and highlight against the tables; formats equal in every field share
    // one index, which is the format's position in out_.formats.
    std::int32_t FormatIndex(const FormatState& state) {
        CharFormat format;
        // Without a font entry, the face name and character set keep CharFormat's defaults.
        if (const FontEntry* font = FontOf(state)) {
            format.faceName = font->name;
            format.charSet = static_cast<std::uint8_t>(font->charSet);
        }
        format.sizeHalfPoints = state.size;
        format.bold = state.bold;
        format.italic = state.italic;
        format.underline = state.underline;
        format.strikeOut = state.strikeOut;
        format.textColor = ColorOf(state.color);
        format.highlight = ColorOf(state.highlight);
        const auto [it, added] =
            formatIndex_.try_emplace(format, static_cast<std::int32_t>(out_.formats.size()));
        if (added) out_.formats.push_back(std::move(format));
        return it->second;
    }

    // The control's own final paragraph end, unless the text ends with one.
    void Finish() {
        const auto size = static_cast<std::int32_t>(out_.text.size());
        if (!out_.paragraphEnds.empty() && out_.paragraphEnds.back() == size - 2) return;
        const std::int32_t format =
            out_.runs.empty() ? FormatIndex(FormatState{}) : out_.runs.back().format;
        out_.paragraphEnds.push_back(size);
        Append(u'\r', format);
        Append(u'\n', format);
    }

    std::string_view data_;
    std::size_t pos_ = 0;
    // One entry per open group; the back is the innermost.
    std::vector<GroupState> stack_;
    bool ignorable_ = false;      // the last token was \*
    std::int32_t skipChars_ = 0;  // fallback characters after \u still to drop
    // Set by an emitted CR so that an LF directly after it adds no second paragraph end.
    bool afterEscapedCr_ = false;

    int documentCodePage_ = platform::kCodePageWindows1252;
    std::optional<std::int32_t> defaultFont_;
    std::map<std::int32_t, FontEntry> fonts_;
    bool fontOpen_ = false;  // a font table entry is being read
    std::int32_t fontNumber_ = 0;
    FontEntry font_;
    std::vector<std::optional<gdi::ColorRef>> colors_;
    bool colorSet_ = false;
    int red_ = 0, green_ = 0, blue_ = 0;

    // Bytes not yet decoded, all in pendingCodePage_.
    std::string pending_;
    int pendingCodePage_ = platform::kCodePageUtf8;
    std::u16string decoded_;
    platform::CodePageDecoder decoder_;

    RtfContent out_;
    // Maps each distinct CharFormat to its index in out_.formats.
    std::map<CharFormat, std::int32_t> formatIndex_;
    FormatState lastFormat_;
    // -1 forces the next CurrentFormatIndex to resolve again.
    std::int32_t lastFormatIndex_ = -1;
};

}  // namespace

RtfContent ReadRtf(std::string_view rtf) {
    return Reader(rtf).Read();
}

}  // namespace lumetra::richedit::detail
