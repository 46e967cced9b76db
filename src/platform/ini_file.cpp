/*
 * Reads and writes an INI file by loading it whole into a Document of Line records on every call,
 * each keeping its text and its line ending and classified as a section header, a key or other.
 * Reads find the first header whose name matches ignoring ASCII case, then the first matching key
 * before the next header. Writes change, insert or erase lines, serialize every line back (with
 * the UTF-8 BOM if the file had one) and replace the file atomically. Nothing is cached between
 * calls, so each method sees the file as it is on disk at that moment.
 */
#include "platform/ini_file.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/paths.h"

namespace lumetra::platform {

namespace {

// Stripped before the lines are parsed and written back by Serialize only when the loaded file
// began with it.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

struct Line {
    enum class Kind { Other, Section, Key };
    std::string text;    // without its line ending
    std::string ending;  // "\r\n", "\n" or "" for a last line without one
    Kind kind = Kind::Other;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed and unquoted
};

// Only a matching pair is removed: 'a' and "a" give a, while "a' keeps both quotes, and a lone "
// (size 1) stays as it is.
std::string Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

// Fields are only set, never cleared, so this expects a fresh Line or one whose kind does not
// change. Blank lines and ';' comments stay Other; a line without '=' is Other too.
void Classify(Line& line) {
    const std::string_view body = Trim(line.text);
    if (body.empty() || body.front() == ';') return;
    if (body.front() == '[') {
        // "[Main] ;note" finds ']' at 5, so inner is "Main" and the rest of the line is ignored.
        const size_t close = body.find(']');
        // A header without its bracket still opens a section, as on Windows.
        const std::string_view inner =
            body.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
        line.kind = Line::Kind::Section;
        line.name = std::string(Trim(inner));
        return;
    }
    const size_t eq = body.find('=');
    if (eq == std::string_view::npos) return;
    line.kind = Line::Kind::Key;
    line.name = std::string(Trim(body.substr(0, eq)));
    line.value = Unquote(Trim(body.substr(eq + 1)));
}

// The file as lines, with enough structure to find sections and keys and to
// write every untouched line back byte for byte.
class Document {
  public:
    // A missing file gives an empty document; ReadFileBytes throws EFOpenError for a file it
    // cannot read or one over the input size limit.
    static Document Load(const std::string& path) {
        Document doc;
        if (!FileExists(path)) return doc;
        doc.exists_ = true;
        const std::string content = ReadFileBytes(path);
        std::string_view bytes = content;
        if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
            doc.bom_ = true;
            bytes.remove_prefix(kUtf8Bom.size());
        }
        while (!bytes.empty()) {
            Line line;
            // Only '\n' ends a line; a '\r' directly before it goes into the ending, and a lone
            // '\r' stays part of the text.
            const size_t nl = bytes.find('\n');
            std::string_view text = bytes.substr(0, nl);
            // A file ending in "\n" yields no empty last line, since the loop stops once nothing
            // is left.
            if (nl == std::string_view::npos) {
                bytes = {};
            } else {
                bytes.remove_prefix(nl + 1);
                line.ending = "\n";
                if (!text.empty() && text.back() == '\r') {
                    text.remove_suffix(1);
                    line.ending = "\r\n";
                }
            }
            line.text = std::string(text);
            Classify(line);
            doc.lines_.push_back(std::move(line));
        }
        return doc;
    }

    bool Exists() const { return exists_; }
    const std::vector<Line>& Lines() const { return lines_; }

    // Index of the first header of `section`, if any.
    std::optional<size_t> FindSection(std::string_view section) const {
        for (size_t i = 0; i < lines_.size(); ++i) {
            if (lines_[i].kind == Line::Kind::Section && SameTextAscii(lines_[i].name, section)) {
                return i;
            }
        }
        return std::nullopt;
    }

    // One past the last line of the section whose header is at `header`.
    size_t SectionEnd(size_t header) const {
        // A second header with the same name ends the section, so keys under a duplicate header
        // are not seen by FindKey, Set or RemoveKey.
        size_t i = header + 1;
        while (i < lines_.size() && lines_[i].kind != Line::Kind::Section) ++i;
        return i;
    }

