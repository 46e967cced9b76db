// The reader of scheme files: the object text notation, read straight into a
// scheme.
//
// Reading happens in two steps. The text is first parsed into assignments of
// generic values (integers, strings, names, sets, collections), which catches
// every break of the notation with a line number. The values are then applied
// to the scheme's properties; an unknown property, or a value of the wrong
// kind for its property, skips that one assignment and nothing else, so a
// faulty value never puts the reader out of step with the file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/color.h"
#include "platform/screen.h"
#include "syntax/scheme.h"

namespace lumetra::syntax {

namespace {

using platform::SameTextAscii;

// ---- generic values -----------------------------------------------------------

struct Assignment;

// The kind says which field holds the value: Integer uses integer, String and Ident use text, Set
// uses names, List uses list and Collection uses items. Float and Binary values keep no content,
// so a property given one finds a value of the wrong kind and is skipped.
struct Value {
    enum Kind { Integer, Float, String, Ident, Set, List, Collection, Binary } kind = Integer;
    std::int64_t integer = 0;
    std::string text;                            // String, Ident
    std::vector<std::string> names;              // Set
    std::vector<Value> list;                     // List
    std::vector<std::vector<Assignment>> items;  // Collection
};

// One "path = value" pair. The path joins dotted names such as "Font.Name", and line is the line
// on which the name begins, counting from 1.
struct Assignment {
    std::string path;
    Value value;
    int line = 0;
};

// ---- the lexer and the notation ---------------------------------------------------

class TextParser {
  public:
    // The parser keeps only a reference, so the text must outlive it; ReadSchemeText's argument
    // does.
    explicit TextParser(const std::string& text) : s_(text) {}

    // object <name> : <class> [ "[" n "]" ] <assignments> end
    std::vector<Assignment> ReadObject() {
        SkipBlanks();
        // Only "object" may open the text; "inherited" and "inline" are accepted for nested
        // objects alone.
        ExpectKeyword("object");
        // The name and class are consumed for their syntax only, and nothing after the final "end"
        // is read or checked.
        std::string first = ReadIdent();
        SkipBlanks();
        if (Peek() == ':') {
            ++pos_;
            ReadIdent();  // class name; only the text's shape matters
        }
        SkipIndex();
        std::vector<Assignment> out;
        // nested=true lets sub-objects appear here; they are parsed for correctness and then
        // dropped.
        ReadBody(out, /*nested=*/true);
        ExpectKeyword("end");
        return out;
    }

  private:
    // Every notation error goes through here. line_ is the line of the current position, so for a
    // missing token the message names the line reached after any blanks were skipped.
    [[noreturn]] void Fail(const std::string& msg) const {
        throw EParserError(msg + " on line " + std::to_string(line_));
    }

    // Returning '\0' past the end makes every character test fail without a separate bounds check.
    char Peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
    bool AtEnd() const { return pos_ >= s_.size(); }

    // Every byte up to the space, control characters included, counts as a blank. Only '\n'
    // advances the line count, so CRLF endings count each line once.
    void SkipBlanks() {
        while (pos_ < s_.size() && static_cast<unsigned char>(s_[pos_]) <= ' ') {
            if (s_[pos_] == '\n') ++line_;
            ++pos_;
        }
    }

    static bool IsIdentStart(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }
    static bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

    // Matches a whole word at the next non-blank position, ignoring case: "end" does not match
    // "endx" or "end_". Blanks are skipped even when the answer is false, and callers read on from
    // there.
    bool PeekKeyword(const char* kw) {
        SkipBlanks();
        size_t n = std::char_traits<char>::length(kw);
        if (pos_ + n > s_.size()) return false;
        if (!SameTextAscii(std::string_view(s_).substr(pos_, n), kw)) return false;
        return pos_ + n == s_.size() || !IsIdentChar(s_[pos_ + n]);
    }

    // Fails without consuming anything when the keyword is absent; on success only the keyword
    // itself is consumed.
    void ExpectKeyword(const char* kw) {
        if (!PeekKeyword(kw)) Fail(std::string("'") + kw + "' expected");
        pos_ += std::char_traits<char>::length(kw);
    }

