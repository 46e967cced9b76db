/*
 * Colours one line at a time. ParseLine builds a Tokenizer over the line, which decodes the
 * incoming state word into a block-stack entry, an open-block delimiter, a scanner state and an
 * item index. It then loops: it settles block ends and child starts, scans one token, writes its
 * attribute byte over the token's bytes, and finally encodes the state for the next line. Scanners
 * read only the current block's flags, character sets and CompiledBlock tables. The component part
 * keeps the scheme compiled, follows global option changes and tells attached clients when
 * attributes are resolved again.
 */
#include "syntax/parser.h"

#include <algorithm>
#include <cstring>

#include "platform/codepage.h"
#include "syntax/detail/compiled_block.h"

namespace lumetra::syntax {

using detail::CompiledBlock;
using detail::Delim;
using detail::DelimList;

namespace {

// Fallback for out-of-range block indexes: a default block with ID 0, built once on first use, so
// BlockAt can always return a reference.
const TSyntaxBlock& EmptyBlock() {
    static const TSyntaxBlock block = [] {
        TSyntaxBlock b;
        b.ID = 0;
        return b;
    }();
    return block;
}

// Only a-z are uppercased; every other byte, including those above 127, compares exactly even when
// case is ignored.
inline unsigned char Fold(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// Does `text` (of length n) equal `d`, exactly or with ASCII letters folded?
inline bool Equal(const unsigned char* text, const std::string& d, bool caseSensitive) {
    // The caller must guarantee d.size() readable bytes at text. StartsWithAt checks the length
    // first, and the look-back callers check pos >= n.
    const auto* p = reinterpret_cast<const unsigned char*>(d.data());
    const size_t n = d.size();
    if (caseSensitive) return std::memcmp(text, p, n) == 0;
    for (size_t i = 0; i < n; ++i)
        if (Fold(text[i]) != Fold(p[i])) return false;
    return true;
}

}  // namespace

// The tokenizer's state for one ParseLine call.
struct TSyntaxParser::Tokenizer {
    TSyntaxParser& parser;
    TSyntaxScheme& scheme;
    // Points into the caller's text, which is not copied and must stay alive for the whole
    // ParseLine call.
    const unsigned char* line;
    size_t len;
    size_t pos = 0;
    size_t tokenStart = 0;

    // Index of the current entry in scheme.blockStacks_; this, not blockIndex, is what the state
    // word stores in its top byte.
    int stack = 0;
    int blockIndex = 0;
    const TSyntaxBlock* block = nullptr;
    const CompiledBlock* cb = nullptr;
    // Which BlockDelimiters pair opened the current block; it selects the closing text in
    // cb->blockRights.
    int delimIndex = 0;
    // When true, the closing delimiter is matched behind pos, as text already scanned as part of
    // the block, instead of ahead of pos.
    bool partOfBlock = false;
    // Set from the block on load or from a child start's bit 16. It is used for forward-start
    // matching and carried in the state word, while other matching reads block->CaseSensitive.
    bool caseSensitive = false;
    int state = kStateNormal;
    // Index into the list that opened the current comment or string, or the keyword table of the
    // last keyword. It picks the font, and for open comments and strings it picks the closing
    // delimiter on later lines.
    int item = 0;
    int kind = kTokenText;
    // Latched false by Run once a token whose kind compares above kTokenDirective is seen, so a
    // directive prefix is recognised only before such tokens.
    bool canDirective = true;
    bool directiveFound = false;
    // Stays true only while every token so far is whitespace text, so full-line comments match
    // only as the first non-blank token.
    bool canFullLine = true;
    // Set when a single-line string reaches the line end unclosed and not wrapped; Run then puts
    // the state back to normal before encoding it.
    bool needCloseString = false;
    // Carries the last boundary decision into the next pass, and makes CheckBlockEnd return false
    // while set, so one end is not tested twice at a spot.
    bool skipEnd = false;

    // Look-back pushes made at the current position, to stop a block that
    // re-enters itself there.
    size_t lookBackPos = static_cast<size_t>(-1);
    std::vector<std::uint32_t> lookBackPushes;

    Tokenizer(TSyntaxParser& p, std::string_view text)
        : parser(p),
          scheme(p.scheme_),
          line(reinterpret_cast<const unsigned char*>(text.data())),
          len(text.size()) {}

    const TSyntaxBlock& BlockAt(int index) const {
        if (index < 0 || static_cast<size_t>(index) >= scheme.SyntaxBlocks.size())
            return EmptyBlock();
        return scheme.SyntaxBlocks[static_cast<size_t>(index)];
    }

    void SelectBlock(int index) {
        blockIndex = index;
        block = &BlockAt(index);
        cb = &scheme.Compiled(index);
    }

    // ---- matching helpers ----------------------------------------------------

    bool StartsWithAt(size_t at, const std::string& d, bool cs) const {
        // An empty delimiter never matches, so an unset prefix, directive prefix or right
        // delimiter simply switches its rule off.
        return !d.empty() && at + d.size() <= len && Equal(line + at, d, cs);
    }