    // The pointer points into lines_ and stays valid only while the document is unchanged.
    const Line* FindKey(std::string_view section, std::string_view key) const {
        const auto header = FindSection(section);
        if (!header) return nullptr;
        for (size_t i = *header + 1, end = SectionEnd(*header); i < end; ++i) {
            if (lines_[i].kind == Line::Kind::Key && SameTextAscii(lines_[i].name, key)) {
                return &lines_[i];
            }
        }
        return nullptr;
    }

    // The value arrives already encoded. With no such section, AppendSection adds a header at the
    // end and the key follows it.
    void Set(const std::string& section, const std::string& key, const std::string& value) {
        const std::string text = key + "=" + value;
        const auto header = FindSection(section);
        if (!header) {
            AppendSection(section);
            Insert(lines_.size(), text);
            return;
        }
        const size_t end = SectionEnd(*header);
        size_t insertAt = *header + 1;
        for (size_t i = *header + 1; i < end; ++i) {
            if (lines_[i].kind != Line::Kind::Key) continue;
            if (SameTextAscii(lines_[i].name, key)) {
                // The file's spelling of the key stays; only the value changes.
                lines_[i].text = lines_[i].name + "=" + value;
                Classify(lines_[i]);
                return;
            }
            // A section with no keys keeps insertAt at header + 1, so the key goes straight under
            // the header. With [A], k=1, a blank line and [B], setting j in A inserts at index 2,
            // before the blank line.
            insertAt = i + 1;
        }
        // After the section's last key, so blank lines and comments that
        // separate it from the next section stay where they are.
        Insert(insertAt, text);
    }

    // Erases every matching key in the first such section, not just the first; end is lowered with
    // each erase so it still marks the section's end.
    bool RemoveKey(std::string_view section, std::string_view key) {
        const auto header = FindSection(section);
        if (!header) return false;
        bool removed = false;
        size_t end = SectionEnd(*header);
        for (size_t i = *header + 1; i < end;) {
            if (lines_[i].kind == Line::Kind::Key && SameTextAscii(lines_[i].name, key)) {
                lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
                --end;
                removed = true;
            } else {
                ++i;
            }
        }
        return removed;
    }

    // Each pass erases the first header of that name with all lines up to the next header,
    // comments and blank lines included; FindSection restarts from the top until no duplicate is
    // left.
    bool RemoveSection(std::string_view section) {
        bool removed = false;
        while (const auto header = FindSection(section)) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*header),
                         lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(*header)));
            removed = true;
        }
        return removed;
    }

    // An untouched line gives back exactly the bytes Load split it from, since text plus ending is
    // the whole line.
    std::string Serialize() const {
        std::string out;
        if (bom_) out += kUtf8Bom;
        for (const Line& line : lines_) {
            out += line.text;
            out += line.ending;
        }
        return out;
    }

  private:
    // Windows files use CRLF; a file we start ourselves uses the Linux ending.
    std::string Ending() const {
        for (const Line& line : lines_) {
            if (!line.ending.empty()) return line.ending;
        }
        return "\n";
    }

    void Insert(size_t at, const std::string& text) {
        const std::string ending = Ending();
        // A last line without an ending gets one, so the inserted line does not run on from it.
        if (at > 0 && lines_[at - 1].ending.empty()) lines_[at - 1].ending = ending;
        Line line;
        line.text = text;
        line.ending = ending;
        Classify(line);
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    }

    void AppendSection(const std::string& section) {
        // A blank line separates the new section from earlier content, unless the file is empty or
        // already ends in a blank line.
        if (!lines_.empty() && !Trim(lines_.back().text).empty()) Insert(lines_.size(), "");
        Insert(lines_.size(), "[" + section + "]");
    }

    bool exists_ = false;
    bool bom_ = false;
    std::vector<Line> lines_;
};

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// Values the reader would change (blanks at either end, enclosing quotes) are
// written inside double quotes, so what is written is what is read back.
std::string EncodeValue(const std::string& value) {
    // "  a" is not what Trim gives back, so it is written as "\"  a\"" and read back as "  a"; a
    // value "\"x\"" is written as "\"\"x\"\"" and reads back with its quotes. An empty value is
    // written as it is.
    if (Unquote(Trim(value)) == value) return value;
    return "\"" + value + "\"";
}

