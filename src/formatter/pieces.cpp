#include "formatter/pieces.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace lumetra::formatter {

namespace {

constexpr long kRunsCap = std::numeric_limits<long>::max() / 4;

long SaturatingMul(long a, long b) {
    if (a == 0 || b == 0) return 0;
    if (a > kRunsCap / b) return kRunsCap;
    return a * b;
}

struct Range {
    size_t begin = 0;
    size_t end = 0;
    bool Empty() const { return end <= begin; }
};

enum class Tok { None, Semi, RBrace, LBraceContext, LBraceBlock, Other };

// Kinds of the token that follows a blank line; some of them continue the
// declaration before the blank line, so the file cannot be cut there.
enum class Kind {
    Identifier,
    String,
    Number,
    LBrace,
    RBrace,
    LParen,
    RParen,
    Semi,
    Comma,
    Assign,
    Dot,
    Arrow,
    Question,
    Colon,
    Other
};

// A conditional open at some place: its chain and the branch the place is in.
struct Conditional {
    long seq = 0;
    int chain = 0;
    int branchIndex = 0;
};

struct BraceEntry {
    bool context = false;  // a namespace or extern "C" block
    Range opener;          // from the declaration's first token to the '{'
    long seq = 0;
    int parensOutside = 0;  // open parentheses around the brace (a lambda, a braced argument)
    // The conditionals around the opener, as in
    //   #ifdef __cplusplus / extern "C" { / #endif
    // clang-format's runs that skip them format the block's lines as if it
    // were not open, so a piece repeats them around the opener.
    std::vector<Conditional> around;
};

struct Statement {
    size_t start = 0;
    int count = 0;  // tokens seen, the first three kept
    std::string_view words[3];
    Kind kinds[3] = {Kind::Other, Kind::Other, Kind::Other};
    bool hasDirective = false;
};

// The brace and statement state that an #else goes back to.
struct CodeState {
    std::vector<BraceEntry> braces;
    int parens = 0;
    Tok last = Tok::None;
    Statement stmt;
    bool lastStatementWasUsing = false;
};

struct PpEntry {
    int chain = 0;
    int branchIndex = 0;
    bool unreachable = false;  // the current branch is skipped (#if 0)
    bool parentUnreachable = false;
    bool firstUnreachable = false;
    long seq = 0;
    CodeState atStart;
    bool haveFirstEnd = false;
    CodeState firstEnd;
};

struct Chain {
    int level = 0;
    int branches = 1;
    Range opener;
    // Its directive lines (#if, #elif/#else, #endif), each with whether a
    // blank line came before it: clang-format aligns their comments with
    // each other in the runs that skip the code between them, so pieces
    // repeat them as they were.
    std::vector<Range> lines;
    std::vector<char> blankBefore;
    bool ifndef = false;
    std::string_view macro;  // the name after #ifndef
    size_t endifEnd = 0;     // end of the #endif's logical line
    bool closed = false;
};

// One open context at a cut point, in opening order.
struct ContextItem {
    bool pp = false;
    int chain = -1;       // conditionals
    int branchIndex = 0;  // conditionals
    Range opener;         // braces
    long seq = 0;
    std::vector<Conditional> around;  // braces
};

struct Cut {
    size_t firstBlank = 0;  // offset of the first blank line
    size_t afterBlank = 0;  // offset of the first line after the run
    size_t contentEnd = 0;  // end of the last non-blank line before the run
    int blankLines = 0;
    size_t lineIndex = 0;  // index of the first blank line
    std::vector<ContextItem> context;
    bool afterUsing = false;
};

struct DirectiveMark {
    size_t line = 0;
    int chain = 0;
};

bool IsIdentStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}
bool IsIdentChar(unsigned char c) {
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}
bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r';
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (IsBlank(s.front()) || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

// The word at the start of `s` after blanks (and backslash-newlines).
std::string_view FirstWord(std::string_view s, size_t* after = nullptr) {
    size_t i = 0;
    while (i < s.size()) {
        if (IsBlank(s[i])) {
            ++i;
        } else if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\n') {
            i += 2;
        } else {
            break;
        }
    }
    size_t j = i;
    if (j < s.size() && IsIdentChar(static_cast<unsigned char>(s[j]))) {
        while (j < s.size() && IsIdentChar(static_cast<unsigned char>(s[j]))) ++j;
    } else if (j < s.size()) {
        ++j;
    }
    if (after != nullptr) *after = j;
    return s.substr(i, j - i);
}

