// A random scheme built from the input's first bytes colours the rest of the
// input line by line. Every attribute byte must be written, and colouring
// the same line from the same state must give the same result.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "syntax/dump.h"
#include "syntax/parser.h"
#include "syntax/scheme.h"

namespace {

using namespace lumetra::syntax;
using lumetra::fuzz::Input;

// Delimiters that make schemes interesting: comment and string marks,
// prefixes, identifier-like words and a few that overlap.
const char* const kPieces[] = {"/*",   "*/",  "//", "'",   "\"", "<", ">", "#", "0x", "u",    "L",
                               "$",    "@",   "\\", "(",   ")",  "[", "]", "{", "}",  "<!--", "-->",
                               "R\"(", ")\"", "if", "end", "&",  ";", "a", "",  "--", "x"};

std::string Piece(Input& in) {
    const int n = in.Int(0, static_cast<int>(std::size(kPieces)));
    if (n < static_cast<int>(std::size(kPieces))) return kPieces[n];
    return in.Bytes(static_cast<size_t>(in.Int(0, 3)));
}

// Serves every delimiter list type. RightDelimiter is set only when the element type has that
// member, which the requires-expression checks, and the caller passes right as true.
template <class List>
void FillLine(Input& in, List& list, bool right) {
    const int count = in.Int(0, 3);
    for (int i = 0; i < count; ++i) {
        // Value-initialised, so any field not drawn below starts zeroed rather than indeterminate.
        typename List::value_type t{};
        t.FontID = in.Int(-1, 20);
        t.UseToken = in.Byte() != 0;
        t.LeftDelimiter = Piece(in);
        if constexpr (requires { t.RightDelimiter; })
            if (right) t.RightDelimiter = Piece(in);
        list.push_back(t);
    }
}

void RandomScheme(Input& in, TSyntaxScheme& s) {
    // Cleared first so the scheme holds only the blocks drawn here. That matters because callers
    // may pass a scheme that already has blocks.
    s.Clear();
    const int blocks = in.Int(1, 4);
    for (int b = 0; b < blocks; ++b) {
        TSyntaxBlock k;
        // IDs and parent IDs are drawn independently. A parent may name no block, or the block
        // itself, and CheckSchemeLimits in the caller is what rejects unusable combinations.
        k.ID = in.Int(-1, 4);
        k.ParentID = in.Int(-1, 4);
        k.CaseSensitive = in.Bool();
        k.UseMetaSymbol = in.Bool();
        k.UseMetaToWrapLines = in.Bool();
        // A backslash half the time; otherwise any byte, including zero.
        k.MetaSymbol = in.Bool() ? '\\' : static_cast<char>(in.Byte());
        for (int* fi : {&k.FIText, &k.FIIntNum, &k.FIFloatNum, &k.FIHexNum, &k.FIDirective,
                        &k.FISymbol, &k.FIIdentifier})
            *fi = in.Int(-1, 20);
        // One word sets all switches, with bit i going to switch i. For example, flags 0b101 turns
        // on UseSymbols and UseComments only. Bits 20 and up are unused.
        const std::uint32_t flags = in.Word();
        bool* switches[] = {&k.UseSymbols,
                            &k.UseLineDirectives,
                            &k.UseComments,
                            &k.UseSingleLineComments,
                            &k.UseMultiLineComments,
                            &k.UseFullLineComments,
                            &k.UseStrings,
                            &k.UseSingleLineStrings,
                            &k.UseMultiLineStrings,
                            &k.UseNumbers,
                            &k.UsePrefixedNumbers,
                            &k.UseSuffixedNumbers,
                            &k.UseMultipleNumSuffixes,
                            &k.UsePrefixedSuffixedNumbers,
                            &k.UsePSNumComposition,
                            &k.UseIdentifiers,
                            &k.UsePrefixedIdentifiers,
                            &k.UseSuffixedIdentifiers,
                            &k.UsePrefixedSuffixedIdentifiers,
                            &k.UseKeywords};
        for (size_t i = 0; i < std::size(switches); ++i) *switches[i] = (flags >> i) & 1;
        const int pairs = in.Int(0, 2);
        for (int p = 0; p < pairs; ++p) {
            TDelimiters d;
            d.LeftDelimiter = Piece(in);
            d.RightDelimiter = Piece(in);
            d.DelimitersArePartOfBlock = in.Bool();
            d.UseToken = in.Byte() != 0;
            k.BlockDelimiters.push_back(d);
        }
        k.LineDirectivePrefix = Piece(in);
        FillLine(in, k.SingleLineCommentDelimiters, false);
        FillLine(in, k.MultiLineCommentDelimiters, true);
        FillLine(in, k.FullLineCommentDelimiters, false);
        FillLine(in, k.SingleLineStringDelimiters, true);
        FillLine(in, k.MultiLineStringDelimiters, true);
        FillLine(in, k.NumPrefixes, false);
        FillLine(in, k.NumSuffixes, false);
        FillLine(in, k.NumPrefixesSuffixes, true);
        FillLine(in, k.IdentPrefixes, false);
        FillLine(in, k.IdentSuffixes, false);
        FillLine(in, k.IdentPrefixesSuffixes, true);
        if (in.Bool()) {
            TKeywordSet set;
            set.FontID = in.Int(-1, 20);
            // The two pieces may be empty, giving empty entries or trailing commas in the
            // comma-separated list.
            set.Keywords = "if,int," + Piece(in) + "," + Piece(in);
            k.KeywordSets.push_back(set);
        }
        if (in.Bool()) k.FirstIdentChars = ParseCharSet(in.Bytes(4));
        if (in.Bool()) k.OtherIdentChars = ParseCharSet(in.Bytes(4));
        s.SyntaxBlocks.push_back(std::move(k));
    }
    const int attrs = in.Int(0, 4);
    for (int a = 0; a < attrs; ++a) {
        TAttrItem& item = s.FontTable.Add();
        // Half the items keep their default FontID.
        if (in.Bool()) item.FontID = in.Int(-1, 300);
        item.BlockID = in.Int(-1, 4);
        item.UseDefFont = in.Bool();
        item.UseDefBack = in.Bool();
        item.GlobalAttrID = in.Bool() ? "Comment" : "";
    }
    s.SyntaxVersion = in.Bool() ? 1 : 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    Input in(data, size);
    static TMemoEnvOptions options;
    TSyntaxScheme scheme;
    RandomScheme(in, scheme);
    // Schemes that break the limits end the run here, so the parser only ever sees schemes that
    // pass them.
    if (!CheckSchemeLimits(scheme).empty()) return 0;
    TSyntaxParser parser(options);
    parser.SetSyntaxScheme(scheme);
    parser.SetUseGlobalOptions(in.Bool());

    // A state word names an entry of the block stacks, which grow while
    // lines are coloured: a made-up word may name an entry that exists only
    // later, so colouring from it is checked for coverage, not repeatability.
    const int start = in.Int(0, 2);
    // Start 0 begins from 0, start 1 from a drawn word with the top byte cleared, and start 2 from
    // the full drawn word. Only start 2 counts as made up.
    std::uint32_t state = start == 0 ? 0 : in.Word();
    if (start == 1) state &= 0x00FFFFFF;
    bool madeUp = start == 2;
    for (const auto& line : SplitLines(in.Rest())) {
        // Attribute numbers here are below 21 or 255, never these fillers.
        std::string a(line.size(), '\xAA');
        std::string b(line.size(), '\x55');
        const std::uint32_t outA = parser.ParseLine(line, state, a);
        // The second parse starts from the same state after the first may have grown the block
        // stacks. Matching results therefore also show that this growth does not change colouring.
        const std::uint32_t outB = parser.ParseLine(line, state, b);
        if (a.find('\xAA') != std::string::npos || b.find('\x55') != std::string::npos)
            std::abort();
        if (!madeUp && (a != b || outA != outB)) std::abort();
        // An empty line must hand its incoming state through unchanged, even a made-up one.
        if (line.empty() && outA != state) std::abort();
        // From here on the state comes from the parser's own output, so repeatability is checked
        // again. Empty lines before this point are not checked for it.
        if (!line.empty()) madeUp = false;
        state = outB;
    }
    return 0;
}
