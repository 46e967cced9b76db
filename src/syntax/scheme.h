#pragma once
// Syntax schemes: a tree of nested blocks, each with its own delimiters,
// keyword sets and attribute numbers, and the scheme's attribute table.
//
// The classes are plain property bags whose public fields carry the names of
// the scheme file. A TSyntaxScheme owns its blocks and attributes, and the
// runtime tables (block stacks, symbol characters, compiled per-block lookup
// lists, resolved attributes) that PrepareScheme and ResolveAttributes build.
// A scheme may belong to one TSyntaxParser (its owner); it is then prepared
// through the parser's Reset.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/color.h"
#include "platform/error.h"
#include "platform/font_desc.h"
#include "syntax/charset.h"

namespace lumetra::syntax {

class TSyntaxParser;
namespace detail {
struct CompiledBlock;
}

// ---- token items ----------------------------------------------------------

struct TToken {
    int FontID = -1;
    bool UseToken = true;
};

struct TLineToken : TToken {
    std::string LeftDelimiter;
};

struct TBlockToken : TLineToken {
    std::string RightDelimiter;
};

struct TKeywordSet : TToken {
    std::string Name;
    std::string Keywords;  // comma text
};

struct TDelimiters {
    std::string LeftDelimiter;
    std::string RightDelimiter;
    bool DelimitersArePartOfBlock = false;
    bool UseToken = true;
};

using TLineTokenList = std::vector<TLineToken>;
using TBlockTokenList = std::vector<TBlockToken>;
using TKeywordSetList = std::vector<TKeywordSet>;
using TDelimitersList = std::vector<TDelimiters>;

// ---- attributes -------------------------------------------------------------

struct TAttrItem {
    int FontID = -1;
    std::string GlobalAttrID;
    int BlockID = 0;
    platform::FontDesc Font;
    platform::TColor BackColor = platform::clWindow;
    bool UseDefFont = true;
    bool UseDefBack = true;

    // Resolved by ResolveAttributes; not stored, not copied by Assign.
    platform::FontDesc UsedFont;
    platform::TColor UsedBack = platform::clWindow;

    void Assign(const TAttrItem& source);  // the stored properties only
};

// The scheme's FontTable. Add() gives the new item the smallest free number
// (never 0 on the first item, never 12: see NextFreeFontID).
class TFontList {
  public:
    TAttrItem& Add();
    void Clear() { items_.clear(); }
    int Count() const { return static_cast<int>(items_.size()); }
    bool Empty() const { return items_.empty(); }
    TAttrItem& operator[](int i) { return items_[static_cast<size_t>(i)]; }
    const TAttrItem& operator[](int i) const { return items_[static_cast<size_t>(i)]; }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

  private:
    std::vector<TAttrItem> items_;
};

// ---- blocks -----------------------------------------------------------------

struct TSyntaxBlock {
    std::string Name;
    int ID = -1;
    int ParentID = -1;
    bool CaseSensitive = false;
    bool UseMetaSymbol = false;
    bool UseMetaToWrapLines = true;
    char MetaSymbol = '\0';
    int FIText = -1;
    int FIIntNum = -1;
    int FIFloatNum = -1;
    int FIHexNum = -1;
    int FIDirective = -1;
    int FISymbol = -1;
    int FIIdentifier = -1;
    bool UseSymbols = false;
    bool UseLineDirectives = false;
    bool UseComments = false;
    bool UseSingleLineComments = false;
    bool UseMultiLineComments = false;
    bool UseFullLineComments = false;
    bool UseStrings = false;
    bool UseSingleLineStrings = false;
    bool UseMultiLineStrings = false;
    bool UseNumbers = false;
    bool UsePrefixedNumbers = false;
    bool UseSuffixedNumbers = false;
    bool UseMultipleNumSuffixes = false;
    bool UsePrefixedSuffixedNumbers = false;
    bool UsePSNumComposition = false;
    bool UseIdentifiers = false;
    bool UsePrefixedIdentifiers = false;
    bool UseSuffixedIdentifiers = false;
    bool UsePrefixedSuffixedIdentifiers = false;
    bool UseKeywords = false;
    TDelimitersList BlockDelimiters;
    std::string LineDirectivePrefix;
    TLineTokenList SingleLineCommentDelimiters;
    TBlockTokenList MultiLineCommentDelimiters;
    TLineTokenList FullLineCommentDelimiters;
    TBlockTokenList SingleLineStringDelimiters;
    TBlockTokenList MultiLineStringDelimiters;
    TLineTokenList NumPrefixes;
    TLineTokenList NumSuffixes;
    TBlockTokenList NumPrefixesSuffixes;
    TLineTokenList IdentPrefixes;
    TLineTokenList IdentSuffixes;
    TBlockTokenList IdentPrefixesSuffixes;
    TKeywordSetList KeywordSets;
    CharSet FirstIdentChars = DefaultFirstIdentChars();
    CharSet OtherIdentChars = DefaultOtherIdentChars();
};

// One entry of BlockStacks: a nesting of blocks, innermost first. Entry 0 is
// always the root (block 0, delimiter -1). Equal nestings share one entry.
struct TBlockInfo {
    int BlockIndex = 0;
    int DelimiterIndex = -1;
    // The enclosing nesting, innermost first (empty for the root).
    std::vector<std::pair<int, int>> Next;
};

// What the state word and the byte-sized fields can represent.
inline constexpr int kMaxBlockStacks = 256;
inline constexpr int kMaxBlocks = 256;
inline constexpr int kMaxBlockDelimiters = 64;
inline constexpr int kMaxListItems = 256;
inline constexpr int kUrlFontID = 12;

// The scheme file could be opened but not read. what() is the user's message,
//   Can't read syntax scheme from file "<path>".
// and reason() what was wrong with the text.
class ESchemeReadError : public Error {
  public:
    ESchemeReadError(const std::string& path, std::string reason);
    const std::string& reason() const { return reason_; }