class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text) {}

    void Run();

    std::string_view text_;
    std::vector<Chain> chains_;
    std::vector<Cut> cuts_;
    std::vector<DirectiveMark> directives_;
    std::vector<size_t> lineStarts_;
    bool unbalanced_ = false;
    int guardChain_ = -1;
    int pointerVotes_ = 0;       // "T *x" minus "T* x"
    bool cpp11Closers_ = false;  // ">>" closes two template argument lists
    Range guardDefine;

  private:
    enum class Mode { Code, BlockComment, LineComment, String, Char, Raw };

    bool Unreachable() const { return !pp_.empty() && pp_.back().unreachable; }
    // clang-format's first parser run sees only the first branch of every
    // chain; it derives the style of the whole file from what it sees.
    bool FirstRunSees() const {
        return std::all_of(pp_.begin(), pp_.end(),
                           [](const PpEntry& e) { return e.branchIndex == 0 && !e.unreachable; });
    }
    bool CutAllowedHere() const;
    void BlankLine(size_t lineBegin, size_t lineIndex);
    void EndBlankRun(size_t next);
    void Token(Kind kind, std::string_view word, size_t pos);
    void PointerVote(Kind prevKind, std::string_view prevWord, std::string_view word, size_t pos);
    // A token of a directive line: only macro bodies' pointer votes count.
    void Emit(bool directive, Kind kind, std::string_view word, size_t pos) {
        if (!directive) {
            Token(kind, word, pos);
            return;
        }
        if (kind == Kind::Other && (word == "*" || word == "&" || word == "&&") && FirstRunSees()) {
            PointerVote(directivePrevKind_, directivePrevWord_, word, pos);
        }
        directivePrevKind_ = kind;
        directivePrevWord_ = word;
    }
    void ResolvePending(Kind kind, std::string_view word);
    void Directive(size_t begin, size_t end);
    void CheckOnOff(std::string_view comment);
    CodeState SaveState() const {
        return CodeState{braces_, parens_, last_, stmt_, lastStatementWasUsing_};
    }
    void RestoreState(const CodeState& s) {
        braces_ = s.braces;
        parens_ = s.parens;
        last_ = s.last;
        stmt_ = s.stmt;
        lastStatementWasUsing_ = s.lastStatementWasUsing;
    }
    void EndStatement() {
        lastStatementWasUsing_ = stmt_.count > 0 && stmt_.words[0] == "using";
        stmt_ = Statement{};
    }
    bool OpensContext() const;
    std::vector<ContextItem> Context() const;

    // The steps of Run: one character inside a comment or literal, one
    // token of code, the end of a physical line, the end of the text.
    size_t SkipInLiteral(size_t j);
    size_t ScanCode(size_t j, size_t lineBegin);
    std::pair<Kind, size_t> Punctuator(size_t j);
    void NoteTemplateClosers(size_t j);
    void EndPhysicalLine(size_t lineBegin, size_t lineIndex, size_t j, Mode startMode,
                         bool lineContinues, bool nonBlank);
    void Finish();

    // Where the lexer is.
    Mode mode_ = Mode::Code;
    char quote_ = 0;
    std::string rawEnd_;
    size_t commentStart_ = 0;
    bool continued_ = false;       // this physical line continues the previous one
    bool logicalHasText_ = false;  // the logical line has had a token or '#'
    bool inDirective_ = false;
    size_t directiveBegin_ = 0;

    std::vector<BraceEntry> braces_;
    int parens_ = 0;
    Tok last_ = Tok::None;
    Statement stmt_;
    bool lastStatementWasUsing_ = false;
    std::vector<PpEntry> pp_;
    long seq_ = 0;
    bool off_ = false;
    bool sawContent_ = false;  // a non-blank line was seen
    // The last non-blank line holds only comments: such comments take their
    // indentation from what follows the blank lines, so no cut goes there.
    bool lastLineCommentOnly_ = false;
    bool lineHasCode_ = false;
    size_t lineBegin_ = 0;
    bool prevLineBlank_ = false;
    bool directiveAfterBlank_ = false;
    Kind prevKind_ = Kind::Other;
    std::string_view prevWord_;
    Kind directivePrevKind_ = Kind::Other;
    std::string_view directivePrevWord_;
    bool sawCode_ = false;  // a code token was seen
    bool anyDirective_ = false;
    size_t lastContentEnd_ = 0;

    // The blank run being read and the runs waiting for the next token.
    bool inRun_ = false;
    Cut run_;
    std::vector<Cut> pending_;
};

bool Scanner::OpensContext() const {
    if (parens_ != 0 || stmt_.hasDirective || stmt_.count == 0) return false;
    // "namespace", after "inline" or a macro without a semicolon at most:
    // _GLIBCXX_BEGIN_NAMESPACE_VERSION namespace __detail {
    for (int k = 0; k < std::min(stmt_.count, 3); ++k) {
        if (stmt_.kinds[k] != Kind::Identifier) break;
        if (stmt_.words[k] == "namespace") return true;
    }
    return stmt_.count == 2 && stmt_.words[0] == "extern" && stmt_.kinds[1] == Kind::String;
}

bool Scanner::CutAllowedHere() const {
    if (unbalanced_ || off_ || parens_ != 0 || Unreachable() || !sawContent_ ||
        lastLineCommentOnly_) {
        return false;
    }
    if (last_ != Tok::None && last_ != Tok::Semi && last_ != Tok::RBrace) return false;
    if (stmt_.count != 0) return false;
    return std::all_of(braces_.begin(), braces_.end(),
                       [](const BraceEntry& b) { return b.context; });
}

