#include "app/export/page_cleaner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/settings.h"
#include "export/output_stream.h"
#include "platform/error.h"
#include "platform/paths.h"

namespace lumetra::app {

namespace {

constexpr std::string_view kConfig =
    "// The HTML cleaner's configuration. The exported page is UTF-8 text with\n"
    "// nested font tags; the cleaner makes it a well-formed document and keeps\n"
    "// every colour and font element as it is. Entities stay as written: the\n"
    "// cleaner would otherwise turn \"&amp;\" before a tag into a bare \"&\".\n"
    "char-encoding: utf8\n"
    "add-meta-charset: yes\n"
    "output-bom: no\n"
    "tidy-mark: no\n"
    "clean: no\n"
    "wrap: 0\n"
    "force-output: yes\n"
    "preserve-entities: yes\n";

// ---- input -------------------------------------------------------------------

// A window onto the page: the whole page in memory, or a file read in chunks.
// Ensure(n) makes n bytes visible from the current position when the page
// still holds them; a read error ends the input early and is remembered.
class Window {
  public:
    explicit Window(std::string_view all) : data_(all.data()), end_(all.size()), eof_(true) {}
    Window(int fd, size_t chunk)
        : fd_(fd), chunk_(std::max<size_t>(chunk, 1)), buffer_(chunk_), data_(buffer_.data()) {}

    size_t Ensure(size_t n) {
        if (end_ - pos_ < n && !eof_) Refill(n);
        return end_ - pos_;
    }
    const char* Here() const { return data_ + pos_; }
    size_t Left() const { return end_ - pos_; }
    void Skip(size_t n) { pos_ += n; }
    bool StartsWith(std::string_view s) {
        return Ensure(s.size()) >= s.size() && std::memcmp(Here(), s.data(), s.size()) == 0;
    }
    // Skips `s` when the input continues with it.
    bool Take(std::string_view s) {
        if (!StartsWith(s)) return false;
        Skip(s.size());
        return true;
    }
    bool AtEnd() { return Ensure(1) == 0; }
    bool ReadFailed() const { return readFailed_; }

  private:
    void Refill(size_t n) {
        const size_t left = end_ - pos_;
        std::memmove(buffer_.data(), data_ + pos_, left);
        if (buffer_.size() < n + chunk_ / 2) buffer_.resize(n + chunk_);
        data_ = buffer_.data();
        pos_ = 0;
        end_ = left;
        while (end_ < n || end_ == left) {
            const size_t room = std::min(chunk_, buffer_.size() - end_);
            const ssize_t got = ::read(fd_, buffer_.data() + end_, room);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                readFailed_ = got < 0;
                eof_ = true;
                break;
            }
            end_ += static_cast<size_t>(got);
        }
    }

    int fd_ = -1;
    size_t chunk_ = 0;
    std::vector<char> buffer_;
    const char* data_ = nullptr;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
    bool readFailed_ = false;
};

// ---- output ------------------------------------------------------------------

class Sink {
  public:
    explicit Sink(exporting::OutputStream& stream) : stream_(stream) { buffer_.reserve(kLimit); }
    void Put(std::string_view s) {
        buffer_.append(s);
        if (buffer_.size() >= kLimit) Flush();
    }
    void Flush() {
        stream_.Write(buffer_);
        buffer_.clear();
    }

  private:
    static constexpr size_t kLimit = size_t{1} << 20;
    exporting::OutputStream& stream_;
    std::string buffer_;
};

// ---- bytes -------------------------------------------------------------------

// How the external cleaner treats a byte of body text.
enum class Byte : std::uint8_t {
    Copy,       // written as it is
    Drop,       // control characters it leaves out without a word
    Entity,     // '&': one of the exporter's five entities, kept as written
    Tag,        // '<': the text ends
    Multibyte,  // the lead byte of a UTF-8 sequence
    Unknown,    // anything the exporter does not write in text (blank, tab,
                // line end, raw quote or '>', a stray continuation byte)
};

constexpr std::array<Byte, 256> kBytes = [] {
    std::array<Byte, 256> t{};
    for (int c = 0; c < 256; ++c) {
        Byte b = Byte::Unknown;
        if (c > 0x20 && c < 0x7F) {
            b = Byte::Copy;
        } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            b = Byte::Drop;
        } else if (c >= 0xC2 && c <= 0xF4) {
            b = Byte::Multibyte;
        }
        t[static_cast<size_t>(c)] = b;
    }
    t[0x1B] = Byte::Copy;  // ESC and DEL stay
    t[0x7F] = Byte::Copy;
    t['&'] = Byte::Entity;
    t['<'] = Byte::Tag;
    t['"'] = Byte::Unknown;
    t['>'] = Byte::Unknown;
    return t;
}();