    // A word-like delimiter must not run into an identifier.
    bool IdentRuleAfter(const std::string& d, size_t after, const TSyntaxBlock& b) const {
        // Only delimiters whose first byte can start an identifier are checked. For example, "end"
        // does not match in "ending" because 'i' follows, while "}" or "//" match before anything.
        return !b.FirstIdentChars.Has(static_cast<unsigned char>(d[0])) || after >= len ||
               !b.OtherIdentChars.Has(line[after]);
    }

    // Uses the block's own CaseSensitive flag, not the tokenizer's caseSensitive copy.
    bool Matches(const std::string& d) const {
        return StartsWithAt(pos, d, block->CaseSensitive) &&
               IdentRuleAfter(d, pos + d.size(), *block);
    }

    // First entry of `list` that matches here; -1 when none.
    int FirstMatch(const DelimList& list) const {
        // The firstChars set rejects most positions without touching the list. Among the items,
        // the first in list order wins, so an earlier short delimiter hides a later longer one
        // with the same start.
        if (pos >= len || !list.MayStartWith(line[pos])) return -1;
        for (size_t i = 0; i < list.items.size(); ++i)
            if (Matches(list.items[i].left)) return static_cast<int>(i);
        return -1;
    }

    // First entry that starts here, by the comparer alone.
    int FirstPrefix(const DelimList& list) const {
        // Unlike FirstMatch there is no identifier rule, so a number prefix or suffix may run
        // straight into the digits or letters that follow it.
        if (pos >= len || !list.MayStartWith(line[pos])) return -1;
        for (size_t i = 0; i < list.items.size(); ++i)
            if (StartsWithAt(pos, list.items[i].left, block->CaseSensitive))
                return static_cast<int>(i);
        return -1;
    }

    // ---- block stacks ----------------------------------------------------------

    void LoadEntry() {
        // Every push and pop ends here. The entry gives the block and delimiter, the scanner state
        // resets to normal and caseSensitive takes the block's flag. partOfBlock is refreshed only
        // for a non-root block with a valid delimiter; otherwise it keeps its previous value.
        const TBlockInfo& e = scheme.blockStacks_[static_cast<size_t>(stack)];
        SelectBlock(e.BlockIndex);
        delimIndex = e.DelimiterIndex;
        caseSensitive = block->CaseSensitive;
        state = kStateNormal;
        if (blockIndex != 0 && delimIndex >= 0 &&
            static_cast<size_t>(delimIndex) < block->BlockDelimiters.size())
            partOfBlock =
                block->BlockDelimiters[static_cast<size_t>(delimIndex)].DelimitersArePartOfBlock;
    }

    bool PushBlock(std::uint32_t info) {
        // info holds the child block in bits 8-15 and the pair in bits 0-7; for example, 0x0302
        // pushes block 3 through pair 2.
        const int child = static_cast<int>((info >> 8) & 0xFF);
        const int pair = static_cast<int>(info & 0xFF);
        // On success the returned index becomes the current entry, and LoadEntry loads the child
        // block from it.
        const int entry = scheme.PushStack(stack, child, pair);
        if (entry < 0) return false;  // no state word could name the nesting
        stack = entry;
        LoadEntry();
        return true;
    }

    void PopBlock() {
        // PopStack yields the parent entry, and LoadEntry resets the scanner state, so a pop
        // always leaves the tokenizer in the normal state.
        stack = scheme.PopStack(stack);
        LoadEntry();
    }

    void TakeChildInfo(std::uint32_t info) {
        // Called after PushBlock, whose LoadEntry would otherwise have set these values from the
        // block. The start's own bits override them: bit 17 part-of-block, bit 16 case and bits
        // 0-7 delimiter pair.
        partOfBlock = (info >> 17) & 1;
        caseSensitive = (info >> 16) & 1;
        delimIndex = static_cast<int>(info & 0xFF);
    }

    bool CheckBlockEnd() {
        // The root block (index 0) never ends.
        if (skipEnd || blockIndex == 0) return false;
        if (delimIndex < 0 || static_cast<size_t>(delimIndex) >= cb->blockRights.size())
            return false;
        const std::string& r = cb->blockRights[static_cast<size_t>(delimIndex)];
        if (r.empty()) return false;
        // The right delimiter must end exactly at pos. For "end" at pos 10, bytes 7-9 are
        // compared, and an identifier character at byte 6 (as in "blend") prevents the end.
        if (partOfBlock) {
            const size_t n = r.size();
            if (pos >= n && Equal(line + pos - n, r, block->CaseSensitive) &&
                (!block->FirstIdentChars.Has(static_cast<unsigned char>(r[0])) || pos == n ||
                 !block->OtherIdentChars.Has(line[pos - n - 1]))) {
                PopBlock();
                return true;
            }
            return false;
        }
        // Otherwise the delimiter must start at pos. Its case comparison uses block 0's
        // CaseSensitive flag, while the identifier rule uses the current block.
        if (StartsWithAt(pos, r, BlockAt(0).CaseSensitive) &&
            IdentRuleAfter(r, pos + r.size(), *block)) {
            PopBlock();
            return true;
        }
        return false;
    }