std::vector<ContextItem> Scanner::Context() const {
    std::vector<ContextItem> items;
    for (const PpEntry& e : pp_) {
        items.push_back(ContextItem{true, e.chain, e.branchIndex, {}, e.seq, {}});
    }
    for (const BraceEntry& b : braces_) {
        items.push_back(ContextItem{false, -1, 0, b.opener, b.seq, b.around});
    }
    std::sort(items.begin(), items.end(),
              [](const ContextItem& a, const ContextItem& b) { return a.seq < b.seq; });
    return items;
}

void Scanner::BlankLine(size_t lineBegin, size_t lineIndex) {
    if (inRun_) {
        ++run_.blankLines;
        return;
    }
    if (!CutAllowedHere()) return;
    inRun_ = true;
    run_ = Cut{};
    run_.firstBlank = lineBegin;
    run_.contentEnd = lastContentEnd_;
    run_.blankLines = 1;
    run_.lineIndex = lineIndex;
    run_.context = Context();
    run_.afterUsing = lastStatementWasUsing_;
}

void Scanner::EndBlankRun(size_t next) {
    if (!inRun_) return;
    inRun_ = false;
    run_.afterBlank = next;
    pending_.push_back(std::move(run_));
}

void Scanner::ResolvePending(Kind kind, std::string_view word) {
    if (pending_.empty()) return;
    bool continues = false;
    switch (kind) {
        case Kind::RBrace:
        case Kind::LBrace:
        case Kind::RParen:
        case Kind::Semi:
        case Kind::Comma:
        case Kind::Assign:
        case Kind::Dot:
        case Kind::Arrow:
        case Kind::Question:
        case Kind::Colon:
            continues = true;
            break;
        case Kind::Identifier:
            continues = word == "else";
            break;
        default:
            break;
    }
    for (Cut& cut : pending_) {
        if (continues || (cut.afterUsing && word == "using")) continue;
        cuts_.push_back(std::move(cut));
    }
    pending_.clear();
}

void Scanner::Token(Kind kind, std::string_view word, size_t pos) {
    sawCode_ = true;
    lineHasCode_ = true;
    // The first token after blank lines ends their run, and decides whether
    // it is a cut.
    EndBlankRun(lineBegin_);
    if (Unreachable()) return;
    if (kind == Kind::Other && (word == "*" || word == "&" || word == "&&") && FirstRunSees()) {
        PointerVote(prevKind_, prevWord_, word, pos);
    }
    prevKind_ = kind;
    prevWord_ = word;
    ResolvePending(kind, word);
    switch (kind) {
        case Kind::LBrace: {
            const bool context = OpensContext();
            const size_t start = stmt_.count > 0 ? stmt_.start : pos;
            BraceEntry entry{context, Range{start, pos + 1}, seq_++, parens_, {}};
            parens_ = 0;
            if (context) {
                for (const PpEntry& e : pp_) {
                    entry.around.push_back(Conditional{e.seq, e.chain, e.branchIndex});
                }
            }
            braces_.push_back(std::move(entry));
            last_ = context ? Tok::LBraceContext : Tok::LBraceBlock;
            stmt_ = Statement{};
            lastStatementWasUsing_ = false;
            return;
        }
        case Kind::RBrace:
            if (braces_.empty() || parens_ != 0) {
                unbalanced_ = true;
            } else {
                parens_ = braces_.back().parensOutside;
                braces_.pop_back();
            }
            last_ = Tok::RBrace;
            stmt_ = Statement{};
            lastStatementWasUsing_ = false;
            return;
        case Kind::Semi:
            last_ = Tok::Semi;
            if (parens_ == 0) EndStatement();
            return;
        case Kind::LParen:
            ++parens_;
            break;
        case Kind::RParen:
            if (parens_ == 0) {
                unbalanced_ = true;
            } else {
                --parens_;
            }
            break;
        default:
            break;
    }
    last_ = Tok::Other;
    if (stmt_.count == 0) stmt_.start = pos;
    if (stmt_.count < 3) {
        stmt_.words[stmt_.count] = word;
        stmt_.kinds[stmt_.count] = kind;
    }
    ++stmt_.count;
}

// clang-format derives the pointer alignment from how the file's declarations
// bind '*' and '&'; pieces must all follow the file's choice, so the votes
// are counted here over the whole file: a '*' or '&' after a name or a
// template's '>' with a blank on one side only.
void Scanner::PointerVote(Kind prevKind, std::string_view prevWord, std::string_view word,
                          size_t pos) {
    static constexpr std::string_view kNotTypes[] = {
        "return", "case", "throw",     "delete",   "sizeof",  "operator", "new",
        "else",   "do",   "co_return", "co_yield", "alignof", "decltype", "typeid"};
    const bool afterType =
        (prevKind == Kind::Identifier &&
         std::find(std::begin(kNotTypes), std::end(kNotTypes), prevWord) == std::end(kNotTypes)) ||
        (prevKind == Kind::Other && prevWord == ">");
    if (!afterType) return;
    const auto space = [](char c) { return IsBlank(c) || c == '\n'; };
    const bool before = pos > 0 && space(text_[pos - 1]);
    const size_t end = pos + word.size();
    const bool after = end < text_.size() && space(text_[end]);
    if (before && !after) ++pointerVotes_;
    if (!before && after) --pointerVotes_;
}