// The length of the well-formed UTF-8 sequence at `p` (of `n` bytes) and its
// code point; 0 when it is not one.
size_t DecodeUtf8(const unsigned char* p, size_t n, char32_t& cp) {
    const unsigned char c = p[0];
    size_t len = 0;
    char32_t min = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (n < len) return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// What the external cleaner writes for a code point of body text: U+00A0 as
// its entity, the non-characters U+FFFE and U+FFFF as U+FFFD, the rest as
// they are ("" for those).
std::string_view CodePointOutput(char32_t cp) {
    if (cp == 0xA0) return "&nbsp;";
    if (cp == 0xFFFE || cp == 0xFFFF) return "\xEF\xBF\xBD";
    return {};
}

bool IsUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// ---- the page ----------------------------------------------------------------

// The longest title or font name looked at; longer ones go to the external
// cleaner.
constexpr size_t kMaxName = 4096;
// Deeper nesting than the exporter writes (three editor fonts, three run
// fonts, four styles) is not its page.
constexpr size_t kMaxDepth = 16;

// The elements of the body. The B/I/U/S ones must not nest in themselves:
// the external cleaner rewrites nested emphasis, and the exporter never
// writes it.
enum class Element : std::uint8_t { Font, B, I, U, S };

constexpr std::array<std::string_view, 5> kOpenOut = {"", "<b>", "<i>", "<u>", "<s>"};
constexpr std::array<std::string_view, 5> kCloseIn = {"</font>", "</B>", "</I>", "</U>", "</S>"};
constexpr std::array<std::string_view, 5> kCloseOut = {"</font>", "</b>", "</i>", "</u>", "</s>"};

// Writes what the external cleaner makes of an exported page, or answers
// false as soon as the page leaves the exporter's shape.
//
// The exported page is
//   <Html><Head></Head><Title>T</Title><Body><font face="Times New Roman">CRLF
//   <Body BGCOLOR="#RRGGBB">CRLF  body  </Body></font></Body></Html>
// and the external cleaner makes it
//   <!DOCTYPE html> LF <html> LF <head> LF   <meta charset="utf-8"> LF
//     <title>T'</title> LF </head> LF <body> LF  body'  LF </body> LF </html> LF
// (T' with blanks collapsed and trimmed; the first font element and the
// second body are dropped). In the body it
// - writes tag and attribute names in lower case, attribute values as they are;
// - drops elements left without content (a run of control characters only),
//   from the innermost out;
// - starts a new line, indented by two blanks, after a <br> that has a
//   following sibling in its element, and indents the body's first line;
// - drops the line end after <BR> while the <BR>'s element goes on, and
//   after that element's end before a <BR> or the page's end.
class PageCleaner {
  public:
    PageCleaner(Window& in, Sink& out) : in_(in), out_(out) {}

    bool Run() {
        if (!Head()) return false;
        while (true) {
            if (in_.AtEnd()) return false;  // the page ends inside its body
            if (*in_.Here() == '<') {
                const int r = Tag();
                if (r < 0) return false;
                if (r == 0) break;  // the body's end
            } else if (!Text()) {
                return false;
            }
        }
        if (!in_.Take("</font></Body></Html>") || !in_.AtEnd() || in_.ReadFailed()) return false;
        out_.Put(started_ ? "\n</body>\n</html>\n" : "</body>\n</html>\n");
        out_.Flush();
        return true;
    }

  private:
    struct Open {
        Element element;
        std::string tag;  // what is written for it
        bool written;
    };

    // The frame up to the body's content, and its cleaned form.
    bool Head() {
        if (!in_.Take("<Html><Head></Head><Title>")) return false;
        const size_t n = in_.Ensure(kMaxName + 8);
        const std::string_view rest(in_.Here(), n);
        const size_t end = rest.find("</Title>");
        if (end == std::string_view::npos || end > kMaxName) return false;
        std::string title;
        if (!CleanTitle(rest.substr(0, end), title)) return false;
        in_.Skip(end);
        if (!in_.Take("</Title><Body><font face=\"Times New Roman\">\r\n<Body BGCOLOR=\"#")) {
            return false;
        }
        if (in_.Ensure(6) < 6 || !std::all_of(in_.Here(), in_.Here() + 6, IsUpperHex)) {
            return false;
        }
        in_.Skip(6);
        if (!in_.Take("\">\r\n")) return false;
        out_.Put("<!DOCTYPE html>\n<html>\n<head>\n  <meta charset=\"utf-8\">\n  <title>");
        out_.Put(title);
        out_.Put("</title>\n</head>\n<body>\n");
        return true;
    }

    // Blanks collapse and are trimmed; characters whose treatment in a title
    // has no rule here (markup, entities, controls including C1, U+00A0,
    // non-characters) make the page unknown.
    static bool CleanTitle(std::string_view raw, std::string& title) {
        bool blank = false;
        for (size_t i = 0; i < raw.size();) {
            const unsigned char c = static_cast<unsigned char>(raw[i]);
            if (c == ' ') {
                blank = true;
                ++i;
                continue;
            }
            size_t len = 1;
            if (c >= 0x80) {
                char32_t cp = 0;
                len = DecodeUtf8(reinterpret_cast<const unsigned char*>(raw.data() + i),
                                 raw.size() - i, cp);
                if (len == 0 || cp < 0xA0 || !CodePointOutput(cp).empty()) return false;
            } else if (c < 0x21 || c == 0x7F || c == '<' || c == '>' || c == '&' || c == '"') {
                return false;
            }
            if (blank && !title.empty()) title += ' ';
            blank = false;
            title.append(raw.substr(i, len));
            i += len;
        }
        return true;
    }

    // A tag of the body: 1 when handled, 0 for the body's end, -1 when the
    // page is not the exporter's.
    int Tag() {
        in_.Ensure(kMaxName + 32);
        const std::string_view rest(in_.Here(), in_.Left());
        auto starts = [&](std::string_view s) { return rest.substr(0, s.size()) == s; };
        if (starts("<BR>\r\n")) {
            in_.Skip(6);
            return Break() ? 1 : -1;
        }
        if (starts("</")) {
            if (starts("</Body>")) {
                if (depth_ != 0) return -1;
                in_.Skip(7);
                return 0;
            }
            for (size_t e = 0; e < kCloseIn.size(); ++e) {
                if (starts(kCloseIn[e])) {
                    in_.Skip(kCloseIn[e].size());
                    return Close(static_cast<Element>(e)) ? 1 : -1;
                }
            }
            return -1;
        }
        if (starts("<font ")) {
            return BeginContent(Next::Start) && FontTag(rest) ? 1 : -1;
        }
        static constexpr std::array<std::string_view, 5> kOpenIn = {"", "<B>", "<I>", "<U>", "<S>"};
        for (size_t e = 1; e < kOpenIn.size(); ++e) {
            if (starts(kOpenIn[e])) {
                in_.Skip(kOpenIn[e].size());
                const auto element = static_cast<Element>(e);
                for (size_t i = 0; i < depth_; ++i) {
                    if (stack_[i].element == element) return -1;
                }
                return BeginContent(Next::Start) && Push(element, kOpenOut[e]) ? 1 : -1;
            }
        }
        return -1;
    }

    bool FontTag(std::string_view rest) {
        static constexpr std::array<std::string_view, 7> kSizes = {
            "<font size=\"1\">", "<font size=\"2\">", "<font size=\"3\">", "<font size=\"4\">",
            "<font size=\"5\">", "<font size=\"6\">", "<font size=\"7\">"};
        std::string_view tag;
        if (rest.starts_with("<font SIZE=\"")) {
            if (rest.size() < 15 || rest[12] < '1' || rest[12] > '7' ||
                rest.substr(13, 2) != "\">") {
                return false;
            }
            tag = kSizes[static_cast<size_t>(rest[12] - '1')];
            in_.Skip(15);
        } else if (rest.starts_with("<font color=\"#")) {
            if (rest.size() < 22 ||
                !std::all_of(rest.begin() + 14, rest.begin() + 20, IsUpperHex) ||
                rest.substr(20, 2) != "\">") {
                return false;
            }
            tag = rest.substr(0, 22);
            in_.Skip(22);
        } else if (rest.starts_with("<font face=\"")) {
            const size_t close = rest.find('"', 12);
            if (close == std::string_view::npos || close - 12 > kMaxName ||
                rest.substr(close, 2) != "\">" || !KnownFaceName(rest.substr(12, close - 12))) {
                return false;
            }
            tag = rest.substr(0, close + 2);
            in_.Skip(tag.size());
        } else {
            return false;
        }
        // Copied before the window moves on.
        return Push(Element::Font, tag);
    }

    // Font names the external cleaner keeps as they are: printable ASCII
    // without markup characters, blanks only between words and single.
    static bool KnownFaceName(std::string_view name) {
        if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
        for (size_t i = 0; i < name.size(); ++i) {
            const char c = name[i];
            if (c == ' ' && name[i + 1] == ' ') return false;
            if (c < 0x20 || c > 0x7E || c == '<' || c == '>' || c == '&' || c == '"' || c == '\'') {
                return false;
            }
        }
        return true;
    }

    bool Push(Element element, std::string_view tag) {
        if (depth_ == kMaxDepth) return false;
        // The slots keep their strings, so a tag rarely allocates.
        Open& open = stack_[depth_++];
        open.element = element;
        open.tag.assign(tag);
        open.written = false;
        return true;
    }

    bool Close(Element element) {
        if (depth_ == 0 || stack_[depth_ - 1].element != element) return false;
        if (stack_[depth_ - 1].written) {
            out_.Put(kCloseOut[static_cast<size_t>(element)]);
            --written_;
        }
        --depth_;
        if (newlineAt_ > depth_) newlineAt_ = kNone;
        if (lineEndPending_ && depth_ < lineEndDepth_) lineEndLeftElement_ = true;
        return true;
    }

    // What comes after a <BR>'s line end, which decides what becomes of it.
    enum class Next { Text, Break, Start };

    // Before content (or an element's start): the line end after a <BR>, the
    // new line, and the elements not written yet because nothing was in them
    // so far. The line end is dropped while the <BR>'s element goes on, and
    // before a <BR> or the page's end. Once that element has ended, the
    // external cleaner makes it a blank before the next text or element
    // start, or drops it, by rules that depend on what follows further on;
    // the exporter never writes that, so such a page is left to it.
    bool BeginContent(Next next) {
        if (lineEndPending_ && lineEndLeftElement_ && next != Next::Break) return false;
        if (next == Next::Start) {
            lineEndPending_ = false;
            return true;
        }
        if (depth_ == 0) return false;  // the exporter writes nothing outside its fonts
        lineEndPending_ = false;
        if (!started_) {
            out_.Put("  ");
            started_ = true;
        } else if (newlineAt_ == written_) {
            out_.Put("\n  ");
        }
        newlineAt_ = kNone;
        for (size_t i = written_; i < depth_; ++i) {
            out_.Put(stack_[i].tag);
            stack_[i].written = true;
        }
        written_ = depth_;
        return true;
    }

    bool Break() {
        if (!BeginContent(Next::Break)) return false;
        out_.Put("<br>");
        newlineAt_ = depth_;
        lineEndPending_ = true;
        lineEndDepth_ = depth_;
        lineEndLeftElement_ = false;
        return true;
    }

    // Text up to the next tag.
    bool Text() {
        bool begun = false;
        auto begin = [&] {
            if (begun) return true;
            begun = true;
            return BeginContent(Next::Text);
        };
        while (true) {
            if (in_.Left() < 8) in_.Ensure(8);
            const size_t left = in_.Left();
            if (left == 0) return false;  // the page ends inside its body
            const char* p = in_.Here();
            // The common case: a stretch of plain characters.
            size_t n = 0;
            while (n < left && kBytes[static_cast<unsigned char>(p[n])] == Byte::Copy) ++n;
            if (n > 0) {
                if (!begin()) return false;
                out_.Put(std::string_view(p, n));
                in_.Skip(n);
                continue;
            }
            switch (kBytes[static_cast<unsigned char>(p[0])]) {
                case Byte::Tag:
                    return true;
                case Byte::Drop:
                    in_.Skip(1);
                    break;
                case Byte::Entity: {
                    const std::string_view rest(p, left);
                    size_t len = 0;
                    for (std::string_view e : {"&nbsp;", "&quot;", "&amp;", "&lt;", "&gt;"}) {
                        if (rest.starts_with(e)) len = e.size();
                    }
                    if (len == 0 || !begin()) return false;
                    out_.Put(rest.substr(0, len));
                    in_.Skip(len);
                    break;
                }
                case Byte::Multibyte: {
                    char32_t cp = 0;
                    const size_t len =
                        DecodeUtf8(reinterpret_cast<const unsigned char*>(p), left, cp);
                    if (len == 0 || !begin()) return false;
                    const std::string_view replaced = CodePointOutput(cp);
                    out_.Put(replaced.empty() ? std::string_view(p, len) : replaced);
                    in_.Skip(len);
                    break;
                }
                default:
                    return false;
            }
        }
    }

    static constexpr size_t kNone = static_cast<size_t>(-1);

    Window& in_;
    Sink& out_;
    std::array<Open, kMaxDepth> stack_{};
    size_t depth_ = 0;
    size_t written_ = 0;               // the first `written_` elements of the stack are written
    bool started_ = false;             // the body has content
    size_t newlineAt_ = kNone;         // a <br> was the last content in the element at this depth
    bool lineEndPending_ = false;      // the line end after a <BR> is not placed yet
    size_t lineEndDepth_ = 0;          // the depth of that <BR>
    bool lineEndLeftElement_ = false;  // its element has ended since
};

}  // namespace