    void HandleBlockBoundaries() {
        // Bounded: a scheme whose blocks keep ending and starting at one spot
        // must not hang the editor.
        for (int guard = 0; guard < 4 * kMaxBlockStacks; ++guard) {
            if (pos < len) kind = kTokenText;
            const TSyntaxBlock& b = *block;
            const CompiledBlock& c = *cb;

            bool started = false, again = false;
            // An end found here is kept in skipEnd, which makes the later CheckBlockEnd calls of
            // this pass return false.
            const bool ended = skipEnd ? false : CheckBlockEnd();
            skipEnd = ended;

            // Look-back starts are texts ending at pos, i.e. the text just scanned. The
            // childLastChars test on the byte before pos skips the list at most positions.
            if (!c.lookBackStarts.empty() && pos > 0 && c.childLastChars.Has(line[pos - 1])) {
                // lookBackPushes holds only the pushes made at this position; moving to a new
                // position clears it.
                if (lookBackPos != pos) {
                    lookBackPos = pos;
                    lookBackPushes.clear();
                }
                for (const auto& start : c.lookBackStarts) {
                    const std::string& d = start.text;
                    const size_t n = d.size();
                    if (pos < n || !Equal(line + pos - n, d, b.CaseSensitive)) continue;
                    // Like IdentRuleAfter, but applied to the byte before the start text.
                    if (b.FirstIdentChars.Has(static_cast<unsigned char>(d[0])) && pos > n &&
                        b.OtherIdentChars.Has(line[pos - n - 1]))
                        continue;
                    // Bits 0-15 are block and pair, so one block through one pair is pushed at
                    // most once per position, which stops an end-then-restart cycle.
                    const std::uint32_t key = start.info & 0xFFFF;
                    if (std::find(lookBackPushes.begin(), lookBackPushes.end(), key) !=
                        lookBackPushes.end())
                        continue;  // the same block again at the same spot
                    // A failed push stops the look-back search without trying the remaining
                    // starts.
                    if (!PushBlock(start.info)) break;
                    lookBackPushes.push_back(key);
                    TakeChildInfo(start.info);
                    started = true;
                    // again asks for another pass while the new block is still open here, so
                    // further starts or ends at this spot get handled. If the block ended at once,
                    // the loop stops.
                    again = !CheckBlockEnd();
                    break;
                }
            }

            // Forward starts begin at pos and are not consumed, so the child block's scanners read
            // the start text next. Matching uses the tokenizer's caseSensitive, which a look-back
            // push just above may have changed.
            if (!c.forwardStarts.empty() && pos < len && c.childFirstChars.Has(line[pos])) {
                for (const auto& start : c.forwardStarts) {
                    const std::string& d = start.text;
                    if (!StartsWithAt(pos, d, caseSensitive) ||
                        !IdentRuleAfter(d, pos + d.size(), b))
                        continue;
                    // Only the first matching forward start is pushed, and started then makes the
                    // decision below false, ending the loop.
                    if (!PushBlock(start.info)) break;
                    TakeChildInfo(start.info);
                    started = true;
                    break;
                }
            }

            // Loops again when a look-back push asked for it, or when nothing started and another
            // block ends here; otherwise the boundaries at pos are settled.
            const bool decision = again ? true : (started ? false : CheckBlockEnd());
            skipEnd = decision;
            if (!decision) return;
        }
    }

    // ---- scanners ------------------------------------------------------------------

    bool IsDigit(size_t at) const { return at < len && line[at] >= '0' && line[at] <= '9'; }
    bool IsHexDigit(size_t at) const {
        if (at >= len) return false;
        unsigned char c = line[at];
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    }

    bool ScanDigits() {
        if (!IsDigit(pos)) return false;
        while (IsDigit(pos)) ++pos;
        kind = kTokenInteger;
        return true;
    }

    bool ScanNumber() {
        // Reads digits, then an optional '.' with any digits (so "7." is a float), then an
        // exponent only when a digit follows e/E and its optional sign. "3.5e-2" is one float,
        // while "12e" scans as integer 12 and leaves the 'e'.
        if (!ScanDigits()) return false;
        if (pos < len && line[pos] == '.') {
            ++pos;
            kind = kTokenFloat;
            while (IsDigit(pos)) ++pos;
        }
        if (pos < len && (line[pos] == 'e' || line[pos] == 'E')) {
            size_t p = pos + 1;
            if (p < len && (line[p] == '+' || line[p] == '-')) ++p;
            if (IsDigit(p)) {
                pos = p;
                while (IsDigit(pos)) ++pos;
                kind = kTokenFloat;
            }
        }
        return true;
    }

    bool ScanHexDigits() {
        // Accepts hex letters in both cases, whatever the block's case flag.
        if (!IsHexDigit(pos)) return false;
        while (IsHexDigit(pos)) ++pos;
        kind = kTokenHex;
        return true;
    }

    bool ScanIdentifier() {
        if (pos >= len || !block->FirstIdentChars.Has(line[pos])) return false;
        ++pos;
        while (pos < len && block->OtherIdentChars.Has(line[pos])) ++pos;
        return true;
    }