void Scanner::CheckOnOff(std::string_view comment) {
    comment = Trimmed(comment);
    constexpr std::string_view kLineOff = "// clang-format off";
    constexpr std::string_view kLineOn = "// clang-format on";
    // Off is taken broadly and on narrowly: a doubt never lets a cut into
    // text that clang-format leaves alone.
    if (comment.starts_with(kLineOff) || comment == "/* clang-format off */") {
        off_ = true;
    } else if (comment == "/* clang-format on */" ||
               (comment.starts_with(kLineOn) &&
                (comment.size() == kLineOn.size() || comment[kLineOn.size()] == ':'))) {
        off_ = false;
    }
}

void Scanner::Directive(size_t begin, size_t end) {
    const bool firstDirective = !anyDirective_;
    anyDirective_ = true;
    if (stmt_.count > 0) stmt_.hasDirective = true;
    const std::string_view line = text_.substr(begin, end - begin);
    const size_t hash = line.find('#');
    size_t after = 0;
    const std::string_view rest = line.substr(hash + 1);
    const std::string_view keyword = FirstWord(rest, &after);
    const std::string_view argument = FirstWord(rest.substr(after));
    const Range range{begin, end};

    // clang-format aligns the comments of a chain's directive lines with
    // lines of the runs that skip the code between them; a piece starting
    // at an #elif, #else or #endif would lose them.
    if (keyword == "elif" || keyword == "else" || keyword == "endif") {
        if (inRun_) {
            inRun_ = false;
        } else if (!pending_.empty() && pending_.back().afterBlank == begin) {
            pending_.pop_back();
        }
    }

    if (keyword == "if" || keyword == "ifdef" || keyword == "ifndef") {
        Chain chain;
        chain.level = static_cast<int>(pp_.size());
        chain.opener = range;
        chain.lines.push_back(range);
        chain.blankBefore.push_back(directiveAfterBlank_);
        chain.ifndef = keyword == "ifndef";
        chain.macro = argument;
        const int id = static_cast<int>(chains_.size());
        chains_.push_back(chain);
        directives_.push_back(DirectiveMark{lineStarts_.size() - 1, id});
        // clang-format never parses these branches.
        const bool skipped = (keyword == "if" && (argument == "0" || argument == "false")) ||
                             (keyword == "ifdef" && argument == "SWIG");
        PpEntry entry;
        entry.chain = id;
        entry.parentUnreachable = Unreachable();
        entry.unreachable = entry.parentUnreachable || skipped;
        entry.firstUnreachable = entry.unreachable;
        entry.seq = seq_++;
        entry.atStart = SaveState();
        pp_.push_back(std::move(entry));
        // A guard is an #ifndef that comes before any code and is followed
        // by the #define of its macro.
        if (firstDirective && chain.ifndef && !sawCode_) guardChain_ = 0;
        return;
    }
    if (keyword == "define" && guardChain_ == 0 && guardDefine.Empty() &&
        argument == chains_[0].macro) {
        if (sawCode_) {
            guardChain_ = -1;
        } else {
            guardDefine = range;
        }
        return;
    }
    if (keyword == "elif" || keyword == "else") {
        if (pp_.empty()) {
            unbalanced_ = true;
            return;
        }
        PpEntry& top = pp_.back();
        Chain& chain = chains_[static_cast<size_t>(top.chain)];
        ++chain.branches;
        directives_.push_back(DirectiveMark{lineStarts_.size() - 1, top.chain});
        if (top.branchIndex == 0) {
            top.firstEnd = top.firstUnreachable ? top.atStart : SaveState();
            top.haveFirstEnd = true;
        }
        RestoreState(top.atStart);
        ++top.branchIndex;
        chain.lines.push_back(range);
        chain.blankBefore.push_back(directiveAfterBlank_);
        top.unreachable = top.parentUnreachable;
        return;
    }
    if (keyword == "endif") {
        if (pp_.empty()) {
            unbalanced_ = true;
            return;
        }
        PpEntry& top = pp_.back();
        Chain& chain = chains_[static_cast<size_t>(top.chain)];
        chain.closed = true;
        chain.endifEnd = end;
        chain.lines.push_back(range);
        chain.blankBefore.push_back(directiveAfterBlank_);
        directives_.push_back(DirectiveMark{lineStarts_.size() - 1, top.chain});
        // What follows is parsed after the first branch, as clang-format's
        // first run does.
        if (!top.haveFirstEnd) {
            top.firstEnd = top.firstUnreachable ? top.atStart : SaveState();
        }
        CodeState next = std::move(top.firstEnd);
        pp_.pop_back();
        RestoreState(next);
        return;
    }
}

// The end of the pp-number at `j`, digit separators and exponent signs
// included.
size_t PpNumberEnd(std::string_view t, size_t j) {
    const size_t n = t.size();
    size_t e = j + 1;
    while (e < n) {
        const char d = t[e];
        if ((d == '+' || d == '-') &&
            (t[e - 1] == 'e' || t[e - 1] == 'E' || t[e - 1] == 'p' || t[e - 1] == 'P')) {
            ++e;
        } else if (d == '\'' && e + 1 < n && IsIdentChar(static_cast<unsigned char>(t[e + 1]))) {
            e += 2;
        } else if (IsIdentChar(static_cast<unsigned char>(d)) || d == '.') {
            ++e;
        } else {
            break;
        }
    }
    return e;
}