// The sign comes before the base prefix, so "-$10" is -16. A sign with nothing after it, a second
// sign, or "0x" after '$' leaves from_chars short of the end and gives nullopt.
std::optional<int> ParseInteger(std::string_view text) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    std::int64_t value = 0;
    if (base == 16) {
        // Hexadecimal spells the 32 bits themselves: $FFFFFFFF is -1.
        if (magnitude > 0xFFFFFFFFu) return std::nullopt;
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    } else {
        // 2^31 is let through for "-2147483648"; unsigned "2147483648" is then refused by the
        // range check.
        if (magnitude > 0x80000000u) return std::nullopt;
        value = static_cast<std::int64_t>(magnitude);
    }
    // Negating applies to hexadecimal as well: "-$FFFFFFFF" is 1.
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
    // A missing file, section or key gives def.
    const Document doc = Document::Load(path_);
    const Line* line = doc.FindKey(section, key);
    return line ? line->value : def;
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
    const Document doc = Document::Load(path_);
    const Line* line = doc.FindKey(section, key);
    if (!line) return def;
    // An empty or non-numeric value gives def, not 0.
    return ParseInteger(line->value).value_or(def);
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    // def enters as 1 or 0, so a value that is no integer returns def; "2" is true.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

// Every check comes before the file is loaded, so a rejected call leaves the file as it was. A key
// starting with ';' would read back as a comment, one starting with '[' as a header, and ']' in a
// section name would end its header early.
void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
    // Any of these would change the file's structure instead of one value.
    // A header's name is read trimmed, so one with blanks at an end would
    // never be found again.
    if (HasLineBreak(section) || section.find(']') != std::string::npos ||
        Trim(section) != section) {
        throw EFCreateError(path_, "Invalid section name \"" + section + "\".");
    }
    if (HasLineBreak(key) || key.find('=') != std::string::npos || Trim(key).empty() ||
        Trim(key) != key || key.front() == ';' || key.front() == '[') {
        throw EFCreateError(path_, "Invalid key name \"" + key + "\".");
    }
    if (HasLineBreak(value)) throw EFCreateError(path_, "A value cannot hold a line break.");
    Document doc = Document::Load(path_);
    doc.Set(section, key, EncodeValue(value));
    // Also creates the file when it was missing, since Load then gives an empty document.
    WriteFileAtomically(path_, doc.Serialize());
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

bool IniFile::SectionExists(const std::string& section) const {
    return Document::Load(path_).FindSection(section).has_value();
}

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
    return Document::Load(path_).FindKey(section, key) != nullptr;
}

// Only the first section of that name is listed; keys repeated in it appear once, with the
// spelling of their first line.
std::vector<std::string> IniFile::ReadSection(const std::string& section) const {
    const Document doc = Document::Load(path_);
    std::vector<std::string> keys;
    const auto header = doc.FindSection(section);
    if (!header) return keys;
    const auto& lines = doc.Lines();
    for (size_t i = *header + 1, end = doc.SectionEnd(*header); i < end; ++i) {
        if (lines[i].kind != Line::Kind::Key) continue;
        bool seen = false;
        for (const std::string& k : keys) seen = seen || SameTextAscii(k, lines[i].name);
        if (!seen) keys.push_back(lines[i].name);
    }
    return keys;
}

// Headers whose names differ only in ASCII case are listed once, with the spelling of the first.
std::vector<std::string> IniFile::ReadSections() const {
    const Document doc = Document::Load(path_);
    std::vector<std::string> sections;
    for (const Line& line : doc.Lines()) {
        if (line.kind != Line::Kind::Section) continue;
        bool seen = false;
        for (const std::string& s : sections) seen = seen || SameTextAscii(s, line.name);
        if (!seen) sections.push_back(line.name);
    }
    return sections;
}

void IniFile::DeleteKey(const std::string& section, const std::string& key) {
    Document doc = Document::Load(path_);
    // The file is rewritten only when something was removed, so deleting from a missing file never
    // creates it.
    if (doc.RemoveKey(section, key)) WriteFileAtomically(path_, doc.Serialize());
}

void IniFile::EraseSection(const std::string& section) {
    Document doc = Document::Load(path_);
    if (doc.RemoveSection(section)) WriteFileAtomically(path_, doc.Serialize());
}

}  // namespace lumetra::platform