    bool ScanComment() {
        const TSyntaxBlock& b = *block;
        int i;
        // Order gives priority: multi-line openers first, then full-line comments (only while
        // canFullLine), then single-line ones. A multi-line opener consumes only itself, and
        // ScanInComment handles the rest through the new state.
        if (b.UseMultiLineComments && (i = FirstMatch(cb->multiLineComments)) >= 0) {
            kind = kTokenMultiLineComment;
            state = kStateMultiLineComment;
            item = i;
            pos += cb->multiLineComments.items[static_cast<size_t>(i)].left.size();
            return true;
        }
        if (b.UseFullLineComments && canFullLine && (i = FirstMatch(cb->fullLineComments)) >= 0) {
            kind = kTokenFullLineComment;
            item = i;
            // Full-line and single-line comments take the rest of the line and never carry to the
            // next line.
            pos = len;
            return true;
        }
        if (b.UseSingleLineComments && (i = FirstMatch(cb->singleLineComments)) >= 0) {
            kind = kTokenSingleLineComment;
            state = kStateNormal;
            item = i;
            pos = len;
            return true;
        }
        return false;
    }

    bool ScanString() {
        const TSyntaxBlock& b = *block;
        if (b.UseMultiLineStrings) {
            // Multi-line string openers are tried before single-line ones, so an opener that is in
            // both lists starts a multi-line string.
            if (int i = FirstMatch(cb->multiLineStrings); i >= 0) {
                kind = kTokenMultiLineString;
                state = kStateMultiLineString;
                item = i;
                pos += cb->multiLineStrings.items[static_cast<size_t>(i)].left.size();
                return true;
            }
        }
        if (b.UseSingleLineStrings && pos < len && cb->singleLineStrings.MayStartWith(line[pos])) {
            const auto& items = cb->singleLineStrings.items;
            for (size_t i = 0; i < items.size(); ++i) {
                const std::string& d = items[i].left;
                if (!StartsWithAt(pos, d, b.CaseSensitive)) continue;
                // Wider rule: 'L"' may follow straight on from a word.
                if (!IdentRuleAfter(d, pos + d.size(), b) &&
                    b.OtherIdentChars.Has(static_cast<unsigned char>(d.back())))
                    continue;
                kind = kTokenSingleLineString;
                item = static_cast<int>(i);
                pos += d.size();
                // An opener that ends the line leaves the state normal, so it does not carry a
                // string into the next line.
                if (pos < len) state = kStateSingleLineString;
                return true;
            }
        }
        return false;
    }

    bool ScanLineDirective() {
        const std::string& p = cb->directivePrefix;
        // Only called in the normal state, so with nothing after the prefix the state stays
        // normal.
        if (!StartsWithAt(pos, p, block->CaseSensitive)) return false;
        pos += p.size();
        directiveFound = true;
        kind = kTokenDirective;
        // directiveFound outlives the directive state, so that after a comment inside the
        // directive ScanInComment can return to it.
        if (pos < len) state = kStateLineDirective;
        return true;
    }

    void TakeNumSuffixes() {
        // Suffixes are taken one after another only with UseMultipleNumSuffixes: with suffixes "U"
        // and "L", "10UL" takes both; otherwise only the first is taken.
        for (;;) {
            const int i = FirstPrefix(cb->numSuffixes);
            if (i < 0) return;
            pos += cb->numSuffixes.items[static_cast<size_t>(i)].left.size();
            if (!block->UseMultipleNumSuffixes) return;
        }
    }

    // A number prefix and what follows it.
    bool ScanPrefixedNumber() {
        const int i = FirstPrefix(cb->numPrefixes);
        if (i < 0) return false;
        pos += cb->numPrefixes.items[static_cast<size_t>(i)].left.size();
        // After the prefix, a decimal number is tried first, then hex digits. An integer may
        // continue with hex digits, so after prefix "0x" the text "1F" is one hex token:
        // ScanNumber reads "1" and ScanHexDigits reads "F". A prefix with nothing after it is
        // still consumed, as a symbol.
        bool found = ScanNumber();
        if (!found)
            found = ScanHexDigits();
        else if (kind == kTokenInteger)
            ScanHexDigits();
        if (found) {
            state = kStateNormal;
            item = i;
        } else {
            kind = kTokenSymbol;
        }
        return true;
    }

    bool ScanDecoratedNumber() {
        const TSyntaxBlock& b = *block;
        const size_t start = pos;
        // A pair needs the left text, hex digits and the right text in one piece; for example, a
        // pair "&H"/"&" covers "&HFF&". A partial match rewinds pos for the next pair, and on
        // success item holds the pair's collection index.
        if (b.UsePrefixedSuffixedNumbers && !b.UsePSNumComposition) {
            for (const auto& pair : cb->numPairs.items) {
                const std::string& left = pair.left;
                const std::string& right = pair.right;
                if (StartsWithAt(pos, left, b.CaseSensitive)) {
                    pos += left.size();
                    if (ScanHexDigits() && StartsWithAt(pos, right, b.CaseSensitive)) {
                        state = kStateNormal;
                        item = pair.index;
                        pos += right.size();
                        return true;
                    }
                }
                pos = start;
            }
        }
        // With composition, a prefix, a number and a chain of suffixes combine into one token;
        // without it, only the plain prefixed form applies.
        if (b.UsePrefixedSuffixedNumbers && b.UsePSNumComposition) {
            if (ScanPrefixedNumber()) {
                TakeNumSuffixes();
                return true;
            }
        } else if (b.UsePrefixedNumbers) {
            if (ScanPrefixedNumber()) return true;
        }
        // A suffixed number must carry a suffix; otherwise pos is rewound below and NextToken
        // scans the digits again with plain ScanNumber.
        if (b.UseSuffixedNumbers && IsDigit(pos)) {
            ScanNumber();
            if (FirstPrefix(cb->numSuffixes) >= 0) {
                TakeNumSuffixes();
                return true;
            }
        }
        pos = start;
        return false;
    }