// After a raw string's prefix word ending at `e` (where t[e] is '"'): the
// position after its '(' with the closing text ")delim\"" in `rawEnd`, or
// npos when this is no raw string opening.
size_t RawStringOpening(std::string_view t, size_t e, std::string& rawEnd) {
    const size_t n = t.size();
    size_t d = e + 1;
    while (d < n && d - e <= 17 && t[d] != '(' && t[d] != ')' && t[d] != '\\' && !IsBlank(t[d]) &&
           t[d] != '\n' && t[d] != '"') {
        ++d;
    }
    if (d >= n || t[d] != '(' || d - e > 17) return std::string_view::npos;
    rawEnd.assign(1, ')');
    rawEnd.append(t.substr(e + 1, d - e - 1));
    rawEnd.push_back('"');
    return d + 1;
}

bool IsRawStringPrefix(std::string_view word) {
    return word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR";
}

size_t Scanner::SkipInLiteral(size_t j) {
    const std::string_view t = text_;
    const size_t n = t.size();
    const char c = t[j];
    switch (mode_) {
        case Mode::BlockComment:
            if (c == '*' && j + 1 < n && t[j + 1] == '/') {
                mode_ = Mode::Code;
                CheckOnOff(t.substr(commentStart_, j + 2 - commentStart_));
                return j + 2;
            }
            return j + 1;
        case Mode::LineComment:
            return j + 1;
        case Mode::String:
        case Mode::Char:
            if (c == '\\') return j + ((j + 1 < n && t[j + 1] != '\n') ? 2 : 1);
            if (c == quote_) mode_ = Mode::Code;
            return j + 1;
        case Mode::Raw:
            if (c == ')' && t.compare(j, rawEnd_.size(), rawEnd_) == 0) {
                mode_ = Mode::Code;
                return j + rawEnd_.size();
            }
            return j + 1;
        case Mode::Code:
            break;
    }
    return j;
}

std::pair<Kind, size_t> Scanner::Punctuator(size_t j) {
    const std::string_view t = text_;
    const size_t n = t.size();
    const auto next = [&](char c) { return j + 1 < n && t[j + 1] == c; };
    switch (t[j]) {
        case '{':
            return {Kind::LBrace, 1};
        case '}':
            return {Kind::RBrace, 1};
        case '(':
        case '[':
            return {Kind::LParen, 1};
        case ')':
        case ']':
            return {Kind::RParen, 1};
        case ';':
            return {Kind::Semi, 1};
        case ',':
            return {Kind::Comma, 1};
        case '?':
            return {Kind::Question, 1};
        case '.':
            return {Kind::Dot, 1};
        case ':':
            return next(':') ? std::pair{Kind::Other, size_t{2}}
                             : std::pair{Kind::Colon, size_t{1}};
        case '-':
            return next('>') ? std::pair{Kind::Arrow, size_t{2}}
                             : std::pair{Kind::Other, size_t{1}};
        case '=':
            return next('=') ? std::pair{Kind::Other, size_t{2}}
                             : std::pair{Kind::Assign, size_t{1}};
        case '*':
            return {Kind::Other, next('=') ? 2u : 1u};
        case '&':
            return {Kind::Other, next('&') || next('=') ? 2u : 1u};
        case '>':
            if (next('>')) {
                NoteTemplateClosers(j);
                return {Kind::Other, 2};
            }
            return {Kind::Other, next('=') ? 2u : 1u};
        default:
            return {Kind::Other, 1};
    }
}

// ">>" at `j`: two template closers rather than a shift when no blank comes
// before it and what follows ends a type.
void Scanner::NoteTemplateClosers(size_t j) {
    const std::string_view t = text_;
    const size_t n = t.size();
    const char next = j + 2 < n ? t[j + 2] : '\n';
    const bool tight = j > 0 && !IsBlank(t[j - 1]) && t[j - 1] != '\n';
    if (tight && !inDirective_ && FirstRunSees() && prevWord_ != "operator" &&
        (prevKind_ == Kind::Identifier || prevWord_ == ">" || prevWord_ == "*" ||
         prevWord_ == "&") &&
        (IsBlank(next) || next == '\n' || next == ';' || next == ',' || next == ')' ||
         next == '{' || next == '(' || next == ':' || next == '&' || next == '*' || next == '.')) {
        cpp11Closers_ = true;
    }
}

