#include "app/export/outline.h"

#include <cctype>
#include <cstdint>

#include "syntax/parser.h"

namespace lumetra::app {

namespace {

struct Token {
    enum class Kind { Word, Keyword, Symbol, Literal };
    Kind kind;
    std::string text;
    int line;
};

bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Text the scheme left as plain text: words and single symbols.
void SplitText(const std::string& text, int line, std::vector<Token>& out) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i])) != 0) {
            ++i;
        } else if (IsWordChar(text[i])) {
            const std::size_t start = i;
            while (i < text.size() && IsWordChar(text[i])) ++i;
            out.push_back({Token::Kind::Word, text.substr(start, i - start), line});
        } else {
            out.push_back({Token::Kind::Symbol, std::string(1, text[i]), line});
            ++i;
        }
    }
}

// The word of a preprocessor line: "if", "else", "endif", ...
std::string DirectiveWord(const std::string& text) {
    std::size_t i = text.find('#');
    if (i == std::string::npos) return "";
    ++i;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t end = i;
    while (end < text.size() && IsWordChar(text[end])) ++end;
    return text.substr(i, end - i);
}

std::vector<Token> Tokenize(exporting::TDCMemo& memo, syntax::TSyntaxParser& parser) {
    std::vector<Token> tokens;
    int line = 0;
    // Only the first branch of each #if ... #else ... #endif is read: the
    // branches often open the same brace twice.
    int skipDepth = 0;  // > 0: inside a later branch, at this nesting
    int depth = 0;      // #if nesting
    parser.OnGetToken = [&](int kind, const std::string& text) {
        // A directive line is handed over whole once its state ends, under
        // the kind of its last piece (a comment after "#endif"): known by
        // its '#'.
        const std::size_t first = text.find_first_not_of(" \t");
        const bool directive =
            kind == syntax::kTokenDirective ||
            (kind != syntax::kTokenSingleLineString && kind != syntax::kTokenMultiLineString &&
             first != std::string::npos && text[first] == '#');
        if (directive) {
            const std::string word = DirectiveWord(text);
            if (word == "if" || word == "ifdef" || word == "ifndef") {
                ++depth;
            } else if ((word == "else" || word == "elif") && skipDepth == 0 && depth > 0) {
                skipDepth = depth;
            } else if (word == "endif" && depth > 0) {
                if (skipDepth == depth) skipDepth = 0;
                --depth;
            }
            return;
        }
        if (skipDepth > 0) return;
        switch (kind) {
            case syntax::kTokenIdentifier:
                tokens.push_back({Token::Kind::Word, text, line});
                break;
            case syntax::kTokenKeyword:
                tokens.push_back({Token::Kind::Keyword, text, line});
                break;
            case syntax::kTokenSingleLineString:
            case syntax::kTokenMultiLineString:
            case syntax::kTokenInteger:
            case syntax::kTokenFloat:
            case syntax::kTokenHex:
                tokens.push_back({Token::Kind::Literal, text, line});
                break;
            case syntax::kTokenSymbol:
            case syntax::kTokenText:
                SplitText(text, line, tokens);
                break;
            default:  // comments and preprocessor lines
                break;
        }
    };
    struct Detach {
        syntax::TSyntaxParser& parser;
        ~Detach() { parser.OnGetToken = nullptr; }
    } detach{parser};
    std::uint32_t state = 0;
    std::string attrs;
    for (line = 0; line < memo.LineCount(); ++line) {
        const std::string_view text = memo.StoredLine(line);
        attrs.assign(text.size(), '\0');
        state = parser.ParseLine(text, state, attrs);
    }
    return tokens;
}

bool Is(const Token& t, std::string_view text) {
    return t.text == text;
}

bool IsName(const Token& t) {
    // Schemes differ in what they call keywords; words a declaration names
    // things with count as names.
    return t.kind == Token::Kind::Word;
}

bool IsAttributeWord(const Token& t) {
    return Is(t, "__attribute__") || Is(t, "__declspec") || Is(t, "alignas") || Is(t, "decltype") ||
           Is(t, "noexcept") || Is(t, "throw") || Is(t, "requires");
}