std::string_view KnownCleanerConfig() {
    return kConfig;
}

bool CleanerConfigIsKnown(const std::string& dataFolder) {
    try {
        return platform::ReadFileBytes(platform::JoinPath(
                   dataFolder, std::string(data_files::kCleanerConfig))) == kConfig;
    } catch (const Error&) {
        return false;
    }
}

std::optional<std::string> CleanExportedPage(std::string_view page) {
    Window in(page);
    exporting::StringOutputStream stream;
    Sink out(stream);
    if (!PageCleaner(in, out).Run()) return std::nullopt;
    return std::move(stream.Data());
}

bool CleanExportedPageFile(const std::string& path, size_t chunk, std::string* writeError) {
    // A link's target is what the external cleaner rewrites.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return false;
    const std::string target(resolved);
    std::free(resolved);
    // Only a regular file is rewritten (opening a FIFO would wait for a writer).
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool cleaned = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        try {
            Window in(fd, chunk);
            exporting::FileOutputStream stream(target);
            Sink out(stream);
            if (PageCleaner(in, out).Run()) {
                // The atomic writer keeps the page's owner and permissions, as
                // a rewrite in place would.
                stream.Commit();
                cleaned = true;
            }
        } catch (const EFCreateError& e) {
            // Unwritable folder or full disk: the page stays as exported.
            // Handing it to the external cleaner would be worse: it rewrites
            // pages in place and cuts them short on a full disk unseen.
            if (writeError) *writeError = e.reason();
        } catch (const Error&) {
            // Not readable as a page: the external cleaner gets it.
        }
    }
    ::close(fd);
    return cleaned;
}