    bool IsKeyword() {
        // The word runs from tokenStart, so it includes any identifier prefix or suffix already
        // taken.
        const size_t n = pos - tokenStart;
        std::string& w = parser.keywordScratch_;  // reused: no allocation per word
        w.clear();
        w += ',';
        w.append(reinterpret_cast<const char*>(line + tokenStart), n);
        w += ',';
        // Case-insensitive blocks look the word up lowercased, under its lowercased first byte.
        if (!block->CaseSensitive)
            for (auto& ch : w) ch = platform::AnsiLower(ch);
        const auto first = static_cast<unsigned char>(w[1]);
        for (size_t t = 0; t < cb->keywords.size(); ++t) {
            const std::string& s = cb->keywords[t].byFirst[first];
            // Commas on both sides make this a whole-word test, so ",for," is not found in
            // ",format,". The size check skips short lists cheaply. The first table holding the
            // word wins, and its index picks the font.
            if (s.size() >= w.size() && s.find(w) != std::string::npos) {
                kind = kTokenKeyword;
                state = kStateNormal;
                item = static_cast<int>(t);
                return true;
            }
        }
        return false;
    }

    bool ScanIdentifierOrKeyword() {
        const TSyntaxBlock& b = *block;
        const size_t start = pos;
        bool ok = false;
        // Pair, prefix and plain forms are tried in that order, and each failing pair rewinds pos
        // to the token start.
        if (b.UsePrefixedSuffixedIdentifiers) {
            for (const auto& pair : cb->identPairs.items) {
                const std::string& left = pair.left;
                const std::string& right = pair.right;
                if (StartsWithAt(pos, left, b.CaseSensitive)) {
                    pos += left.size();
                    if (ScanIdentifier() && StartsWithAt(pos, right, b.CaseSensitive)) {
                        item = pair.index;
                        pos += right.size();
                        ok = true;
                        break;
                    }
                }
                pos = start;
            }
        }
        if (!ok && b.UsePrefixedIdentifiers) {
            const auto& items = cb->identPrefixes.items;
            for (size_t i = 0; i < items.size(); ++i) {
                if (!StartsWithAt(pos, items[i].left, b.CaseSensitive)) continue;
                pos += items[i].left.size();
                if (ScanIdentifier()) {
                    item = static_cast<int>(i);
                    ok = true;
                    break;
                }
                kind = kTokenSymbol;
            }
        }
        if (!ok && ScanIdentifier()) {
            ok = true;
            // A plain identifier takes at most one suffix: the first listed that starts here.
            if (b.UseSuffixedIdentifiers) {
                if (int i = FirstPrefix(cb->identSuffixes); i >= 0) {
                    item = i;
                    pos += cb->identSuffixes.items[static_cast<size_t>(i)].left.size();
                }
            }
        }
        if (!ok) {
            pos = start;
            return false;
        }
        // Keywords are looked up only after a form matched, so a decorated word is compared
        // together with its decorations.
        if (!(b.UseKeywords && IsKeyword())) {
            kind = kTokenIdentifier;
            state = kStateNormal;
        }
        return true;
    }

    // Where the closing delimiter `r` of a comment or string lies from `pos`,
    // or npos when there is none that may end it.
    size_t FindClosing(const std::string& r) const {
        // The search compares bytes exactly, whatever the block's case flag. For a word-like
        // delimiter only the first occurrence is tested, and if an identifier character touches it
        // on either side, no closing is found on this line.
        if (r.empty() || pos >= len) return std::string::npos;
        const std::string_view rest(reinterpret_cast<const char*>(line) + pos, len - pos);
        const size_t found = rest.find(r);
        if (found == std::string_view::npos) return found;
        const size_t at = pos + found;
        if (block->FirstIdentChars.Has(static_cast<unsigned char>(r[0]))) {
            const size_t after = at + r.size();
            if ((after < len && block->OtherIdentChars.Has(line[after])) ||
                (at > 0 && block->OtherIdentChars.Has(line[at - 1])))
                return std::string::npos;
        }
        return at;
    }

    void ScanInComment() {
        kind = kTokenMultiLineComment;
        const auto& items = cb->multiLineComments.items;
        if (item < 0 || static_cast<size_t>(item) >= items.size()) {
            pos = len;  // a state word from another scheme
            return;
        }
        const std::string& r = items[static_cast<size_t>(item)].right;
        const size_t at = FindClosing(r);
        // With no closer, the rest of the line is comment and the multi-line comment state goes on
        // to the next line.
        if (at == std::string::npos) {
            pos = len;
            return;
        }
        pos = at + r.size();
        state = (directiveFound && pos < len) ? kStateLineDirective : kStateNormal;
    }