bool IsClassKey(const Token& t) {
    return Is(t, "class") || Is(t, "struct") || Is(t, "union") || Is(t, "enum");
}

// The qualified name ending at tokens[end] (a name): "a::b::c", with "~"
// of a destructor.
std::string QualifiedName(const std::vector<Token>& s, std::size_t end) {
    std::size_t first = end;
    if (first >= 1 && Is(s[first - 1], "~")) --first;
    while (first >= 3 && Is(s[first - 1], ":") && Is(s[first - 2], ":") && IsName(s[first - 3])) {
        first -= 3;
    }
    // The tokens are single names and symbols: joined, they are the name.
    std::string name;
    for (std::size_t k = first; k <= end; ++k) name += s[k].text;
    return name;
}

enum class Scope { Open, Closed };  // Open: definitions are looked for inside

struct Frame {
    Scope scope;
    int entry;  // the entry this block belongs to, or -1
};

class OutlineBuilder {
  public:
    explicit OutlineBuilder(std::vector<OutlineEntry>& entries) : entries_(entries) {}

    // What the statement before an opening brace at an open level defines.
    Frame Classify(const std::vector<Token>& s, int parent) {
        std::size_t i = 0;
        // A template's parameter list says nothing about the definition.
        if (!s.empty() && Is(s[0], "template")) {
            i = 1;
            int angle = 0;
            for (; i < s.size(); ++i) {
                if (Is(s[i], "<")) ++angle;
                if (Is(s[i], ">") && --angle <= 0) {
                    ++i;
                    break;
                }
            }
        }
        bool assignment = false;
        int paren = 0;
        for (std::size_t k = i; k < s.size(); ++k) {
            if (Is(s[k], "(")) ++paren;
            if (Is(s[k], ")")) --paren;
            // "operator==" and "operator=" name a function; "==", "<=", ...
            // compare.
            const bool partOfOperator =
                k > i && (Is(s[k - 1], "operator") ||
                          (s[k - 1].text.size() == 1 &&
                           std::string_view("=!<>+-*/%&|^").find(s[k - 1].text[0]) !=
                               std::string_view::npos));
            if (paren == 0 && Is(s[k], "=") && !partOfOperator &&
                !(k + 1 < s.size() && Is(s[k + 1], "="))) {
                assignment = true;
            }
        }
        // namespace NAME {  /  inline namespace NAME {  /  namespace {
        for (std::size_t k = i; k < s.size(); ++k) {
            if (!Is(s[k], "namespace")) continue;
            // NAME, a::b::c; what follows (a visibility macro) is not part of it.
            std::string name;
            std::size_t n = k + 1;
            while (n < s.size() && IsName(s[n])) {
                name += s[n].text;
                if (n + 3 < s.size() && Is(s[n + 1], ":") && Is(s[n + 2], ":") &&
                    IsName(s[n + 3])) {
                    name += "::";
                    n += 3;
                } else {
                    break;
                }
            }
            if (name.empty()) return {Scope::Open, parent};
            return {Scope::Open,
                    Add(OutlineEntry::Kind::Namespace, "namespace " + name, s[k].line, parent)};
        }
        // extern "C" {
        if (s.size() - i == 2 && Is(s[i], "extern") && s[i + 1].kind == Token::Kind::Literal) {
            return {Scope::Open, parent};
        }
        if (assignment) return {Scope::Closed, -1};
        // class / struct / union / enum NAME ... {
        paren = 0;
        for (std::size_t k = i; k < s.size(); ++k) {
            if (Is(s[k], "(")) ++paren;
            if (Is(s[k], ")")) --paren;
            if (paren != 0 || !IsClassKey(s[k])) continue;
            std::size_t n = k + 1;
            if (Is(s[k], "enum") && n < s.size() && (Is(s[n], "class") || Is(s[n], "struct"))) ++n;
            std::size_t nameAt = 0;
            bool found = false;
            for (; n < s.size(); ++n) {
                if (Is(s[n], ":") && !(n + 1 < s.size() && Is(s[n + 1], ":")) &&
                    !(n > 0 && Is(s[n - 1], ":"))) {
                    break;  // the base list
                }
                if (Is(s[n], "final")) break;
                if (IsName(s[n])) {
                    nameAt = n;
                    found = true;
                }
            }
            const std::string key = s[k].text;
            if (!found) return {Scope::Open, parent};  // an anonymous type's members
            return {Scope::Open, Add(OutlineEntry::Kind::Class,
                                     key + " " + QualifiedName(s, nameAt), s[nameAt].line, parent)};
        }
        // NAME ( ... ) ... {  : a function's body (a constructor's
        // initialiser braces count as its body; the real body is then a
        // plain block).
        paren = 0;
        for (std::size_t k = i; k + 1 < s.size(); ++k) {
            if (Is(s[k], "(")) ++paren;
            if (Is(s[k], ")")) --paren;
            if (paren != 0 || !Is(s[k + 1], "(")) continue;
            std::string name;
            int line = s[k].line;
            if (IsName(s[k]) && !IsAttributeWord(s[k])) {
                name = QualifiedName(s, k);
                if (k >= 1 && Is(s[k - 1], "operator")) name = "operator " + name;
            } else if (s[k].kind == Token::Kind::Symbol) {
                // operator== ( ... ): the symbols after the keyword.
                std::size_t op = k;
                while (op > i && s[op].kind == Token::Kind::Symbol) --op;
                if (Is(s[op], "operator")) {
                    name = "operator";
                    for (std::size_t m = op + 1; m <= k; ++m) name += s[m].text;
                    if (op >= 3 && Is(s[op - 1], ":") && Is(s[op - 2], ":") && IsName(s[op - 3])) {
                        name = QualifiedName(s, op - 3) + "::" + name;
                    }
                    line = s[op].line;
                }
            }
            if (name.empty()) continue;
            Add(OutlineEntry::Kind::Function, name + "()", line, parent);
            return {Scope::Closed, -1};
        }
        return {Scope::Closed, -1};
    }

