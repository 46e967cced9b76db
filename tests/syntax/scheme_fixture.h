#pragma once
// Helpers for tests that colour text with small schemes written inline.

#include <memory>
#include <string>
#include <vector>

#include "syntax/dump.h"
#include "syntax/parser.h"

namespace lumetra::syntax::testing {

// Wraps block items and font-table items into a whole scheme text.
inline std::string SchemeText(const std::string& blocks, const std::string& fonts = "",
                              int version = 3) {
    std::string s = "object Holder: TPersHolder\n  P.Name = 'Test'\n";
    if (!blocks.empty()) s += "  P.SyntaxBlocks = <\n" + blocks + ">\n";
    if (!fonts.empty()) s += "  P.FontTable = <\n" + fonts + ">\n";
    if (version >= 0) s += "  P.SyntaxVersion = " + std::to_string(version) + "\n";
    return s + "end\n";
}

// A parser with global options on, loaded from scheme text.
inline std::unique_ptr<TSyntaxParser> ParserFor(const std::string& schemeText,
                                                TMemoEnvOptions& options = GlobalMemoOptions()) {
    auto p = std::make_unique<TSyntaxParser>(options);
    p->BeginUpdate();
    p->SyntaxScheme().LoadFromText(schemeText, "test.sch");
    p->SetUseGlobalOptions(true);
    p->Reset();
    p->EndUpdate();
    return p;
}

struct Line {
    std::string runs;
    int state;  // the tokenizer state index after the line
    friend bool operator==(const Line&, const Line&) = default;
};

inline std::vector<Line> Colour(TSyntaxParser& parser, const std::vector<std::string>& lines) {
    std::vector<Line> out;
    for (const auto& c : ColourLines(parser, lines))
        out.push_back({FormatRuns(c.attrs), static_cast<int>((c.state >> 8) & 0xFF)});
    return out;
}

inline std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << "{\"" << l.runs << "\", " << l.state << "}";
}

}  // namespace lumetra::syntax::testing