    void ScanInString() {
        const bool single = state == kStateSingleLineString;
        kind = single ? kTokenSingleLineString : kTokenMultiLineString;
        const auto& items = single ? cb->singleLineStrings.items : cb->multiLineStrings.items;
        if (item < 0 || static_cast<size_t>(item) >= items.size()) {
            pos = len;
            state = kStateNormal;
            return;
        }
        const TSyntaxBlock& b = *block;
        const std::string& r = items[static_cast<size_t>(item)].right;
        const size_t scanStart = pos;
        const size_t at = FindClosing(r);
        const auto meta = static_cast<unsigned char>(b.MetaSymbol);
        if (at == std::string::npos) {
            pos = len;
            // line[len - 1] exists because ParseLine returns early on empty lines. A single-line
            // string ends with the line unless the line ends in the meta symbol with wrapping on.
            if (single && !(b.UseMetaSymbol && b.UseMetaToWrapLines && line[len - 1] == meta))
                needCloseString = true;
            return;
        }
        // Counts the meta bytes just before the closer, but none before scanStart. An even count
        // means they escape each other, and the string ends. An odd count means the closer is
        // escaped, and scanning resumes after it in the same state. For "a\"b" with meta '\\', the
        // quote at index 3 is skipped and the one at index 5 ends the string.
        if (b.UseMetaSymbol && at > scanStart && line[at - 1] == meta) {
            size_t count = 0;
            for (size_t i = at; i > scanStart && line[i - 1] == meta; --i) ++count;
            if (count % 2 == 0) {
                pos = at + r.size();
                state = kStateNormal;
            } else if (at + 1 < len) {
                pos = at + 1;  // an escaped delimiter: go on scanning after it
            } else {
                pos = at + 1;
                state = kStateNormal;
            }
            return;
        }
        pos = at + r.size();
        state = kStateNormal;
    }

    void ScanInDirective() {
        const TSyntaxBlock& b = *block;
        // A comment inside a directive gets its own attribute; otherwise the directive advances
        // one byte per call.
        if (b.UseComments && ScanComment()) return;
        kind = kTokenDirective;
        const unsigned char c = line[pos++];
        // At the last byte the directive ends, unless that byte is the meta symbol with wrapping
        // on, which carries the directive into the next line.
        if (pos == len && !(b.UseMetaSymbol && b.UseMetaToWrapLines &&
                            c == static_cast<unsigned char>(b.MetaSymbol)))
            state = kStateNormal;
    }

    void NextToken() {
        switch (state) {
            case kStateMultiLineComment:
                return ScanInComment();
            case kStateSingleLineString:
            case kStateMultiLineString:
                return ScanInString();
            case kStateLineDirective:
                return ScanInDirective();
            default:
                break;
        }
        const TSyntaxBlock& b = *block;
        const unsigned char c = line[pos];
        // Space and all control bytes up to 32 form one text run.
        if (c <= 32) {
            // NUL counts as blank here: it must not end the line early.
            while (pos < len && line[pos] <= 32) ++pos;
            kind = kTokenText;
            return;
        }
        // Runs of the scheme's symbol characters are taken before comments and strings are tried,
        // so an opener starting with such a character is read as symbols.
        const CharSet& symbols = scheme.symbolChars_;
        if (symbols.Has(c)) {
            while (pos < len && symbols.Has(line[pos])) ++pos;
            kind = kTokenSymbol;
            return;
        }
        if (b.UseComments && ScanComment()) return;
        if (b.UseStrings && ScanString()) return;
        // Without UseNumbers, digits are still grouped as integers, but AttributeForToken gives
        // them FIText.
        if (b.UseNumbers) {
            if (ScanDecoratedNumber() || ScanNumber()) return;
        } else if (ScanDigits()) {
            kind = kTokenInteger;
            return;
        }
        if (b.UseLineDirectives && canDirective && ScanLineDirective()) return;
        if (ScanIdentifierOrKeyword()) return;
        // Anything else is one byte; kind stays text unless the byte is a base symbol character.
        ++pos;
        if (BaseSymbolChars().Has(c)) kind = kTokenSymbol;
    }

    int ListFont(const DelimList& list) const {
        // An item outside the list, for example from a state word of another scheme, falls back to
        // FIText.
        if (item < 0 || static_cast<size_t>(item) >= list.items.size()) return block->FIText;
        return list.items[static_cast<size_t>(item)].fontId;
    }