  private:
    int Add(OutlineEntry::Kind kind, std::string title, int line, int parent) {
        entries_.push_back({kind, std::move(title), line, parent});
        return static_cast<int>(entries_.size()) - 1;
    }

    std::vector<OutlineEntry>& entries_;
};

}  // namespace

std::vector<OutlineEntry> FindOutline(exporting::TDCMemo& memo) {
    std::vector<OutlineEntry> entries;
    syntax::TSyntaxParser* parser = memo.SyntaxParser();
    if (parser == nullptr) return entries;
    const std::vector<Token> tokens = Tokenize(memo, *parser);

    OutlineBuilder builder(entries);
    std::vector<Frame> frames{{Scope::Open, -1}};
    std::vector<Token> statement;
    int paren = 0;
    for (const Token& t : tokens) {
        Frame& frame = frames.back();
        if (frame.scope == Scope::Closed) {
            if (Is(t, "{")) frames.push_back({Scope::Closed, -1});
            if (Is(t, "}") && frames.size() > 1) frames.pop_back();
            continue;
        }
        if (Is(t, "(")) ++paren;
        if (Is(t, ")") && paren > 0) --paren;
        if (Is(t, "{") && paren == 0) {
            frames.push_back(builder.Classify(statement, frame.entry));
            statement.clear();
        } else if (Is(t, "}") && paren == 0) {
            if (frames.size() > 1) frames.pop_back();
            statement.clear();
        } else if (Is(t, ";") && paren == 0) {
            statement.clear();
        } else if (Is(t, ":") && paren == 0 && !statement.empty() &&
                   (Is(statement.back(), "public") || Is(statement.back(), "private") ||
                    Is(statement.back(), "protected"))) {
            statement.clear();  // an access label ends nothing but itself
        } else {
            statement.push_back(t);
        }
    }
    return entries;
}

}  // namespace lumetra::app