size_t Scanner::ScanCode(size_t j, size_t lineBegin) {
    const std::string_view t = text_;
    const size_t n = t.size();
    const char c = t[j];
    if (IsBlank(c)) return j + 1;
    if (c == '\\' && (j + 1 == n || t[j + 1] == '\n' ||
                      (t[j + 1] == '\r' && (j + 2 == n || t[j + 2] == '\n')))) {
        return j + 1;
    }
    if (c == '/' && j + 1 < n && t[j + 1] == '/') {
        mode_ = Mode::LineComment;
        size_t e = t.find('\n', j);
        if (e == std::string_view::npos) e = n;
        CheckOnOff(t.substr(j, e - j));
        return j + 2;
    }
    if (c == '/' && j + 1 < n && t[j + 1] == '*') {
        mode_ = Mode::BlockComment;
        commentStart_ = j;
        return j + 2;
    }
    if (c == '#' && !logicalHasText_) {
        logicalHasText_ = true;
        directivePrevKind_ = Kind::Other;
        directivePrevWord_ = {};
        directiveAfterBlank_ = prevLineBlank_;
        lineHasCode_ = true;
        inDirective_ = true;
        directiveBegin_ = lineBegin;
        return j + 1;
    }
    logicalHasText_ = true;
    if (c == '"' || c == '\'') {
        mode_ = c == '"' ? Mode::String : Mode::Char;
        quote_ = c;
        Emit(inDirective_, c == '"' ? Kind::String : Kind::Number, {}, j);
        return j + 1;
    }
    const auto uc = static_cast<unsigned char>(c);
    if (IsIdentStart(uc)) {
        size_t e = j;
        while (e < n && IsIdentChar(static_cast<unsigned char>(t[e]))) ++e;
        const std::string_view word = t.substr(j, e - j);
        if (e < n && t[e] == '"' && IsRawStringPrefix(word)) {
            const size_t body = RawStringOpening(t, e, rawEnd_);
            if (body != std::string_view::npos) {
                mode_ = Mode::Raw;
                Emit(inDirective_, Kind::String, {}, j);
                return body;
            }
        }
        Emit(inDirective_, Kind::Identifier, word, j);
        return e;
    }
    if (IsDigit(uc) || (c == '.' && j + 1 < n && IsDigit(static_cast<unsigned char>(t[j + 1])))) {
        Emit(inDirective_, Kind::Number, {}, j);
        return PpNumberEnd(t, j);
    }
    const auto [kind, len] = Punctuator(j);
    Emit(inDirective_, kind, t.substr(j, len), j);
    return j + len;
}

// The physical line [lineBegin, j) has been read; j is at its '\n' or the
// end of the text.
void Scanner::EndPhysicalLine(size_t lineBegin, size_t lineIndex, size_t j, Mode startMode,
                              bool lineContinues, bool nonBlank) {
    const std::string_view t = text_;
    const size_t n = t.size();
    size_t contentEnd = j;
    if (contentEnd > lineBegin && t[contentEnd - 1] == '\r') --contentEnd;
    const bool backslash = contentEnd > lineBegin && t[contentEnd - 1] == '\\' &&
                           (mode_ == Mode::Code || mode_ == Mode::LineComment ||
                            mode_ == Mode::String || mode_ == Mode::Char);
    if (mode_ == Mode::LineComment || mode_ == Mode::String || mode_ == Mode::Char) {
        if (!backslash) mode_ = Mode::Code;
    }
    const bool logicalEnd = !backslash && (mode_ == Mode::Code);
    if (inDirective_ && logicalEnd) {
        inDirective_ = false;
        Directive(directiveBegin_, contentEnd);
    }

    const bool blank = !nonBlank && startMode == Mode::Code && !lineContinues;
    if (nonBlank) lastLineCommentOnly_ = !lineHasCode_;
    lineHasCode_ = false;
    prevLineBlank_ = blank;
    if (blank) {
        if (j < n) BlankLine(lineBegin, lineIndex);
    } else {
        EndBlankRun(lineBegin);
        if (nonBlank) {
            sawContent_ = true;
            lastContentEnd_ = contentEnd;
        }
    }
    continued_ = backslash;
}

void Scanner::Run() {
    const std::string_view t = text_;
    const size_t n = t.size();
    size_t i = 0;
    while (i <= n) {
        const size_t lineBegin = i;
        lineBegin_ = lineBegin;
        const size_t lineIndex = lineStarts_.size();
        lineStarts_.push_back(lineBegin);
        const Mode startMode = mode_;
        const bool lineContinues = continued_;
        if (!lineContinues && startMode == Mode::Code) logicalHasText_ = false;
        bool nonBlank = false;

        if (inDirective_) lineHasCode_ = true;
        size_t j = i;
        while (j < n && t[j] != '\n') {
            if (!IsBlank(t[j])) nonBlank = true;
            j = mode_ == Mode::Code ? ScanCode(j, lineBegin) : SkipInLiteral(j);
        }
        EndPhysicalLine(lineBegin, lineIndex, j, startMode, lineContinues, nonBlank);
        if (j >= n) break;
        i = j + 1;
    }
    Finish();
}

void Scanner::Finish() {
    const std::string_view t = text_;
    const size_t n = t.size();
    inRun_ = false;
    pending_.clear();  // runs at the end of the file cut nothing off

    // A file that does not close what it opens is not cut anywhere: the
    // context of its pieces would be guesswork.
    if (!braces_.empty() || !pp_.empty() || parens_ != 0 || mode_ == Mode::BlockComment ||
        mode_ == Mode::Raw) {
        unbalanced_ = true;
    }
    if (unbalanced_) cuts_.clear();

    // clang-format finds an include guard only when its #endif ends the file.
    if (guardChain_ == 0) {
        const Chain& g = chains_[0];
        const bool onlyBlanksAfter =
            g.closed &&
            t.find_first_not_of(" \t\r\n\f\v", std::min(g.endifEnd, n)) == std::string_view::npos;
        if (guardDefine.Empty() || g.branches != 1 || !onlyBlanksAfter) guardChain_ = -1;
    }
}