    std::uint8_t AttributeForToken() const {
        const TSyntaxBlock& b = *block;
        int n;
        switch (kind) {
            case kTokenSingleLineComment:
                n = ListFont(cb->singleLineComments);
                break;
            case kTokenMultiLineComment:
                n = ListFont(cb->multiLineComments);
                break;
            case kTokenDirective:
                n = b.UseLineDirectives ? b.FIDirective : b.FIText;
                break;
            case kTokenFullLineComment:
                n = ListFont(cb->fullLineComments);
                break;
            case kTokenSingleLineString:
                n = ListFont(cb->singleLineStrings);
                break;
            case kTokenMultiLineString:
                n = ListFont(cb->multiLineStrings);
                break;
            case kTokenInteger:
                n = b.UseNumbers ? b.FIIntNum : b.FIText;
                break;
            case kTokenFloat:
                n = b.UseNumbers ? b.FIFloatNum : b.FIText;
                break;
            case kTokenHex:
                n = b.UseNumbers ? b.FIHexNum : b.FIText;
                break;
            case kTokenIdentifier:
                n = b.UseIdentifiers ? b.FIIdentifier : b.FIText;
                break;
            case kTokenKeyword:
                n = (item >= 0 && static_cast<size_t>(item) < cb->keywords.size())
                        ? cb->keywords[static_cast<size_t>(item)].fontId
                        : b.FIText;
                break;
            case kTokenSymbol:
                n = b.UseSymbols ? b.FISymbol : b.FIText;
                break;
            default:
                n = b.FIText;
                break;
        }
        // A font index of -1 truncates to 255, which is replaced by FIText, so an item with no
        // font shows as plain text.
        auto byte = static_cast<std::uint8_t>(n);
        if (byte == 255) byte = static_cast<std::uint8_t>(b.FIText);
        return byte;
    }

    // Packed by LineState::Encode, which keeps only 6 bits of delimIndex and 8 bits each of state
    // and item.
    std::uint32_t StateWord() const {
        return LineState{stack, partOfBlock, caseSensitive, delimIndex, state, item}.Encode();
    }