    // Identifiers are ASCII only: a letter or underscore, then letters, digits or underscores.
    std::string ReadIdent() {
        SkipBlanks();
        if (!IsIdentStart(Peek())) Fail("Identifier expected");
        size_t start = pos_;
        while (pos_ < s_.size() && IsIdentChar(s_[pos_])) ++pos_;
        return s_.substr(start, pos_ - start);
    }

    // An optional "[" integer "]", ignored.
    void SkipIndex() {
        SkipBlanks();
        if (Peek() != '[') return;
        ++pos_;
        SkipBlanks();
        // ReadNumber skips no blanks itself, hence the SkipBlanks before it. [$A] is accepted,
        // while a float such as [1.5] fails.
        Value v = ReadNumber();
        if (v.kind != Value::Integer) Fail("Integer expected");
        SkipBlanks();
        if (Peek() != ']') Fail("']' expected");
        ++pos_;
    }

    // Assignments up to (not including) "end". Nested objects are read and
    // dropped: scheme files have none, and they carry nothing we could use.
    void ReadBody(std::vector<Assignment>& out, bool nested) {
        // The loop stops before "end" without consuming it; each caller expects "end" itself.
        for (;;) {
            SkipBlanks();
            // Without this check, running out of text would surface from ReadAssignment as
            // "Identifier expected" instead of naming the missing "end".
            if (AtEnd()) Fail("'end' expected");
            if (PeekKeyword("end")) return;
            // Inside collection items nested is false, so an "object" line there is read as an
            // assignment and fails with "'=' expected".
            if (nested &&
                (PeekKeyword("object") || PeekKeyword("inherited") || PeekKeyword("inline"))) {
                ReadNestedObject();
                continue;
            }
            out.push_back(ReadAssignment());
        }
    }

    void ReadNestedObject() {
        // This call consumes whichever of the three keywords PeekKeyword found; the next one reads
        // the object's name.
        ReadIdent();  // object / inherited / inline
        ReadIdent();
        SkipBlanks();
        if (Peek() == ':') {
            ++pos_;
            ReadIdent();
        }
        SkipIndex();
        std::vector<Assignment> dropped;
        // Recursing with nested=true allows objects nested to any depth, all of them discarded.
        ReadBody(dropped, true);
        ExpectKeyword("end");
    }

    Assignment ReadAssignment() {
        Assignment a;
        // Taken before the name is read. ReadBody has already skipped the blanks, so this is the
        // name's own line.
        a.line = line_;
        a.path = ReadIdent();
        // Blanks may surround the dots: "Font . Name" still yields the path "Font.Name".
        for (;;) {
            SkipBlanks();
            if (Peek() != '.') break;
            ++pos_;
            a.path += '.';
            a.path += ReadIdent();
        }
        SkipBlanks();
        if (Peek() != '=') Fail("'=' expected");
        ++pos_;
        a.value = ReadValue();
        return a;
    }

    // The first non-blank character picks the kind. Identifiers cover True/False as well as
    // colour, charset and pitch names.
    Value ReadValue() {
        SkipBlanks();
        char c = Peek();
        if (c == '-' || c == '$' || (c >= '0' && c <= '9')) return ReadNumber();
        if (c == '\'' || c == '#') return ReadString();
        if (IsIdentStart(c)) {
            Value v;
            v.kind = Value::Ident;
            v.text = ReadIdent();
            return v;
        }
        if (c == '[') return ReadSet();
        if (c == '(') return ReadList();
        if (c == '<') return ReadCollection();
        if (c == '{') return ReadBinary();
        // Fail never returns, so nothing needs to follow it.
        Fail("Invalid property value");
    }