std::string TextOf(std::string_view text, Range r) {
    return std::string(text.substr(r.begin, r.end - r.begin));
}

struct Segment {
    size_t begin = 0;
    size_t end = 0;
    long lines = 0;
    int blankLinesBefore = 0;
    const Cut* startCut = nullptr;  // null for the first segment
    const Cut* endCut = nullptr;    // null for the last segment
    std::vector<int> levels;        // the longest chain at each #if depth
};

long RunsOf(const std::vector<int>& levels) {
    long runs = 1;
    for (int b : levels) runs = SaturatingMul(runs, std::max(b, 1));
    return runs;
}

void MergeLevels(std::vector<int>& into, const std::vector<int>& from) {
    if (into.size() < from.size()) into.resize(from.size(), 0);
    for (size_t k = 0; k < from.size(); ++k) into[k] = std::max(into[k], from[k]);
}

void AddChain(std::vector<int>& levels, const Chain& chain) {
    const auto level = static_cast<size_t>(chain.level);
    if (levels.size() <= level) levels.resize(level + 1, 0);
    levels[level] = std::max(levels[level], chain.branches);
}

void AppendLine(std::string& out, std::string_view text, Range r, bool blankBefore) {
    if (blankBefore) out += '\n';
    out += TextOf(text, r);
    out += '\n';
}

// A chain's lines up to the branch a piece starts in, and those after the
// branch it ends in.
void AppendChainHead(std::string& out, std::string_view text, const Chain& chain, int branch) {
    for (int k = 0; k <= branch && k < static_cast<int>(chain.lines.size()); ++k) {
        AppendLine(out, text, chain.lines[static_cast<size_t>(k)],
                   k > 0 && chain.blankBefore[static_cast<size_t>(k)] != 0);
    }
}
void AppendChainTail(std::string& out, std::string_view text, const Chain& chain, int branch) {
    if (!chain.closed) {
        out += "#endif\n";
        return;
    }
    for (size_t k = static_cast<size_t>(branch) + 1; k < chain.lines.size(); ++k) {
        AppendLine(out, text, chain.lines[k], chain.blankBefore[k] != 0);
    }
}

// The conditionals that were around a block's opener and are closed now.
std::vector<const Conditional*> ClosedAround(const ContextItem& item,
                                             const std::vector<ContextItem>& context) {
    std::vector<const Conditional*> closed;
    for (const Conditional& c : item.around) {
        const bool open = std::any_of(context.begin(), context.end(),
                                      [&](const ContextItem& i) { return i.pp && i.seq == c.seq; });
        if (!open) closed.push_back(&c);
    }
    return closed;
}

// Each brace is wrapped in the closed conditionals of its opener, so that
// `line` is "extern \"C\" {" or "}" as the original had it.
void AppendWrapped(std::string& out, std::string_view text, const std::vector<Chain>& chains,
                   const ContextItem& item, const std::vector<ContextItem>& context,
                   std::string_view line) {
    const std::vector<const Conditional*> closed = ClosedAround(item, context);
    for (const Conditional* c : closed) {
        AppendChainHead(out, text, chains[static_cast<size_t>(c->chain)], c->branchIndex);
    }
    out += line;
    out += '\n';
    for (auto it = closed.rbegin(); it != closed.rend(); ++it) {
        AppendChainTail(out, text, chains[static_cast<size_t>((*it)->chain)], (*it)->branchIndex);
    }
}

std::string Openers(std::string_view text, const std::vector<Chain>& chains,
                    const std::vector<ContextItem>& context, int skipChain) {
    std::string out;
    for (const ContextItem& item : context) {
        if (item.pp) {
            if (item.chain != skipChain) {
                AppendChainHead(out, text, chains[static_cast<size_t>(item.chain)],
                                item.branchIndex);
            }
        } else {
            AppendWrapped(out, text, chains, item, context, TextOf(text, item.opener));
        }
    }
    return out;
}

std::string Closers(std::string_view text, const std::vector<Chain>& chains,
                    const std::vector<ContextItem>& context, int skipChain) {
    std::string out;
    for (auto it = context.rbegin(); it != context.rend(); ++it) {
        if (it->pp) {
            if (it->chain != skipChain) {
                AppendChainTail(out, text, chains[static_cast<size_t>(it->chain)], it->branchIndex);
            }
        } else {
            AppendWrapped(out, text, chains, *it, context, "}");
        }
    }
    return out;
}

}  // namespace

long EstimateParserRuns(std::string_view text) {
    Scanner scanner(text);
    scanner.Run();
    std::vector<int> levels;
    for (const Chain& c : scanner.chains_) AddChain(levels, c);
    return RunsOf(levels);
}