    std::uint32_t Run(std::uint32_t stateIn, std::uint8_t* attrs) {
        // The top byte names the stack entry; an unknown entry falls back to entry 0, the root.
        std::uint32_t entry = stateIn >> 24;
        if (entry >= scheme.blockStacks_.size()) entry = 0;
        stack = static_cast<int>(entry);
        const TBlockInfo& e = scheme.blockStacks_[entry];
        SelectBlock(e.BlockIndex);
        delimIndex = e.DelimiterIndex;
        // The other fields come straight from the state word: bit 23 part-of-block, bit 22 case,
        // bits 16-21 delimiter pair (replacing the entry's), bits 8-15 state and bits 0-7 item.
        partOfBlock = (stateIn >> 23) & 1;
        caseSensitive = (stateIn >> 22) & 1;
        delimIndex = static_cast<int>((stateIn >> 16) & 63);
        state = static_cast<int>((stateIn >> 8) & 0xFF);
        item = static_cast<int>(stateIn & 0xFF);
        if (state > kStateLineDirective) state = kStateNormal;  // not one of ours

        std::string collected;
        for (;;) {
            if (pos < len) kind = kTokenText;
            // Boundaries are checked only between tokens in the normal state, so inside a comment,
            // string or directive no child block starts and no block ends.
            if (state == kStateNormal) HandleBlockBoundaries();
            if (needCloseString) {
                needCloseString = false;
                state = kStateNormal;
            }
            // needCloseString has already been applied above, so an unfinished single-line string
            // is closed before the state word is built.
            if (pos >= len) return StateWord();
            const int stateBefore = state;
            NextToken();
            // Once a token kind beyond directive (for canDirective) or beyond whitespace (for
            // canFullLine) appears, the flag stays false for the rest of the line.
            canDirective = canDirective && kind <= kTokenDirective;
            canFullLine = canFullLine && kind == kTokenText;
            // attrs must hold at least len bytes; each byte of the token gets the same attribute.
            std::memset(attrs + tokenStart, AttributeForToken(), pos - tokenStart);
            if (parser.OnGetToken) {
                std::string text(reinterpret_cast<const char*>(line + tokenStart),
                                 pos - tokenStart);
                // A token scanned from a non-normal state continues the previous one, and the
                // callback waits until the state is normal again. An escaped string scanned in
                // several pieces is reported once, whole; a comment running past the line end is
                // not reported on this line.
                if (stateBefore != kStateNormal)
                    collected += text;
                else
                    collected = std::move(text);
                if (state == kStateNormal) parser.OnGetToken(kind, collected);
            }
            tokenStart = pos;
        }
    }
};

// ---- the component ------------------------------------------------------------------

TSyntaxParser::TSyntaxParser(TMemoEnvOptions& options) : options_(options) {
    defaultAttr_.Font.Name = "Courier New";
    defaultAttr_.Font.Size = 10;
    defaultAttr_.BackColor = platform::clWindow;
    // The scheme keeps a back pointer to this parser, which the destructor clears again.
    scheme_.owner_ = this;
    // Registered with the options, so the options object must outlive the parser; the destructor
    // unregisters it.
    options_.AddListener(this);
    // Compiles the scheme's lookup tables at once, since the tokenizer reads nothing else.
    Reset();
}

TSyntaxParser::~TSyntaxParser() {
    options_.RemoveListener(this);
    scheme_.owner_ = nullptr;
}

void TSyntaxParser::SetSyntaxScheme(const TSyntaxScheme& scheme) {
    // Without this guard, assigning the parser's own scheme would clear it before copying.
    if (&scheme == &scheme_) return;
    scheme_.Clear();
    scheme_.Assign(scheme);
    // Recompiles the tables for the new scheme; attributes are not resolved here.
    Reset();
}

void TSyntaxParser::SetDefaultAttr(const TAttrItem& attr) {
    defaultAttr_.Font = attr.Font;
    defaultAttr_.BackColor = attr.BackColor;
    UpdateAttributes();
}

void TSyntaxParser::SetDefaultFont(const platform::FontDesc& font) {
    defaultAttr_.Font = font;
    UpdateAttributes();
}

void TSyntaxParser::SetDefaultBackColor(platform::TColor color) {
    // An unchanged colour causes no resolve and no client notification.
    if (defaultAttr_.BackColor == color) return;
    defaultAttr_.BackColor = color;
    UpdateAttributes();
}

void TSyntaxParser::SetUseGlobalOptions(bool value) {
    if (scheme_.useGlobalOptions_ == value) return;
    scheme_.useGlobalOptions_ = value;
    UpdateAttributes();
}

void TSyntaxParser::Reset() {
    scheme_.PrepareScheme();
}

void TSyntaxParser::EndUpdate() {
    // The counter never goes below zero. Each call tries to resolve, but the resolve happens only
    // once the count is back at zero.
    if (updateCount_ > 0) --updateCount_;
    UpdateAttributes();
}

void TSyntaxParser::UpdateAttributes() {
    // During an update, changes only accumulate; the EndUpdate that brings the count to zero
    // resolves once.
    if (updateCount_ != 0) return;
    scheme_.ResolveAttributes();
    // Clients are walked from a copy, so one may detach inside ParserChanged.
    auto clients = clients_;
    for (auto* c : clients) c->ParserChanged();
}

void TSyntaxParser::AttachClient(IParserClient* client) {
    // A client attached twice is kept once.
    if (std::find(clients_.begin(), clients_.end(), client) == clients_.end())
        clients_.push_back(client);
}

void TSyntaxParser::DetachClient(IParserClient* client) {
    clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

void TSyntaxParser::GlobalOptionsChanged() {
    // A parser using its own styles ignores changes to the global options.
    if (UseGlobalOptions()) UpdateAttributes();
}

std::uint32_t TSyntaxParser::ParseLine(std::string_view line, std::uint32_t stateIn,
                                       std::string& attrs) {
    // attrs grows with zero bytes to the line length but never shrinks, so bytes past the line
    // keep their old values.
    if (attrs.size() < line.size()) attrs.resize(line.size(), '\0');
    return ParseLine(line, stateIn, reinterpret_cast<std::uint8_t*>(attrs.data()));
}

std::uint32_t TSyntaxParser::ParseLine(std::string_view line, std::uint32_t stateIn,
                                       std::uint8_t* attrs) {
    // An empty line returns its incoming state unchanged, so open comments, strings and blocks
    // carry across it, and no token is reported.
    if (line.empty()) return stateIn;
    Tokenizer t(*this, line);
    return t.Run(stateIn, attrs);
}

void LoadSchemeFile(TSyntaxParser& parser, const std::string& path) {
    // The load runs inside an update, so SetUseGlobalOptions does not resolve on its own; the
    // final EndUpdate resolves and notifies clients.
    parser.BeginUpdate();
    try {
        parser.SyntaxScheme().LoadFromFile(path);
    } catch (...) {
        // A failed load still ends the update before the exception propagates, keeping the update
        // counter balanced.
        parser.EndUpdate();
        throw;
    }
    parser.SetUseGlobalOptions(true);
    parser.Reset();
    parser.EndUpdate();
}

LineState LineState::Decode(std::uint32_t s) {
    LineState l;
    // Layout: bits 24-31 stack entry, bit 23 part-of-block, bit 22 case-sensitive, bits 16-21
    // delimiter pair, bits 8-15 state, bits 0-7 item.
    l.Stack = static_cast<int>(s >> 24);
    l.PartOfBlock = (s >> 23) & 1;
    l.CaseSensitive = (s >> 22) & 1;
    l.DelimiterIndex = static_cast<int>((s >> 16) & 63);
    l.StateIndex = static_cast<int>((s >> 8) & 0xFF);
    l.ItemIndex = static_cast<int>(s & 0xFF);
    return l;
}

std::uint32_t LineState::Encode() const {
    // Stack 3, PartOfBlock true, CaseSensitive false, DelimiterIndex 2, StateIndex 1 and ItemIndex
    // 4 give 0x03820104. A DelimiterIndex of 64 would wrap to 0, and Stack is not masked, so only
    // values 0-255 survive a round trip.
    return (static_cast<std::uint32_t>(Stack) << 24) | (PartOfBlock ? 1u << 23 : 0u) |
           (CaseSensitive ? 1u << 22 : 0u) |
           ((static_cast<std::uint32_t>(DelimiterIndex) & 63u) << 16) |
           ((static_cast<std::uint32_t>(StateIndex) & 0xFFu) << 8) |
           (static_cast<std::uint32_t>(ItemIndex) & 0xFFu);
}

}  // namespace lumetra::syntax