    // A leading '-' must touch the digits or the '$': "- 5" fails with "Invalid property value",
    // because nothing here skips blanks.
    Value ReadNumber() {
        Value v;
        bool negative = false;
        if (Peek() == '-') {
            negative = true;
            ++pos_;
        }
        if (Peek() == '$') {
            ++pos_;
            size_t start = pos_;
            std::uint64_t n = 0;
            while (std::isxdigit(static_cast<unsigned char>(Peek()))) {
                // At most 16 hex digits, which fill 64 bits; a 17th digit fails instead of
                // overflowing.
                if (pos_ - start >= 16) Fail("Integer value too large");
                char h = s_[pos_++];
                n = n * 16 + static_cast<std::uint64_t>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
            }
            if (pos_ == start) Fail("Invalid integer value");
            // Negation is two's complement on the unsigned value: -$10 gives ~16+1, that is -16,
            // and $FFFFFFFFFFFFFFFF reads as -1.
            v.integer = static_cast<std::int64_t>(negative ? ~n + 1 : n);
        } else {
            size_t start = pos_;
            while (std::isdigit(static_cast<unsigned char>(Peek()))) ++pos_;
            if (pos_ == start) Fail("Invalid property value");
            bool isFloat = false;
            // A dot counts only when a digit follows it, so "5." ends the number at the dot.
            if (Peek() == '.' && pos_ + 1 < s_.size() &&
                std::isdigit(static_cast<unsigned char>(s_[pos_ + 1]))) {
                isFloat = true;
                ++pos_;
                while (std::isdigit(static_cast<unsigned char>(Peek()))) ++pos_;
            }
            if (Peek() == 'e' || Peek() == 'E') {
                // The exponent is tried speculatively. "2e" or "2e+" with no digit after it
                // restores the position to the 'e' and leaves the integer 2.
                size_t save = pos_++;
                if (Peek() == '+' || Peek() == '-') ++pos_;
                if (std::isdigit(static_cast<unsigned char>(Peek()))) {
                    isFloat = true;
                    while (std::isdigit(static_cast<unsigned char>(Peek()))) ++pos_;
                } else {
                    pos_ = save;
                }
            }
            // Floats are recognised so that reading stays in step with the text, but their value
            // is not computed; no property applied below takes a Float.
            if (isFloat) {
                v.kind = Value::Float;
                return v;
            }
            std::string digits = s_.substr(start, pos_ - start);
            // Digit strings of equal length compare lexically in numeric order, so this caps the
            // magnitude at INT64_MAX and std::stoll below cannot throw. Twenty digits or more
            // always fail.
            if (digits.size() > 19 || (digits.size() == 19 && digits > "9223372036854775807"))
                Fail("Integer value too large");
            std::int64_t n = std::stoll(digits);
            // The negation comes after the range check, so the most negative value reachable is
            // -9223372036854775807.
            v.integer = negative ? -n : n;
        }
        v.kind = Value::Integer;
        return v;
    }