  private:
    std::string reason_;
};

// A notation error inside scheme text ("Invalid string constant on line 3").
class EParserError : public Error {
  public:
    using Error::Error;
};

// ---- the scheme -------------------------------------------------------------

class TSyntaxScheme {
  public:
    TSyntaxScheme();  // one block "Default" with ID 0, empty font table, version 1
    ~TSyntaxScheme();
    TSyntaxScheme(const TSyntaxScheme&) = delete;
    TSyntaxScheme& operator=(const TSyntaxScheme&) = delete;

    std::string Name;
    std::vector<TSyntaxBlock> SyntaxBlocks;
    TFontList FontTable;
    int SyntaxVersion = 1;

    // Built-in attributes that are not in the font table.
    TAttrItem SubstAttr;  // every attribute number without an entry
    TAttrItem UrlAttr;    // number 12 unless the table has its own 12

    // Replaces the content by the file's. A file that cannot be opened throws
    // EFOpenError; one that breaks the notation, or asks for more than the
    // parser can represent, throws ESchemeReadError. Either way the scheme
    // keeps its previous content.
    void LoadFromFile(const std::string& path);
    // The same for text in memory; `origin` names it in messages.
    void LoadFromText(const std::string& text, const std::string& origin);

    void Clear();                              // no blocks, no attributes, empty name, version 1
    void Assign(const TSyntaxScheme& source);  // copy, then Changed()
    void Changed();  // the owner's Reset, or PrepareScheme when there is none

    void UpgradeScheme();  // version 1 -> 3 (block IDs and parents)
    void PrepareScheme();  // lookup tables and BlockStacks, then resolve
    void ResolveAttributes();

    bool UseGlobalOptions() const { return useGlobalOptions_; }
    TSyntaxParser* Owner() const { return owner_; }

    // Resolved look of an attribute number (SubstAttr for unknown numbers).
    const TAttrItem& AttrFor(int fontId) const;
    const platform::FontDesc& GetFont(int fontId) const { return AttrFor(fontId).UsedFont; }
    platform::TColor GetBackColor(int fontId) const { return AttrFor(fontId).UsedBack; }

    // Runtime tables.
    const std::vector<TBlockInfo>& BlockStacks() const { return blockStacks_; }
    const CharSet& SymbolChars() const { return symbolChars_; }
    const detail::CompiledBlock& Compiled(int blockIndex) const;

  private:
    friend class TSyntaxParser;

    // Finds or appends the stack entry for `blockIndex`/`delimiter` on top of
    // entry `current`; -1 when the table is full.
    int PushStack(int current, int blockIndex, int delimiter);
    // The entry enclosing `current` (0 when there is none).
    int PopStack(int current) const;

    bool useGlobalOptions_ = false;
    TSyntaxParser* owner_ = nullptr;
    std::vector<TBlockInfo> blockStacks_;
    CharSet symbolChars_;
    std::vector<std::unique_ptr<detail::CompiledBlock>> compiled_;
    // Attribute number -> index into FontTable; kNoAttr or kUrlAttrIndex.
    static constexpr std::int16_t kNoAttr = -1, kUrlAttrIndex = -2;
    std::array<std::int16_t, 256> attrByFontID_{};
};

// The characters that can form a symbol run: #33..#47, #58..#64, #91..#94,
// #96, #123..#127.
const CharSet& BaseSymbolChars();

// The smallest number 1..255 other than 12 that no item of `table` uses
// (items holding 0 count as using 0), or -1.
int NextFreeFontID(const TFontList& table);
// The smallest number 0..255 that no block uses; 0 when all are used.
int NextFreeBlockID(const TSyntaxScheme& scheme);

// Reads scheme text into `scheme` (a freshly constructed one). Throws
// EParserError when the text breaks the notation; unknown properties and
// values of the wrong kind are skipped.
void ReadSchemeText(const std::string& text, TSyntaxScheme& scheme);

// An empty string when the parser can represent the scheme, else why not.
std::string CheckSchemeLimits(const TSyntaxScheme& scheme);

// Items of comma text: separated by commas or blanks; "..." quotes an item.
std::vector<std::string> SplitCommaText(const std::string& text);

}  // namespace lumetra::syntax