CleanerOutcome CleanPages(const std::vector<std::string>& pages, const std::string& dataFolder,
                          WorkFiles workFiles, const std::function<void()>& pump) {
    std::vector<std::string> rest;
    std::string report;
    // The in-process cleaning stands in for a run of the shipped cleaner:
    // without it the pages stay as exported, as they always did.
    const std::string cleaner = platform::JoinPath(dataFolder, std::string(data_files::kCleaner));
    const bool known = CleanerConfigIsKnown(dataFolder) && ::access(cleaner.c_str(), X_OK) == 0;
    std::vector<std::pair<std::string, std::string>> unwritten;
    for (const std::string& page : pages) {
        std::string writeError;
        if (known && CleanExportedPageFile(page, kPageChunk, &writeError)) {
            report += page + ": exported page cleaned in process\n";
            if (pump) pump();
        } else if (!writeError.empty()) {
            report += page + ": left as exported: " + writeError + "\n";
            unwritten.emplace_back(page, writeError);
        } else {
            rest.push_back(page);
        }
    }
    CleanerOutcome outcome;
    if (rest.empty()) {
        // The external cleaner's report would have ended the wait; a stale
        // one must not outlive this run either. A private run leaves the
        // data folder alone: that report may be another run's.
        if (workFiles == WorkFiles::DataFolder) {
            ::unlink(
                platform::JoinPath(dataFolder, std::string(data_files::kCleanerReport)).c_str());
        }
        outcome.started = true;
        outcome.reportSeen = true;
        outcome.exitStatus = 1;
        outcome.report = std::move(report);
        outcome.unwritten = std::move(unwritten);
        return outcome;
    }
    outcome = RunExternalCleaner(dataFolder, rest, workFiles, pump);
    if (!report.empty()) {
        if (outcome.exitStatus == 0) outcome.exitStatus = 1;
        outcome.report = report + outcome.report;
    }
    unwritten.insert(unwritten.end(), outcome.unwritten.begin(), outcome.unwritten.end());
    outcome.unwritten = std::move(unwritten);
    return outcome;
}

}  // namespace lumetra::app
