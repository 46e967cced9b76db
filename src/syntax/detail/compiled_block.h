#pragma once
// The lookup tables PrepareScheme builds for one block; the tokenizer reads
// nothing else of the block on its hot paths.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "syntax/charset.h"

namespace lumetra::syntax::detail {

// A delimiter of a compiled list. `fontId` is its item's FontID, `index` its
// collection index.
struct Delim {
    std::string left;
    std::string right;
    int fontId = -1;
    int index = 0;
};

// A compiled list with a quick filter on first characters (both letter cases
// when the block ignores case).
struct DelimList {
    std::vector<Delim> items;
    CharSet firstChars;
    bool MayStartWith(unsigned char c) const { return firstChars.Has(c); }
};

struct ChildStart {
    std::string text;
    std::uint32_t info = 0;  // bit 17 part-of-block, 16 case-sensitive, 8-15 block, 0-7 pair
};

struct KeywordTable {
    std::array<std::string, 256> byFirst;  // ",kw1,kw2," per first character
    int fontId = -1;
    int index = 0;
};

struct CompiledBlock {
    DelimList singleLineComments;
    DelimList multiLineComments;
    DelimList fullLineComments;
    DelimList singleLineStrings;
    DelimList multiLineStrings;
    DelimList numPrefixes;
    DelimList numSuffixes;
    DelimList identPrefixes;
    DelimList identSuffixes;
    // Number and identifier prefix/suffix pairs: every item, UseToken or not,
    // at its collection index.
    DelimList numPairs;
    DelimList identPairs;
    // Right delimiter of each BlockDelimiters pair, and the directive prefix,
    // cut to the length compared.
    std::vector<std::string> blockRights;
    std::string directivePrefix;
    std::vector<KeywordTable> keywords;
    std::vector<ChildStart> forwardStarts;
    std::vector<ChildStart> lookBackStarts;
    CharSet childFirstChars;  // first characters of forward starts
    CharSet childLastChars;   // last characters of look-back starts
    bool caseSensitive = false;
};

}  // namespace lumetra::syntax::detail