PiecePlan PlanPieces(std::string_view text, const PieceSettings& settings) {
    Scanner scanner(text);
    scanner.Run();
    PiecePlan plan;
    plan.lines = static_cast<long>(scanner.lineStarts_.size());
    std::vector<int> all;
    for (const Chain& c : scanner.chains_) AddChain(all, c);
    plan.wholeFileRuns = RunsOf(all);
    plan.cutPoints = scanner.cuts_.size();
    plan.pointerAlignmentVotes = scanner.pointerVotes_;
    plan.cpp11AngleBrackets = scanner.cpp11Closers_;

    const auto wholeFile = [&] {
        Piece whole;
        whole.begin = 0;
        whole.end = text.size();
        whole.runs = plan.wholeFileRuns;
        whole.lines = plan.lines;
        plan.pieces.assign(1, whole);
        return plan;
    };
    if (scanner.cuts_.empty()) return wholeFile();
    if (!settings.splitEverywhere &&
        SaturatingMul(plan.wholeFileRuns, plan.lines) <= settings.wholeFileBudget &&
        plan.lines <= settings.maxPieceLines) {
        return wholeFile();
    }

    // Segments between cut points, each with the chains it touches: those
    // open around it and those with a directive in it.
    const std::vector<Cut>& cuts = scanner.cuts_;
    std::vector<Segment> segments(cuts.size() + 1);
    for (size_t s = 0; s < segments.size(); ++s) {
        Segment& seg = segments[s];
        seg.startCut = s == 0 ? nullptr : &cuts[s - 1];
        seg.endCut = s == cuts.size() ? nullptr : &cuts[s];
        seg.begin = s == 0 ? 0 : cuts[s - 1].afterBlank;
        seg.end = s == cuts.size() ? text.size() : cuts[s].contentEnd;
        seg.blankLinesBefore = s == 0 ? 0 : cuts[s - 1].blankLines;
        const size_t firstLine = s == 0 ? 0 : cuts[s - 1].lineIndex + cuts[s - 1].blankLines;
        const size_t endLine = s == cuts.size() ? scanner.lineStarts_.size() : cuts[s].lineIndex;
        seg.lines = static_cast<long>(endLine - firstLine);
        if (seg.startCut != nullptr) {
            for (const ContextItem& item : seg.startCut->context) {
                if (item.pp) AddChain(seg.levels, scanner.chains_[static_cast<size_t>(item.chain)]);
            }
        }
    }
    {
        size_t s = 0;
        for (const DirectiveMark& d : scanner.directives_) {
            while (s < cuts.size() && d.line >= cuts[s].lineIndex) ++s;
            AddChain(segments[s].levels, scanner.chains_[static_cast<size_t>(d.chain)]);
        }
    }

    // Neighbouring segments share a piece while that costs no more work than
    // formatting them apart.
    struct Group {
        size_t first = 0;
        size_t last = 0;
        long lines = 0;
        std::vector<int> levels;
    };
    std::vector<Group> groups;
    for (size_t s = 0; s < segments.size(); ++s) {
        const Segment& seg = segments[s];
        if (!groups.empty() && !settings.splitEverywhere) {
            Group& g = groups.back();
            std::vector<int> merged = g.levels;
            MergeLevels(merged, seg.levels);
            const long lines = g.lines + seg.lines;
            const long together = SaturatingMul(RunsOf(merged), lines);
            const long apart = SaturatingMul(RunsOf(g.levels), g.lines) +
                               SaturatingMul(RunsOf(seg.levels), seg.lines) +
                               settings.pieceOverhead;
            if (together <= apart && lines <= settings.maxPieceLines) {
                g.last = s;
                g.lines = lines;
                g.levels = std::move(merged);
                continue;
            }
        }
        groups.push_back(Group{s, s, seg.lines, seg.levels});
    }

    const int guard = settings.indentsDirectives ? scanner.guardChain_ : -1;
    std::string guardOpen;
    if (guard >= 0) {
        guardOpen = TextOf(text, scanner.chains_[0].opener) + "\n" +
                    TextOf(text, scanner.guardDefine) + "\n";
    }
    for (size_t g = 0; g < groups.size(); ++g) {
        const Segment& first = segments[groups[g].first];
        const Segment& last = segments[groups[g].last];
        Piece piece;
        piece.begin = first.begin;
        piece.end = last.end;
        piece.blankLinesBefore = first.blankLinesBefore;
        piece.lines = groups[g].lines;
        piece.runs = RunsOf(groups[g].levels);
        if (first.startCut != nullptr) {
            // With indented directives and no include guard in the file, a
            // piece must not look like a guarded header either.
            const std::string head = guard >= 0                   ? guardOpen
                                     : settings.indentsDirectives ? std::string(";\n")
                                                                  : std::string();
            piece.prefix = head + Openers(text, scanner.chains_, first.startCut->context, guard);
        }
        if (last.endCut != nullptr) {
            piece.suffix = Closers(text, scanner.chains_, last.endCut->context, guard);
            if (guard >= 0) piece.suffix += "#endif\n";
        }
        plan.pieces.push_back(std::move(piece));
    }
    return plan;
}

}  // namespace lumetra::formatter
