#include "formatter/formatter.h"

#include <clang/Format/Format.h>
#include <clang/Tooling/Core/Replacement.h>
#include <llvm/Support/Error.h>
#include <llvm/Support/MemoryBufferRef.h>
#include <llvm/Support/SourceMgr.h>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace lumetra::formatter {

namespace cf = clang::format;

namespace {

// The default bound on PieceWork above which a piece is left unformatted; SetMaxPieceWork replaces
// it.
constexpr long kDefaultMaxPieceWork = 4'000'000;
// clang-format's parser, annotator and line formatter recurse once or more
// per nesting level, with frames of a few hundred bytes (several times that
// with AddressSanitizer). Only what is used is ever touched.
constexpr size_t kFormattingStack = size_t{256} << 20;
// Half the range of long, so adding two capped values, as the report's running total does, cannot
// overflow.
constexpr long kWorkCap = std::numeric_limits<long>::max() / 2;

// Lines times parser runs, without overflowing on absurd run counts.
long PieceWork(const Piece& p) {
    // An empty piece still costs its runs: 3 runs over 0 lines counts 3, and over 100 lines counts
    // 300.
    const long lines = std::max(p.lines, 1L);
    // runs * lines would exceed kWorkCap exactly when runs > kWorkCap / lines, so the product is
    // taken only below that.
    return p.runs > kWorkCap / lines ? kWorkCap : p.runs * lines;
}

// A double-quoted YAML scalar that stays on one line: quote and backslash are escaped, tab is
// written \t, and other bytes below 0x20 become a space, so a"b becomes "a\"b".
std::string YamlString(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += ' ';
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// An optional sign followed by at least one digit: "-12" and "+3" pass, while "+" and "1.5" do
// not.
bool IsInteger(std::string_view s) {
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The YAML scalars to try for a value, in order.
std::vector<std::string> Candidates(const StyleOption& o) {
    // A negated option is always tried as false, whatever its value.
    if (o.negated) return {"false"};
    // A quoted value stays a string even when it looks like a number or a boolean.
    if (o.quoted) return {YamlString(o.value)};
    if (IsInteger(o.value)) {
        // The integer itself is tried first; for "1" and "0" a boolean follows, used when the
        // option refuses the number.
        std::vector<std::string> out{o.value};
        // Booleans are written 1 and 0 in the option file.
        if (o.value == "1") out.emplace_back("true");
        if (o.value == "0") out.emplace_back("false");
        return out;
    }
    const std::string lower = Lower(o.value);
    // Booleans in any case are normalised, so "TRUE" is tried as true.
    if (lower == "true" || lower == "false") return {lower};
    // Any other word, such as an enumeration name, goes in as a quoted string.
    return {YamlString(o.value)};
}

// {A: V} or, for a nested option A.B, {A: {B: V}}.
std::string OptionDocument(const std::string& name, const std::string& value) {
    // Only the first dot splits: BraceWrapping.AfterClass with true becomes {BraceWrapping:
    // {AfterClass: true}}.
    const size_t dot = name.find('.');
    if (dot == std::string::npos) return "{" + name + ": " + value + "}";
    return "{" + name.substr(0, dot) + ": {" + name.substr(dot + 1) + ": " + value + "}}";
}

void CollectDiagnostic(const llvm::SMDiagnostic& diag, void* context) {
    auto* text = static_cast<std::string*>(context);
    // Only the first message of a parse is kept.
    if (text->empty()) *text = diag.getMessage().str();
}

// Applies one YAML document to `style`; the style is left alone on error.
bool ApplyDocument(cf::FormatStyle& style, const std::string& document, std::string& error) {
    // The parse writes into a copy, so a rejected document leaves style as it was; unknown keys
    // count as errors.
    cf::FormatStyle copy = style;
    std::string diagnostic;
    const std::error_code ec =
        cf::parseConfiguration(llvm::MemoryBufferRef(document, "option"), &copy,
                               /*AllowUnknownOptions=*/false, CollectDiagnostic, &diagnostic);
    if (ec) {
        // The parser's own message is preferred over the error code's text.
        error = diagnostic.empty() ? ec.message() : diagnostic;
        return false;
    }
    style = copy;
    return true;
}

std::vector<std::string> ReadKnownOptionNames() {
    // Option names come from the YAML dump of the LLVM style: keys at column 0 are options, and
    // indented keys are their sub-options, named Parent.Child.
    const std::string text = cf::configurationAsText(cf::getLLVMStyle());
    std::vector<std::string> names;
    std::string parent;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        size_t indent = 0;
        while (indent < line.size() && line[indent] == ' ') ++indent;
        const size_t colon = line.find(':');
        // Lines without a colon, blank lines, list items and comments name no option.
        if (colon == std::string_view::npos || indent >= line.size() || line[indent] == '-' ||
            line[indent] == '#') {
            continue;
        }
        const std::string key(line.substr(indent, colon - indent));
        // Keys must be letters and digits only, which drops any line whose text before the colon
        // is not a plain name.
        if (key.empty() ||
            !std::all_of(key.begin(), key.end(), [](char c) { return std::isalnum(c) != 0; })) {
            continue;
        }
        if (indent == 0) {
            parent = key;
            // Language still becomes the parent of the keys below it, though it is not listed
            // itself.
            if (key != "Language") names.push_back(key);
        } else if (!parent.empty()) {
            // Every indented key, at any depth, is named after the last key at column 0.
            names.push_back(parent + "." + key);
        }
    }
    // Sorted and deduplicated, so a repeated name appears once.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// clang-format's own rule for the line ending of a file.
bool InputUsesCrlf(std::string_view text, bool defaultToCrlf) {
    const auto lf = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    // Each CR counts twice, so CRLF is chosen when more than half the line feeds carry a CR: 10 LF
    // with 6 CR gives 12 > 10 and CRLF, while 10 with 5 is a tie and takes the default.
    const auto cr = static_cast<size_t>(std::count(text.begin(), text.end(), '\r')) * 2;
    return lf == cr ? defaultToCrlf : cr > lf;
}

// Each of clang-format's fixers parses the text again; the namespace comment
// and using-declaration fixers can change nothing in text that has neither,
// so they are left out there (a third of the time on plain C).
cf::FormatStyle StyleForText(const cf::FormatStyle& style, std::string_view text) {
    cf::FormatStyle s = style;
    // A plain substring test: "namespace" inside a comment or string keeps the fixer on.
    if (s.FixNamespaceComments && text.find("namespace") == std::string_view::npos &&
        std::none_of(s.NamespaceMacros.begin(), s.NamespaceMacros.end(), [&](const std::string& m) {
            return text.find(m) != std::string_view::npos;
        })) {
        s.FixNamespaceComments = false;
    }
    // The same substring test, for using-declarations.
    if (s.SortUsingDeclarations && text.find("using") == std::string_view::npos) {
        s.SortUsingDeclarations = false;
    }
    return s;
}

std::string Reformat(const cf::FormatStyle& baseStyle, const std::string& code,
                     const std::string& fileName) {
    // One range covers the whole text, so every line may change.
    const cf::FormatStyle style = StyleForText(baseStyle, code);
    const std::vector<clang::tooling::Range> ranges{
        clang::tooling::Range(0, static_cast<unsigned>(code.size()))};
    cf::FormattingAttemptStatus status;
    const clang::tooling::Replacements changes =
        cf::reformat(style, code, ranges, fileName, &status);
    // Applying the replacements can fail; the error becomes an EFormatError.
    llvm::Expected<std::string> result = clang::tooling::applyAllReplacements(code, changes);
    if (!result) throw EFormatError(llvm::toString(result.takeError()));
    return std::move(*result);
}

bool IsLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// The formatted content between the boundary comments of a piece.
bool ExtractPiece(const std::string& formatted, const std::string& marker, bool startMark,
                  bool endMark, std::string& out) {
    size_t from = 0;
    // With a start mark, the piece begins on the line after the first marker, past the blank line
    // inserted after it.
    if (startMark) {
        const size_t m = formatted.find(marker);
        if (m == std::string::npos) return false;
        const size_t nl = formatted.find('\n', m);
        if (nl == std::string::npos) return false;
        from = nl + 1;
        while (from < formatted.size() && IsLineEnd(formatted[from])) ++from;
    }
    size_t to = formatted.size();
    if (endMark) {
        // The last marker is searched, and it must lie at or after the piece's start.
        const size_t m = formatted.rfind(marker);
        if (m == std::string::npos || m < from) return false;
        const size_t nl = formatted.rfind('\n', m);
        // The piece ends at the line end before the marker, with trailing line ends trimmed;
        // without such a line end past the start, the piece is empty.
        to = nl == std::string::npos || nl < from ? from : nl;
        while (to > from && IsLineEnd(formatted[to - 1])) --to;
    }
    // An empty result counts as not found, so the caller keeps the original text.
    if (to <= from) return false;
    out.assign(formatted, from, to - from);
    return true;
}

// A thread with a stack for clang-format's recursion; joined when the object
// goes. `work` must not throw.
class FormattingThread {
  public:
    // work_ is set in the initializer list, before pthread_create runs Start on this object.
    explicit FormattingThread(std::function<void()> work) : work_(std::move(work)) {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, kFormattingStack);
        const int rc = pthread_create(&thread_, &attributes, &Start, this);
        pthread_attr_destroy(&attributes);
        // When creation fails the constructor throws, so the destructor never joins a thread that
        // was not created.
        if (rc != 0) {
            throw EFormatError(std::string("cannot start a formatting thread: ") +
                               std::strerror(rc));
        }
    }
    // Destruction waits until work_ has returned.
    ~FormattingThread() { pthread_join(thread_, nullptr); }
    // Not copyable: the running thread holds a pointer to this object.
    FormattingThread(const FormattingThread&) = delete;
    FormattingThread& operator=(const FormattingThread&) = delete;

  private:
    static void* Start(void* self) {
        static_cast<FormattingThread*>(self)->work_();
        return nullptr;
    }

    std::function<void()> work_;
    pthread_t thread_{};
};

// Runs `work` on a FormattingThread and hands back what it threw.
void RunOnFormattingThread(const std::function<void()>& work) {
    // Set on the formatting thread and read here only after the join.
    std::exception_ptr failure;
    {
        // The thread object ends with this block, which joins the thread before failure is looked
        // at.
        const FormattingThread thread([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        });
    }
    if (failure) std::rethrow_exception(failure);
}

// Letters, digits, '_' and every byte of a UTF-8 sequence, by table: the
// nesting scan asks for each byte of the file.
constexpr auto kIdentifierChars = [] {
    // Built at compile time; every byte from 0x80 up counts, so a UTF-8 identifier is scanned as
    // one word.
    std::array<bool, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        t[b] = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
               b == '_' || b >= 0x80;
    }
    return t;
}();

bool IsIdentifierChar(char c) {
    return kIdentifierChars[static_cast<unsigned char>(c)];
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

long LineOf(std::string_view text, size_t offset) {
    // 1-based: the number of newlines before offset, plus one.
    return 1 + static_cast<long>(
                   std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n'));
}

}  // namespace

struct CodeFormatter::Impl {
    // The constructor applies the options on top of the LLVM style for C++.
    cf::FormatStyle style = cf::getLLVMStyle(cf::FormatStyle::LK_Cpp);
    PieceSettings pieces;
    long maxPieceWork = kDefaultMaxPieceWork;
    // hardware_concurrency can report 0, hence the floor of 1.
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
};

// Finds the deepest bracket nesting and the line where it is first reached. Comments, character
// and string literals, raw strings and numbers are skipped, so brackets inside them are not
// counted.
Nesting DeepestNesting(std::string_view code) {
    Nesting deepest;
    long depth = 0;
    long line = 1;
    const size_t n = code.size();
    size_t i = 0;
    // Skips a quoted literal that starts at i (the quote), escapes
    // included; a line end ends an unterminated one.
    const auto skipQuoted = [&](char quote) {
        // An escaped character is stepped over with its backslash, so an escaped quote does not
        // end the literal, and a backslash-newline continues it.
        for (++i; i < n && code[i] != quote && code[i] != '\n'; ++i) {
            if (code[i] == '\\' && i + 1 < n) {
                if (code[i + 1] == '\n') ++line;
                ++i;
            }
        }
        if (i < n && code[i] == quote) ++i;
    };
    while (i < n) {
        const char c = code[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (c == '/' && i + 1 < n && code[i + 1] == '/') {
            // A backslash at the end continues a line comment.
            for (i += 2; i < n; ++i) {
                if (code[i] != '\n') continue;
                ++line;
                // The newline ends the comment unless a backslash stands right before it, or right
                // before its CR.
                if (code[i - 1] != '\\' && !(code[i - 1] == '\r' && code[i - 2] == '\\')) {
                    ++i;
                    break;
                }
            }
        } else if (c == '/' && i + 1 < n && code[i + 1] == '*') {
            // An unterminated block comment runs to the end of the text.
            const size_t end = code.find("*/", i + 2);
            const size_t stop = end == std::string_view::npos ? n : end + 2;
            line += static_cast<long>(std::count(code.begin() + static_cast<long>(i),
                                                 code.begin() + static_cast<long>(stop), '\n'));
            i = stop;
        } else if (c == '"' || c == '\'') {
            skipQuoted(c);
        } else if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(code[i + 1]))) {
            // A number, with its digit separators (1'000) and exponents.
            for (++i; i < n; ++i) {
                const char d = code[i];
                // The apostrophe is a digit separator here, so 1'000 is not read as the start of a
                // character literal.
                if (IsIdentifierChar(d) || d == '.' || d == '\'') continue;
                // A sign directly after e, E, p or P belongs to an exponent, as in 1e-5 or 0x1p+3.
                if ((d == '+' || d == '-') &&
                    std::string_view("eEpP").find(code[i - 1]) != std::string_view::npos) {
                    continue;
                }
                break;
            }
        } else if (IsIdentifierChar(c)) {
            const size_t start = i;
            while (i < n && IsIdentifierChar(code[i])) ++i;
            const std::string_view word = code.substr(start, i - start);
            // R"delim( ... )delim", with the encoding prefixes.
            if (i < n && code[i] == '"' && word.ends_with('R') &&
                (word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR")) {
                // The delimiter may hold at most 16 characters, so a parenthesis more than 17
                // bytes after the quote makes this an ordinary string.
                const size_t open = code.find('(', i + 1);
                if (open == std::string_view::npos || open - i > 17) {
                    skipQuoted('"');
                    continue;
                }
                // For R"x(a)x" the closing sequence is )x followed by the quote.
                const std::string close =
                    ")" + std::string(code.substr(i + 1, open - i - 1)) + "\"";
                const size_t end = code.find(close, open + 1);
                // An unterminated raw string runs to the end of the text.
                const size_t stop = end == std::string_view::npos ? n : end + close.size();
                line += static_cast<long>(std::count(code.begin() + static_cast<long>(i),
                                                     code.begin() + static_cast<long>(stop), '\n'));
                i = stop;
            }
            // Other prefixes (L'x', u8"x") are followed by their literal,
            // which the next step skips.
        } else {
            if (c == '(' || c == '[' || c == '{') {
                // deepest changes only on a strictly greater depth, so it keeps the first line
                // that reached the maximum.
                if (++depth > deepest.depth) deepest = {depth, line};
            } else if ((c == ')' || c == ']' || c == '}') && depth > 0) {
                // A closer without an opener is ignored, so the depth never goes below zero.
                --depth;
            }
            ++i;
        }
    }
    return deepest;
}

const std::vector<std::string>& KnownOptionNames() {
    // Parsed once, on first use; the static's initialisation is thread-safe.
    static const std::vector<std::string> names = ReadKnownOptionNames();
    return names;
}

CodeFormatter::CodeFormatter(const std::vector<RawOption>& options,
                             std::vector<std::string>& messages)
    : impl_(std::make_unique<Impl>()) {
    std::vector<StyleOption> split;
    for (const RawOption& raw : options) {
        StyleOption o;
        // Unknown option names are reported with their origin and skipped.
        if (!SplitOption(raw, KnownOptionNames(), o)) {
            messages.push_back(raw.origin + ": unknown option \"" + o.name + "\" ignored");
            continue;
        }
        split.push_back(std::move(o));
    }
    // A base style replaces everything, so it comes first.
    for (const StyleOption& o : split) {
        if (o.name != "BasedOnStyle") continue;
        // Each BasedOnStyle replaces the whole style, so the last valid one wins and every other
        // option is applied on top of it.
        cf::FormatStyle base = impl_->style;
        if (!cf::getPredefinedStyle(o.value, cf::FormatStyle::LK_Cpp, &base)) {
            messages.push_back(o.origin + ": unknown base style \"" + o.value + "\" ignored");
            continue;
        }
        impl_->style = base;
    }
    for (const StyleOption& o : split) {
        if (o.name == "BasedOnStyle") continue;
        if (!o.negated) {
            // Numeric values are checked before they reach YAML; a negated option has no value to
            // check.
            const std::string problem = NumericValueProblem(o.name, o.value);
            if (!problem.empty()) {
                messages.push_back(o.origin + ": " + o.name + " refused: " + problem);
                continue;
            }
        }
        std::string firstError;
        bool applied = false;
        // Candidates are tried in order and the first accepted one is kept; only the first
        // candidate's error is reported.
        for (const std::string& value : Candidates(o)) {
            std::string error;
            if (ApplyDocument(impl_->style, OptionDocument(o.name, value), error)) {
                applied = true;
                break;
            }
            if (firstError.empty()) firstError = error;
        }
        if (!applied) {
            messages.push_back(o.origin + ": value \"" + o.value + "\" of " + o.name +
                               " ignored: " + firstError);
        }
    }
}

CodeFormatter::~CodeFormatter() = default;

void CodeFormatter::SetPieceSettings(const PieceSettings& settings) {
    impl_->pieces = settings;
}

void CodeFormatter::SetMaxPieceWork(long work) {
    impl_->maxPieceWork = work;
}

void CodeFormatter::SetThreads(unsigned threads) {
    // A count of zero is raised to one thread.
    impl_->threads = std::max(1u, threads);
}

std::string CodeFormatter::StyleText() const {
    return cf::configurationAsText(impl_->style);
}

std::string CodeFormatter::Format(std::string_view code, const std::string& fileName,
                                  FormatReport* report) const {
    FormatReport local;
    // The report is optional; a local one takes the results otherwise, and whichever is used is
    // reset first.
    FormatReport& r = report != nullptr ? *report : local;
    r = FormatReport{};
    // Empty input gives empty output without starting a thread.
    if (code.empty()) return {};
    // clang-format's offsets are 32-bit.
    if (code.size() >= std::numeric_limits<unsigned>::max()) {
        throw EFormatError("the file is too large for clang-format (4 GiB or more)");
    }
    const Nesting nesting = DeepestNesting(code);
    if (nesting.depth > kMaxNesting) {
        throw EFormatError("its brackets are nested " + std::to_string(nesting.depth) +
                           " levels deep at line " + std::to_string(nesting.line) +
                           "; the formatter takes at most " + std::to_string(kMaxNesting));
    }
    std::string out;
    RunOnFormattingThread([&] { out = FormatOnThisThread(code, fileName, r); });
    return out;
}

std::string CodeFormatter::FormatOnThisThread(std::string_view code, const std::string& fileName,
                                              FormatReport& r) const {
    const cf::FormatStyle& style = impl_->style;
    // An empty name is replaced by "<stdin>".
    const std::string file = fileName.empty() ? "<stdin>" : fileName;

    // The include blocks are sorted over the whole file, as the clang-format
    // program does before it reformats.
    const std::vector<clang::tooling::Range> all{
        clang::tooling::Range(0, static_cast<unsigned>(code.size()))};
    unsigned cursor = 0;
    // Sorting comes before planning, so the pieces are cut from the sorted text.
    const clang::tooling::Replacements includes =
        cf::sortIncludes(style, llvm::StringRef(code.data(), code.size()), all, file, &cursor);
    llvm::Expected<std::string> sortedOrError =
        clang::tooling::applyAllReplacements(llvm::StringRef(code.data(), code.size()), includes);
    if (!sortedOrError) throw EFormatError(llvm::toString(sortedOrError.takeError()));
    const std::string sorted = std::move(*sortedOrError);

    PieceSettings settings = impl_->pieces;
    // The planner learns whether the style indents preprocessor directives.
    settings.indentsDirectives = style.IndentPPDirectives != cf::FormatStyle::PPDIS_None;
    const PiecePlan plan = PlanPieces(sorted, settings);
    r.pieces = plan.pieces.size();
    r.wholeFileRuns = plan.wholeFileRuns;
    for (const Piece& p : plan.pieces) {
        r.largestPieceRuns = std::max(r.largestPieceRuns, p.runs);
        // The total saturates at kWorkCap.
        r.work = std::min(kWorkCap, r.work + PieceWork(p));
    }

    const auto tooMuch = [&](const Piece& p) { return PieceWork(p) > impl_->maxPieceWork; };
    const auto leftAlone = [&](const Piece& p) {
        r.warnings.push_back("lines " + std::to_string(LineOf(sorted, p.begin)) + "-" +
                             std::to_string(LineOf(sorted, p.end)) +
                             " left as they were: their preprocessor branches would make "
                             "clang-format parse them " +
                             std::to_string(p.runs) + " times");
    };

    // A single piece needs no markers: it is formatted whole or, when too costly, returned with
    // only its includes sorted.
    if (plan.pieces.size() == 1) {
        if (tooMuch(plan.pieces[0])) {
            leftAlone(plan.pieces[0]);
            return sorted;
        }
        return Reformat(style, sorted, file);
    }

    // Every piece takes the line ending clang-format would pick for the file.
    cf::FormatStyle pieceStyle = style;
    // The line ending is decided once from the whole sorted file, so every piece ends its lines
    // alike.
    const bool crlf = style.DeriveLineEnding ? InputUsesCrlf(sorted, style.UseCRLF) : style.UseCRLF;
    pieceStyle.DeriveLineEnding = false;
    pieceStyle.UseCRLF = crlf;
    // What clang-format would derive from the whole file, decided once.
    if (style.DerivePointerAlignment) {
        pieceStyle.DerivePointerAlignment = false;
        // A vote total of zero or less gives left alignment, and a positive total gives right.
        pieceStyle.PointerAlignment = plan.pointerAlignmentVotes <= 0 ? cf::FormatStyle::PAS_Left
                                                                      : cf::FormatStyle::PAS_Right;
        // References follow the chosen pointer alignment.
        pieceStyle.ReferenceAlignment = cf::FormatStyle::RAS_Pointer;
    }
    // clang-format keeps what its first run derives for the standard, but
    // lexes as the latest one; a piece whose first run sees no ">>" derives
    // C++03 by itself, so only the other answer is handed down.
    if (style.Standard == cf::FormatStyle::LS_Auto && plan.cpp11AngleBrackets) {
        pieceStyle.Standard = cf::FormatStyle::LS_Latest;
    }
    const std::string lineEnd = crlf ? "\r\n" : "\n";

    // A comment that cannot occur in the file marks where a piece starts and
    // ends inside the text handed to clang-format.
    std::string marker = "lumetraPieceBoundary";
    // Numbered variants are tried until one is absent from the text: if lumetraPieceBoundary
    // occurs, lumetraPieceBoundary0 is tried next.
    for (int n = 0; sorted.find(marker) != std::string::npos; ++n) {
        marker = "lumetraPieceBoundary" + std::to_string(n);
    }
    const std::string markerLine = "//" + marker;

    // Pieces are independent: they are formatted side by side.
    const size_t count = plan.pieces.size();
    std::vector<std::string> formatted(count);
    enum class Outcome : char { Formatted, TooMuchWork, NotFound };
    // Each slot is written only by the thread that took its index.
    std::vector<Outcome> outcomes(count, Outcome::Formatted);
    std::exception_ptr failure;
    std::mutex failureMutex;
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    const auto formatPieces = [&] {
        // next++ hands each index to exactly one thread; stop ends every thread's loop after a
        // failure.
        for (size_t k = next++; k < count && !stop; k = next++) {
            const Piece& p = plan.pieces[k];
            // The first piece has nothing before it to mark, and the last has nothing after it.
            const bool startMark = k > 0;
            const bool endMark = k + 1 < count;
            const std::string_view content(sorted.data() + p.begin, p.end - p.begin);
            if (tooMuch(p)) {
                outcomes[k] = Outcome::TooMuchWork;
                formatted[k].assign(content);
                continue;
            }
            try {
                std::string text;
                text.reserve(p.prefix.size() + content.size() + p.suffix.size() +
                             2 * markerLine.size() + 8);
                // The plan's prefix and suffix surround the piece as context; blank lines set each
                // marker line apart from the content.
                text += p.prefix;
                if (startMark) {
                    text += markerLine;
                    text += "\n\n";
                }
                text += content;
                if (endMark) {
                    text += "\n\n";
                    text += markerLine;
                    text += '\n';
                    text += p.suffix;
                }
                if (!ExtractPiece(Reformat(pieceStyle, text, file), marker, startMark, endMark,
                                  formatted[k])) {
                    outcomes[k] = Outcome::NotFound;
                    // When the markers cannot be found, the piece keeps its original text.
                    formatted[k].assign(content);
                }
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failureMutex);
                // Only the first failure is kept; other threads stop after their current piece.
                if (!failure) failure = std::current_exception();
                stop = true;
            }
        }
    };
    // Between 1 and 16 threads, and never more than there are pieces.
    const unsigned threads =
        static_cast<unsigned>(std::min<size_t>(count, std::clamp(impl_->threads, 1u, 16u)));
    {
        // Every thread that formats needs the large stack; this one is a
        // formatting thread already.
        std::vector<std::unique_ptr<FormattingThread>> pool;
        // Starts at 1 because the calling thread formats as well.
        for (unsigned t = 1; t < threads; ++t) {
            pool.push_back(std::make_unique<FormattingThread>(formatPieces));
        }
        // The pool is destroyed at the end of this block, which joins every thread before the
        // results and any failure are read.
        formatPieces();
    }
    if (failure) std::rethrow_exception(failure);

    std::string out;
    out.reserve(sorted.size() + sorted.size() / 8);
    for (size_t k = 0; k < count; ++k) {
        const Piece& p = plan.pieces[k];
        if (outcomes[k] == Outcome::TooMuchWork) {
            leftAlone(p);
        } else if (outcomes[k] == Outcome::NotFound) {
            r.warnings.push_back("lines " + std::to_string(LineOf(sorted, p.begin)) + "-" +
                                 std::to_string(LineOf(sorted, p.end)) +
                                 " left as they were: their formatted text could not be told "
                                 "apart from their context");
        }
        // Blank lines between pieces are restored up to MaxEmptyLinesToKeep: one line end ends the
        // previous piece and keep more make the blank lines. With 3 blank lines and a maximum of
        // 1, two line ends are written.
        if (k > 0) {
            const int keep =
                std::min<int>(p.blankLinesBefore, static_cast<int>(style.MaxEmptyLinesToKeep));
            for (int b = 0; b <= keep; ++b) out += lineEnd;
        }
        out += formatted[k];
    }
    return out;
}

}  // namespace lumetra::formatter