    // One or more parts ('quoted' or #code) joined directly or by "+".
    Value ReadString() {
        Value v;
        v.kind = Value::String;
        // Each pass reads one part, and the loop ends when no further part follows.
        for (;;) {
            char c = Peek();
            if (c == '\'') {
                ++pos_;
                for (;;) {
                    // A quoted part must close on its own line: the end of the text, a '\r' or a
                    // '\n' inside it fails.
                    if (AtEnd() || s_[pos_] == '\n' || s_[pos_] == '\r')
                        Fail("Invalid string constant");
                    char ch = s_[pos_++];
                    if (ch == '\'') {
                        // A doubled quote inside quotes stands for one quote: 'it''s' yields it's.
                        if (Peek() == '\'') {
                            v.text += '\'';
                            ++pos_;
                            continue;
                        }
                        break;
                    }
                    v.text += ch;
                }
            } else if (c == '#') {
                ++pos_;
                std::uint32_t code = 0;
                size_t start = pos_;
                // #$ reads up to 8 hex digits and a plain # up to 7 decimal digits.
                if (Peek() == '$') {
                    ++pos_;
                    start = pos_;
                    while (std::isxdigit(static_cast<unsigned char>(Peek())) && pos_ - start < 8) {
                        char h = s_[pos_++];
                        code = code * 16 + static_cast<std::uint32_t>(
                                               h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                    }
                } else {
                    while (std::isdigit(static_cast<unsigned char>(Peek())) && pos_ - start < 7)
                        code = code * 10 + static_cast<std::uint32_t>(s_[pos_++] - '0');
                }
                // '#' or '#$' with no digit after it fails. Codes up to 255 become one byte each,
                // so #13#10 gives CR LF; larger codes up to 0x10FFFF are written as UTF-8, and
                // anything beyond that fails.
                if (pos_ == start) Fail("Invalid string constant");
                // Our 8-bit text is UTF-8: a code above 255 is a character, not a byte.
                if (code <= 255)
                    v.text += static_cast<char>(code);
                else if (code <= 0x10FFFF)
                    platform::AppendUtf8(v.text, code);
                else
                    Fail("Invalid string constant");
            } else {
                break;
            }
            // Parts joined by "+" may stand on separate lines.
            size_t save = pos_;
            // Position and line are saved so that blanks read while looking for a join can be
            // handed back when no join follows.
            int saveLine = line_;
            SkipBlanks();
            // 'a' + 'b' joins across blanks and line breaks; the token after '+' must be a string
            // part.
            if (Peek() == '+') {
                ++pos_;
                SkipBlanks();
                if (Peek() != '\'' && Peek() != '#') Fail("String expected");
                continue;
            }
            if (Peek() == '\'' || Peek() == '#') {
                // Parts join without '+' only when they touch, as in 'a'#9'b'; in 'a' 'b', with a
                // blank between, the string ends after 'a'.
                if (pos_ == save) continue;  // adjacent parts
            }
            // Restoring the line as well keeps the following token's error messages on the right
            // line.
            pos_ = save;
            line_ = saveLine;
            break;
        }
        return v;
    }

    Value ReadSet() {
        Value v;
        v.kind = Value::Set;
        ++pos_;  // [
        SkipBlanks();
        if (Peek() == ']') {
            ++pos_;
            return v;
        }
        for (;;) {
            SkipBlanks();
            // Elements are identifiers or integers, and integers are stored as decimal text: [-2,
            // 3] gives the names "-2" and "3".
            if (IsIdentStart(Peek()))
                v.names.push_back(ReadIdent());
            else if (Peek() == '-' || std::isdigit(static_cast<unsigned char>(Peek())))
                v.names.push_back(std::to_string(ReadNumber().integer));
            else
                Fail("Invalid property value");
            SkipBlanks();
            // Elements must be separated by commas; a trailing comma before ']' fails with
            // "Invalid property value".
            if (Peek() == ',') {
                ++pos_;
                continue;
            }
            if (Peek() == ']') {
                ++pos_;
                return v;
            }
            Fail("']' expected");
        }
    }

    Value ReadList() {
        Value v;
        v.kind = Value::List;
        ++pos_;  // (
        // List elements are separated by blanks only and may be of any kind, nested lists
        // included.
        for (;;) {
            SkipBlanks();
            // Ends the loop at the end of the text with a message naming the missing ')'.
            if (AtEnd()) Fail("')' expected");
            if (Peek() == ')') {
                ++pos_;
                return v;
            }
            v.list.push_back(ReadValue());
        }
    }

    // Each item is "item [n] ... end". The index is ignored, so items are kept in text order.
    Value ReadCollection() {
        Value v;
        v.kind = Value::Collection;
        ++pos_;  // <
        for (;;) {
            SkipBlanks();
            if (Peek() == '>') {
                ++pos_;
                return v;
            }
            // Checked first so that any other word, or the end of the text, is reported as a
            // missing "item".
            if (!PeekKeyword("item")) Fail("'item' expected");
            ExpectKeyword("item");
            SkipIndex();
            std::vector<Assignment> item;
            // Items hold assignments only; nested=false keeps objects out of them.
            ReadBody(item, /*nested=*/false);
            ExpectKeyword("end");
            v.items.push_back(std::move(item));
        }
    }

    // The bytes are only checked to be hex digits, with blanks allowed between them, and are then
    // thrown away.
    Value ReadBinary() {
        Value v;
        v.kind = Value::Binary;
        ++pos_;  // {
        for (;;) {
            SkipBlanks();
            if (AtEnd()) Fail("'}' expected");
            char c = s_[pos_];
            if (c == '}') {
                ++pos_;
                return v;
            }
            if (!std::isxdigit(static_cast<unsigned char>(c))) Fail("Invalid binary value");
            ++pos_;
        }
    }

    // pos_ indexes the caller's text, and line_ counts the newlines passed, starting at 1.
    const std::string& s_;
    size_t pos_ = 0;
    int line_ = 1;
};

// ---- applying values to properties ---------------------------------------------------

// Each Get* returns nothing when the value is of the wrong kind; the caller
// then leaves the property as it was.

std::optional<int> GetInt(const Value& v) {
    // Accepts INT32_MIN..UINT32_MAX; anything outside that range leaves the property unchanged.
    // For example, $FF000005 = 4278190085 becomes 4278190085 - 2^32 = -16777211.
    if (v.kind != Value::Integer) return std::nullopt;
    if (v.integer < INT32_MIN || v.integer > static_cast<std::int64_t>(UINT32_MAX))
        return std::nullopt;
    // Values up to 2^32-1 wrap like a 32-bit integer (colours written as $FF000005).
    return static_cast<int>(static_cast<std::uint32_t>(v.integer));
}

// Only identifiers count, compared without regard to case. An integer such as 1, or an unknown
// name, leaves the flag as it was.
std::optional<bool> GetBool(const Value& v) {
    if (v.kind != Value::Ident) return std::nullopt;
    if (SameTextAscii(v.text, "True")) return true;
    if (SameTextAscii(v.text, "False") || SameTextAscii(v.text, "nil") ||
        SameTextAscii(v.text, "Null"))
        return false;
    return std::nullopt;
}

std::optional<std::string> GetString(const Value& v) {
    if (v.kind != Value::String) return std::nullopt;
    return v.text;
}

std::optional<platform::TColor> GetColor(const Value& v) {
    // A colour may be a name, resolved by the platform's ColorFromName, or an integer read as
    // GetInt reads it.
    if (v.kind == Value::Ident) return platform::ColorFromName(v.text);
    if (auto n = GetInt(v)) return static_cast<platform::TColor>(*n);
    return std::nullopt;
}

struct NamedValue {
    const char* name;
    int value;
};

// Charset identifiers and their numbers; GetCharset looks names up here without regard to case.
constexpr NamedValue kCharsets[] = {
    {"ANSI_CHARSET", 0},     {"DEFAULT_CHARSET", 1},      {"SYMBOL_CHARSET", 2},
    {"MAC_CHARSET", 77},     {"SHIFTJIS_CHARSET", 128},   {"HANGEUL_CHARSET", 129},
    {"JOHAB_CHARSET", 130},  {"GB2312_CHARSET", 134},     {"CHINESEBIG5_CHARSET", 136},
    {"GREEK_CHARSET", 161},  {"TURKISH_CHARSET", 162},    {"HEBREW_CHARSET", 177},
    {"ARABIC_CHARSET", 178}, {"BALTIC_CHARSET", 186},     {"RUSSIAN_CHARSET", 204},
    {"THAI_CHARSET", 222},   {"EASTEUROPE_CHARSET", 238}, {"OEM_CHARSET", 255},
};

std::optional<int> GetCharset(const Value& v) {
    if (v.kind == Value::Ident) {
        for (const auto& c : kCharsets)
            if (SameTextAscii(v.text, c.name)) return c.value;
        return std::nullopt;
    }
    // A numeric charset is taken directly when it is in 0..255 and skipped otherwise.
    if (v.kind == Value::Integer && v.integer >= 0 && v.integer <= 255)
        return static_cast<int>(v.integer);
    return std::nullopt;
}

std::optional<platform::FontPitch> GetPitch(const Value& v) {
    if (v.kind != Value::Ident) return std::nullopt;
    if (SameTextAscii(v.text, "fpDefault")) return platform::FontPitch::fpDefault;
    if (SameTextAscii(v.text, "fpVariable")) return platform::FontPitch::fpVariable;
    if (SameTextAscii(v.text, "fpFixed")) return platform::FontPitch::fpFixed;
    return std::nullopt;
}

// One unknown name rejects the whole set, while an empty [] yields no styles and so clears them.
std::optional<platform::FontStyles> GetStyle(const Value& v) {
    if (v.kind != Value::Set) return std::nullopt;
    platform::FontStyles styles;
    for (const auto& n : v.names) {
        if (SameTextAscii(n, "fsBold"))
            styles |= platform::FontStyle::Bold;
        else if (SameTextAscii(n, "fsItalic"))
            styles |= platform::FontStyle::Italic;
        else if (SameTextAscii(n, "fsUnderline"))
            styles |= platform::FontStyle::Underline;
        else if (SameTextAscii(n, "fsStrikeOut"))
            styles |= platform::FontStyle::StrikeOut;
        else
            return std::nullopt;
    }
    return styles;
}

// Converts the getter's result to the target type. An empty result leaves the target untouched,
// which is how every value of the wrong kind is skipped.
template <class T, class Get>
void Set(T& target, const Value& v, Get get) {
    if (auto x = get(v)) target = static_cast<T>(*x);
}

// Matches the whole path without regard to case: "font.name" matches "Font.Name", but "Font" does
// not.
bool Is(const std::string& path, const char* name) {
    return SameTextAscii(path, name);
}

// Paths not listed here, unknown font sub-properties among them, are ignored.
void ApplyAttr(TAttrItem& a, const Assignment& as) {
    const auto& p = as.path;
    const auto& v = as.value;
    if (Is(p, "FontID"))
        Set(a.FontID, v, GetInt);
    else if (Is(p, "GlobalAttrID"))
        Set(a.GlobalAttrID, v, GetString);
    else if (Is(p, "BlockID"))
        Set(a.BlockID, v, GetInt);
    else if (Is(p, "BackColor"))
        Set(a.BackColor, v, GetColor);
    else if (Is(p, "UseDefFont"))
        Set(a.UseDefFont, v, GetBool);
    else if (Is(p, "UseDefBack"))
        Set(a.UseDefBack, v, GetBool);
    else if (Is(p, "Font.Charset"))
        Set(a.Font.Charset, v, GetCharset);
    else if (Is(p, "Font.Color"))
        Set(a.Font.Color, v, GetColor);
    else if (Is(p, "Font.Height")) {
        // The height goes through SetHeight instead of being assigned to a field.
        if (auto h = GetInt(v)) a.Font.SetHeight(*h);
    } else if (Is(p, "Font.Name"))
        Set(a.Font.Name, v, GetString);
    else if (Is(p, "Font.Pitch"))
        Set(a.Font.Pitch, v, GetPitch);
    else if (Is(p, "Font.Size"))
        Set(a.Font.Size, v, GetInt);
    else if (Is(p, "Font.Style"))
        Set(a.Font.Style, v, GetStyle);
}

// Shared by every item derived from TToken; the ApplyItem overloads try their own fields first and
// fall back to this.
void ApplyToken(TToken& t, const Assignment& as) {
    if (Is(as.path, "FontID"))
        Set(t.FontID, as.value, GetInt);
    else if (Is(as.path, "UseToken"))
        Set(t.UseToken, as.value, GetBool);
}

void ApplyItem(TLineToken& t, const Assignment& as) {
    if (Is(as.path, "LeftDelimiter"))
        Set(t.LeftDelimiter, as.value, GetString);
    else
        ApplyToken(t, as);
}

// Goes down the hierarchy: RightDelimiter here, LeftDelimiter in the TLineToken overload, and
// FontID and UseToken in ApplyToken.
void ApplyItem(TBlockToken& t, const Assignment& as) {
    if (Is(as.path, "RightDelimiter"))
        Set(t.RightDelimiter, as.value, GetString);
    else
        ApplyItem(static_cast<TLineToken&>(t), as);
}

void ApplyItem(TKeywordSet& t, const Assignment& as) {
    if (Is(as.path, "Name"))
        Set(t.Name, as.value, GetString);
    else if (Is(as.path, "Keywords"))
        Set(t.Keywords, as.value, GetString);
    else
        ApplyToken(t, as);
}

// TDelimiters is not a TToken, so it lists its own fields, and a FontID in a delimiter item is
// ignored.
void ApplyItem(TDelimiters& d, const Assignment& as) {
    const auto& p = as.path;
    if (Is(p, "LeftDelimiter"))
        Set(d.LeftDelimiter, as.value, GetString);
    else if (Is(p, "RightDelimiter"))
        Set(d.RightDelimiter, as.value, GetString);
    else if (Is(p, "DelimitersArePartOfBlock"))
        Set(d.DelimitersArePartOfBlock, as.value, GetBool);
    else if (Is(p, "UseToken"))
        Set(d.UseToken, as.value, GetBool);
}

// A collection with items replaces the list; "<>" keeps what it had.
template <class Item>
void ApplyList(std::vector<Item>& list, const Value& v) {
    // An empty "<>" or a value that is not a collection leaves the list as it was, so a file
    // cannot empty a list that already has items.
    if (v.kind != Value::Collection || v.items.empty()) return;
    list.clear();
    for (const auto& assignments : v.items) {
        // Each item starts from its default values, so a field an item leaves out takes the
        // default, not the previous item's value.
        Item item{};
        for (const auto& as : assignments) ApplyItem(item, as);
        list.push_back(std::move(item));
    }
}

void ApplyBlock(TSyntaxBlock& b, const Assignment& as) {
    const auto& p = as.path;
    const auto& v = as.value;
    // Tables of member pointers map property names to fields, so a new boolean or integer property
    // needs only one more row.
    struct BoolProp {
        const char* name;
        bool TSyntaxBlock::*member;
    };
    static constexpr BoolProp kBools[] = {
        {"CaseSensitive", &TSyntaxBlock::CaseSensitive},
        {"UseMetaSymbol", &TSyntaxBlock::UseMetaSymbol},
        {"UseMetaToWrapLines", &TSyntaxBlock::UseMetaToWrapLines},
        {"UseSymbols", &TSyntaxBlock::UseSymbols},
        {"UseLineDirectives", &TSyntaxBlock::UseLineDirectives},
        {"UseComments", &TSyntaxBlock::UseComments},
        {"UseSingleLineComments", &TSyntaxBlock::UseSingleLineComments},
        {"UseMultiLineComments", &TSyntaxBlock::UseMultiLineComments},
        {"UseFullLineComments", &TSyntaxBlock::UseFullLineComments},
        {"UseStrings", &TSyntaxBlock::UseStrings},
        {"UseSingleLineStrings", &TSyntaxBlock::UseSingleLineStrings},
        {"UseMultiLineStrings", &TSyntaxBlock::UseMultiLineStrings},
        {"UseNumbers", &TSyntaxBlock::UseNumbers},
        {"UsePrefixedNumbers", &TSyntaxBlock::UsePrefixedNumbers},
        {"UseSuffixedNumbers", &TSyntaxBlock::UseSuffixedNumbers},
        {"UseMultipleNumSuffixes", &TSyntaxBlock::UseMultipleNumSuffixes},
        {"UsePrefixedSuffixedNumbers", &TSyntaxBlock::UsePrefixedSuffixedNumbers},
        {"UsePSNumComposition", &TSyntaxBlock::UsePSNumComposition},
        {"UseIdentifiers", &TSyntaxBlock::UseIdentifiers},
        {"UsePrefixedIdentifiers", &TSyntaxBlock::UsePrefixedIdentifiers},
        {"UseSuffixedIdentifiers", &TSyntaxBlock::UseSuffixedIdentifiers},
        {"UsePrefixedSuffixedIdentifiers", &TSyntaxBlock::UsePrefixedSuffixedIdentifiers},
        {"UseKeywords", &TSyntaxBlock::UseKeywords},
    };
    struct IntProp {
        const char* name;
        int TSyntaxBlock::*member;
    };
    static constexpr IntProp kInts[] = {
        {"ID", &TSyntaxBlock::ID},
        {"ParentID", &TSyntaxBlock::ParentID},
        {"FIText", &TSyntaxBlock::FIText},
        {"FIIntNum", &TSyntaxBlock::FIIntNum},
        {"FIFloatNum", &TSyntaxBlock::FIFloatNum},
        {"FIHexNum", &TSyntaxBlock::FIHexNum},
        {"FIDirective", &TSyntaxBlock::FIDirective},
        {"FISymbol", &TSyntaxBlock::FISymbol},
        {"FIIdentifier", &TSyntaxBlock::FIIdentifier},
    };
    // The first name that matches wins; `return Set(...)` returns void from this void function.
    for (const auto& bp : kBools)
        if (Is(p, bp.name)) return Set(b.*bp.member, v, GetBool);
    for (const auto& ip : kInts)
        if (Is(p, ip.name)) return Set(b.*ip.member, v, GetInt);

    if (Is(p, "Name")) return Set(b.Name, v, GetString);
    if (Is(p, "MetaSymbol")) {
        // MetaSymbol must be exactly one byte: 'a' is taken, while '', 'ab' or a #code above 255
        // (which becomes several UTF-8 bytes) leaves it unchanged.
        if (v.kind == Value::String && v.text.size() == 1) b.MetaSymbol = v.text[0];
        return;
    }
    if (Is(p, "LineDirectivePrefix")) return Set(b.LineDirectivePrefix, v, GetString);
    if (Is(p, "FirstIdentChars")) {
        // ParseCharSet turns the string into a set that replaces the default entirely.
        if (auto s = GetString(v)) b.FirstIdentChars = ParseCharSet(*s);
        return;
    }
    if (Is(p, "OtherIdentChars")) {
        if (auto s = GetString(v)) b.OtherIdentChars = ParseCharSet(*s);
        return;
    }
    if (Is(p, "BlockDelimiters")) return ApplyList(b.BlockDelimiters, v);
    if (Is(p, "SingleLineCommentDelimiters")) return ApplyList(b.SingleLineCommentDelimiters, v);
    if (Is(p, "MultiLineCommentDelimiters")) return ApplyList(b.MultiLineCommentDelimiters, v);
    if (Is(p, "FullLineCommentDelimiters")) return ApplyList(b.FullLineCommentDelimiters, v);
    if (Is(p, "SingleLineStringDelimiters")) return ApplyList(b.SingleLineStringDelimiters, v);
    if (Is(p, "MultiLineStringDelimiters")) return ApplyList(b.MultiLineStringDelimiters, v);
    if (Is(p, "NumPrefixes")) return ApplyList(b.NumPrefixes, v);
    if (Is(p, "NumSuffixes")) return ApplyList(b.NumSuffixes, v);
    if (Is(p, "NumPrefixesSuffixes")) return ApplyList(b.NumPrefixesSuffixes, v);
    if (Is(p, "IdentPrefixes")) return ApplyList(b.IdentPrefixes, v);
    if (Is(p, "IdentSuffixes")) return ApplyList(b.IdentSuffixes, v);
    if (Is(p, "IdentPrefixesSuffixes")) return ApplyList(b.IdentPrefixesSuffixes, v);
    if (Is(p, "KeywordSets")) return ApplyList(b.KeywordSets, v);
}

// Root properties must carry the "P." prefix; an unprefixed "Name", and any path not listed here,
// is ignored.
void ApplyRoot(TSyntaxScheme& scheme, const Assignment& as) {
    const auto& p = as.path;
    const auto& v = as.value;
    if (Is(p, "P.Name")) return Set(scheme.Name, v, GetString);
    if (Is(p, "P.SyntaxVersion")) return Set(scheme.SyntaxVersion, v, GetInt);
    if (Is(p, "P.SyntaxBlocks")) {
        // An empty value, or one that is not a collection, keeps the existing blocks. Otherwise
        // every block is replaced, including the constructor's "Default".
        if (v.kind != Value::Collection || v.items.empty()) return;
        scheme.SyntaxBlocks.clear();
        for (const auto& assignments : v.items) {
            TSyntaxBlock b;
            for (const auto& a : assignments) ApplyBlock(b, a);
            scheme.SyntaxBlocks.push_back(std::move(b));
        }
        return;
    }
    if (Is(p, "P.FontTable")) {
        if (v.kind != Value::Collection || v.items.empty()) return;
        scheme.FontTable.Clear();
        for (const auto& assignments : v.items) {
            // Add gives each item a free number, never 12. An item's own FontID overwrites it, so
            // the number an item without FontID gets depends on the items read before it.
            TAttrItem& a = scheme.FontTable.Add();
            for (const auto& as2 : assignments) ApplyAttr(a, as2);
        }
        return;
    }
}

}  // namespace

// The whole text is parsed before anything is applied, so on a notation error EParserError leaves
// the scheme untouched. Assignments then apply in file order, and a repeated property keeps its
// last valid value.
void ReadSchemeText(const std::string& text, TSyntaxScheme& scheme) {
    TextParser parser(text);
    for (const auto& as : parser.ReadObject()) ApplyRoot(scheme, as);
}

}  // namespace lumetra::syntax
