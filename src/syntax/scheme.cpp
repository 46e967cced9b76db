/*
 * Keeps the scheme's data and turns it into the structures the tokenizer reads. Loading parses
 * text into a temporary scheme and checks its limits. Only then is it copied in with Clear and
 * Assign, so a bad file leaves the current scheme as it was. Assign ends in Changed, which hands
 * over to the owner parser's Reset or, without an owner, runs PrepareScheme. PrepareScheme
 * upgrades old versions, compiles each block into a CompiledBlock, derives the symbol characters
 * and then resolves attributes, while the block stack table interns nested block chains so a line
 * state can refer to one by index.
 */
#include "syntax/scheme.h"

#include <algorithm>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "syntax/detail/compiled_block.h"
#include "syntax/parser.h"

namespace lumetra::syntax {

using detail::CompiledBlock;
using detail::DelimList;

// ---- items ------------------------------------------------------------------

void TAttrItem::Assign(const TAttrItem& source) {
    // Copies the defining fields only; UsedFont and UsedBack are not copied and are filled by
    // attribute resolution.
    FontID = source.FontID;
    GlobalAttrID = source.GlobalAttrID;
    BlockID = source.BlockID;
    BackColor = source.BackColor;
    Font = source.Font;
    UseDefFont = source.UseDefFont;
    UseDefBack = source.UseDefBack;
}

// Returns the lowest free ID, or -1 when all 256 are taken; e.g. with items 0 and 1 in the table
// the new item gets 2, or 3 if 2 is kUrlFontID.
TAttrItem& TFontList::Add() {
    // The new item joins the table holding 0, so the first one never gets 0.
    items_.emplace_back();
    items_.back().FontID = 0;
    items_.back().FontID = NextFreeFontID(*this);
    return items_.back();
}

// Reserves kUrlFontID and every in-range ID in the table, then scans 0..255 upward; IDs outside
// that range never block a number.
int NextFreeFontID(const TFontList& table) {
    CharSet used;
    used.Add(kUrlFontID);
    for (const auto& item : table)
        if (item.FontID >= 0 && item.FontID <= 255)
            used.Add(static_cast<unsigned char>(item.FontID));
    for (int n = 0; n < 256; ++n)
        if (!used.Has(static_cast<unsigned char>(n))) return n;
    return -1;
}

// The same scan over block IDs, but with all 256 in use it returns 0, an ID already taken.
int NextFreeBlockID(const TSyntaxScheme& scheme) {
    CharSet used;
    for (const auto& b : scheme.SyntaxBlocks)
        if (b.ID >= 0 && b.ID <= 255) used.Add(static_cast<unsigned char>(b.ID));
    for (int n = 0; n < 256; ++n)
        if (!used.Has(static_cast<unsigned char>(n))) return n;
    return 0;
}

// Built once on first use as a static local; PrepareScheme removes from it every character any
// block uses.
const CharSet& BaseSymbolChars() {
    static const CharSet set = [] {
        CharSet s;
        s.AddRange(33, 47);
        s.AddRange(58, 64);
        s.AddRange(91, 94);
        s.Add(96);
        s.AddRange(123, 127);
        return s;
    }();
    return set;
}

// Splits on commas and blanks (any byte up to space), where double-quoted items may hold both;
// e.g. the text a, "b,c" d gives a, b,c and d. Two commas in a row yield an empty item, which
// PrepareScheme skips.
std::vector<std::string> SplitCommaText(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0, n = text.size();
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (i < n && isBlank(text[i])) ++i;
    while (i < n) {
        std::string item;
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    // Inside quotes a doubled quote stands for one quote; a missing closing quote
                    // lets the item run to the end of the text.
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < n && text[i] != ',' && !isBlank(text[i])) item += text[i++];
        }
        out.push_back(std::move(item));
        while (i < n && isBlank(text[i])) ++i;
        if (i < n && text[i] == ',') {
            ++i;
            while (i < n && isBlank(text[i])) ++i;
        }
    }
    return out;
}

// The message names only the path; the reason is kept apart in reason_.
ESchemeReadError::ESchemeReadError(const std::string& path, std::string reason)
    : Error("Can't read syntax scheme from file \"" + path + "\"."), reason_(std::move(reason)) {}

// ---- the scheme ---------------------------------------------------------------

TSyntaxScheme::TSyntaxScheme() {
    // A new scheme has one root block Default with ID 0 and a single base block stack at index 0.
    // SubstAttr gets FontID -1, so no table lookup lands on it, while UrlAttr takes the reserved
    // kUrlFontID.
    TSyntaxBlock root;
    root.Name = "Default";
    root.ID = 0;
    SyntaxBlocks.push_back(std::move(root));

    SubstAttr.GlobalAttrID = "Whitespace";
    SubstAttr.BlockID = 0;
    SubstAttr.UseDefFont = false;
    SubstAttr.UseDefBack = false;
    SubstAttr.FontID = -1;

    UrlAttr.FontID = kUrlFontID;
    UrlAttr.GlobalAttrID = "Url";
    UrlAttr.BlockID = 0;
    UrlAttr.UseDefFont = false;
    UrlAttr.UseDefBack = false;

    blockStacks_.push_back(TBlockInfo{});
    attrByFontID_.fill(kNoAttr);
}

TSyntaxScheme::~TSyntaxScheme() = default;

// Unlike the constructor this leaves no blocks at all; block stacks drop back to the base entry
// because old stack indices no longer mean anything.
void TSyntaxScheme::Clear() {
    Name.clear();
    SyntaxVersion = 1;
    SyntaxBlocks.clear();
    FontTable.Clear();
    // Nothing may point into the old attributes any more.
    attrByFontID_.fill(kNoAttr);
    compiled_.clear();
    blockStacks_.assign(1, TBlockInfo{});
}

// Add picks a free FontID, but Assign then overwrites it with the source's, so IDs come across
// unchanged. Self-assignment copies nothing yet still ends in Changed.
void TSyntaxScheme::Assign(const TSyntaxScheme& source) {
    if (&source != this) {
        SyntaxVersion = source.SyntaxVersion;
        Name = source.Name;
        attrByFontID_.fill(kNoAttr);
        FontTable.Clear();
        for (const auto& item : source.FontTable) FontTable.Add().Assign(item);
        SyntaxBlocks = source.SyntaxBlocks;
    }
    Changed();
}

// With an owner parser its Reset takes over; a scheme without an owner prepares itself directly.
void TSyntaxScheme::Changed() {
    if (owner_)
        owner_->Reset();
    else
        PrepareScheme();
}

void TSyntaxScheme::LoadFromFile(const std::string& path) {
    // Opening lies outside the guarded part: its error reaches the caller as it is.
    std::string text = platform::ReadFileBytes(path);
    LoadFromText(text, path);
}

// Only EParserError becomes an ESchemeReadError naming origin; other exceptions pass through. This
// scheme is changed only after parsing and the limit check both succeed.
void TSyntaxScheme::LoadFromText(const std::string& text, const std::string& origin) {
    TSyntaxScheme temp;
    try {
        ReadSchemeText(text, temp);
    } catch (const EParserError& e) {
        throw ESchemeReadError(origin, e.what());
    }
    if (std::string why = CheckSchemeLimits(temp); !why.empty())
        throw ESchemeReadError(origin, why);
    Clear();
    Assign(temp);
}

// Returns the first broken limit as a message, or an empty string when all hold; the block count
// is checked first, then each block's delimiter pairs and lists in order.
std::string CheckSchemeLimits(const TSyntaxScheme& scheme) {
    if (scheme.SyntaxBlocks.size() > static_cast<size_t>(kMaxBlocks))
        return "The scheme has " + std::to_string(scheme.SyntaxBlocks.size()) +
               " blocks; at most " + std::to_string(kMaxBlocks) + " are supported.";
    for (const auto& b : scheme.SyntaxBlocks) {
        const std::string where = "Block \"" + b.Name + "\"";
        if (b.BlockDelimiters.size() > static_cast<size_t>(kMaxBlockDelimiters))
            return where + " has " + std::to_string(b.BlockDelimiters.size()) +
                   " block delimiters; at most " + std::to_string(kMaxBlockDelimiters) +
                   " are supported.";
        auto tooMany = [&](size_t n, const char* list) -> std::string {
            if (n <= static_cast<size_t>(kMaxListItems)) return {};
            return where + " has " + std::to_string(n) + " items in " + list + "; at most " +
                   std::to_string(kMaxListItems) + " are supported.";
        };
        for (const auto& [n, list] : std::initializer_list<std::pair<size_t, const char*>>{
                 {b.SingleLineCommentDelimiters.size(), "SingleLineCommentDelimiters"},
                 {b.MultiLineCommentDelimiters.size(), "MultiLineCommentDelimiters"},
                 {b.FullLineCommentDelimiters.size(), "FullLineCommentDelimiters"},
                 {b.SingleLineStringDelimiters.size(), "SingleLineStringDelimiters"},
                 {b.MultiLineStringDelimiters.size(), "MultiLineStringDelimiters"},
                 {b.NumPrefixes.size(), "NumPrefixes"},
                 {b.NumSuffixes.size(), "NumSuffixes"},
                 {b.NumPrefixesSuffixes.size(), "NumPrefixesSuffixes"},
                 {b.IdentPrefixes.size(), "IdentPrefixes"},
                 {b.IdentSuffixes.size(), "IdentSuffixes"},
                 {b.IdentPrefixesSuffixes.size(), "IdentPrefixesSuffixes"},
                 {b.KeywordSets.size(), "KeywordSets"}}) {
            if (auto msg = tooMany(n, list); !msg.empty()) return msg;
        }
    }
    return {};
}

// ---- version upgrade ------------------------------------------------------------

namespace {

// Visits every attribute number a block refers to, negative ones included; the caller filters them
// out.
template <class F>
void ForEachReferencedAttr(const TSyntaxBlock& b, F&& f) {
    for (int n : {b.FIText, b.FIIntNum, b.FIFloatNum, b.FIHexNum, b.FIDirective, b.FISymbol,
                  b.FIIdentifier})
        f(n);
    auto list = [&](const auto& items) {
        for (const auto& t : items) f(t.FontID);
    };
    list(b.SingleLineCommentDelimiters);
    list(b.MultiLineCommentDelimiters);
    list(b.FullLineCommentDelimiters);
    list(b.SingleLineStringDelimiters);
    list(b.MultiLineStringDelimiters);
    list(b.NumPrefixes);
    list(b.NumSuffixes);
    list(b.NumPrefixesSuffixes);
    list(b.IdentPrefixes);
    list(b.IdentSuffixes);
    list(b.IdentPrefixesSuffixes);
    list(b.KeywordSets);
}

}  // namespace

// Schemes below version 2 get IDs for blocks marked -1 and a flat tree with block 0 as root
// (ParentID -1) and every other block its child. Attributes get a BlockID: the ID of the last
// block in collection order that refers to them, set only on the first FontTable entry with that
// FontID. Every scheme leaves at version 3.
void TSyntaxScheme::UpgradeScheme() {
    if (SyntaxVersion < 2) {
        // Each call sees the IDs assigned earlier in this loop, so new IDs do not collide with
        // each other.
        for (auto& b : SyntaxBlocks)
            if (b.ID == -1) b.ID = NextFreeBlockID(*this);
        for (size_t i = 0; i < SyntaxBlocks.size(); ++i)
            SyntaxBlocks[i].ParentID = i == 0 ? -1 : SyntaxBlocks[0].ID;
        for (const auto& b : SyntaxBlocks) {
            ForEachReferencedAttr(b, [&](int n) {
                if (n < 0) return;
                for (auto& attr : FontTable)
                    if (attr.FontID == n) {
                        attr.BlockID = b.ID;
                        break;
                    }
            });
        }
    }
    SyntaxVersion = 3;
}

// ---- preparation ------------------------------------------------------------------

namespace {

// Adds the byte with its lower- and upper-case forms so a first- or last-character set matches
// either case.
void AddCaseVariants(CharSet& set, unsigned char c) {
    set.Add(c);
    set.Add(static_cast<unsigned char>(platform::AnsiLower(static_cast<char>(c))));
    set.Add(static_cast<unsigned char>(platform::AnsiUpper(static_cast<char>(c))));
}

// Delimiters, prefixes and suffixes are compared over their first 255 characters.
std::string Compared(const std::string& s) {
    return s.substr(0, 255);
}

// index counts every item, skipped ones too, so d.index stays the position in the scheme's list
// and limit caps positions rather than kept items; d.right is set only for item types with a
// RightDelimiter member.
template <class Items>
DelimList CompileList(const Items& items, int limit, bool allItems = false) {
    DelimList list;
    int index = 0;
    for (const auto& item : items) {
        if (index >= limit) break;
        if (allItems || item.UseToken) {
            detail::Delim d;
            d.left = Compared(item.LeftDelimiter);
            if constexpr (requires { item.RightDelimiter; })
                d.right = Compared(item.RightDelimiter);
            d.fontId = item.FontID;
            d.index = index;
            if (!d.left.empty())
                AddCaseVariants(list.firstChars, static_cast<unsigned char>(d.left[0]));
            list.items.push_back(std::move(d));
        }
        ++index;
    }
    return list;
}

// These helpers collect into used every character a block's delimiters use.
void AddUsed(CharSet& used, const std::string& s) {
    used.AddAll(s);
}

template <class Items>
void AddUsedLeft(CharSet& used, const Items& items) {
    for (const auto& t : items)
        if (t.UseToken) AddUsed(used, t.LeftDelimiter);
}

template <class Items>
void AddUsedBoth(CharSet& used, const Items& items) {
    for (const auto& t : items)
        if (t.UseToken) {
            AddUsed(used, t.LeftDelimiter);
            AddUsed(used, t.RightDelimiter);
        }
}

void AddCharSet(CharSet& used, const CharSet& s) {
    used |= s;
}

}  // namespace

// The upgrade runs first because it supplies the IDs and ParentIDs that the child-start loop
// matches.
void TSyntaxScheme::PrepareScheme() {
    UpgradeScheme();

    blockStacks_.assign(1, TBlockInfo{});

    compiled_.clear();
    CharSet used;
    // Blocks past kMaxBlocks are neither compiled nor offered as children.
    const int blockCount = std::min<int>(static_cast<int>(SyntaxBlocks.size()), kMaxBlocks);
    for (int bi = 0; bi < blockCount; ++bi) {
        const TSyntaxBlock& b = SyntaxBlocks[static_cast<size_t>(bi)];
        auto cb = std::make_unique<CompiledBlock>();

        // used spans all blocks: a character used anywhere is removed from the shared symbol set
        // at the end.
        AddCharSet(used, b.FirstIdentChars);
        AddCharSet(used, b.OtherIdentChars);
        if (b.UseMetaSymbol) used.Add(static_cast<unsigned char>(b.MetaSymbol));
        for (const auto& d : b.BlockDelimiters)
            if (d.UseToken) {
                AddUsed(used, d.LeftDelimiter);
                AddUsed(used, d.RightDelimiter);
            }
        if (b.UseComments) {
            if (b.UseSingleLineComments) AddUsedLeft(used, b.SingleLineCommentDelimiters);
            if (b.UseMultiLineComments) AddUsedBoth(used, b.MultiLineCommentDelimiters);
            if (b.UseFullLineComments) AddUsedLeft(used, b.FullLineCommentDelimiters);
        }
        if (b.UseStrings) {
            if (b.UseSingleLineStrings) AddUsedBoth(used, b.SingleLineStringDelimiters);
            if (b.UseMultiLineStrings) AddUsedBoth(used, b.MultiLineStringDelimiters);
        }
        if (b.UseNumbers) {
            if (b.UsePrefixedNumbers) AddUsedLeft(used, b.NumPrefixes);
            if (b.UseSuffixedNumbers) AddUsedLeft(used, b.NumSuffixes);
            if (b.UsePrefixedSuffixedNumbers) AddUsedBoth(used, b.NumPrefixesSuffixes);
        }
        if (b.UsePrefixedIdentifiers) AddUsedLeft(used, b.IdentPrefixes);
        if (b.UseSuffixedIdentifiers) AddUsedLeft(used, b.IdentSuffixes);
        if (b.UsePrefixedSuffixedIdentifiers) AddUsedBoth(used, b.IdentPrefixesSuffixes);
        if (b.UseLineDirectives) AddUsed(used, b.LineDirectivePrefix);

        // Child starts: blocks whose parent is this one, in collection order.
        for (int ci = 0; ci < blockCount; ++ci) {
            const TSyntaxBlock& child = SyntaxBlocks[static_cast<size_t>(ci)];
            // Children are matched by ID, so with repeated IDs a child starts inside every block
            // carrying its parent's ID.
            if (child.ParentID != b.ID) continue;
            const int pairs =
                std::min<int>(static_cast<int>(child.BlockDelimiters.size()), kMaxBlockDelimiters);
            for (int pi = 0; pi < pairs; ++pi) {
                const TDelimiters& d = child.BlockDelimiters[static_cast<size_t>(pi)];
                if (!d.UseToken) continue;
                detail::ChildStart start;
                start.text = Compared(d.LeftDelimiter);
                // Packs the start: bit 17 part-of-block, bit 16 case-sensitive, the child index
                // from bit 8 and the pair index below it; e.g. child 3, pair 1, case-sensitive and
                // part of the block gives 131072 + 65536 + 768 + 1 = 197377.
                start.info = (d.DelimitersArePartOfBlock ? 1u << 17 : 0u) |
                             (child.CaseSensitive ? 1u << 16 : 0u) |
                             (static_cast<std::uint32_t>(ci) << 8) | static_cast<std::uint32_t>(pi);
                if (start.text.empty()) continue;  // never matches
                // Starts that belong to the block are keyed by their first character; the others
                // are keyed by their last character.
                if (d.DelimitersArePartOfBlock) {
                    AddCaseVariants(cb->childFirstChars, static_cast<unsigned char>(start.text[0]));
                    cb->forwardStarts.push_back(std::move(start));
                } else {
                    AddCaseVariants(cb->childLastChars,
                                    static_cast<unsigned char>(start.text.back()));
                    cb->lookBackStarts.push_back(std::move(start));
                }
            }
        }

        cb->singleLineComments = CompileList(b.SingleLineCommentDelimiters, kMaxListItems);
        cb->multiLineComments = CompileList(b.MultiLineCommentDelimiters, kMaxListItems);
        cb->fullLineComments = CompileList(b.FullLineCommentDelimiters, kMaxListItems);
        cb->singleLineStrings = CompileList(b.SingleLineStringDelimiters, kMaxListItems);
        cb->multiLineStrings = CompileList(b.MultiLineStringDelimiters, kMaxListItems);
        cb->numPrefixes = CompileList(b.NumPrefixes, kMaxListItems);
        cb->numSuffixes = CompileList(b.NumSuffixes, kMaxListItems);
        cb->identPrefixes = CompileList(b.IdentPrefixes, kMaxListItems);
        cb->identSuffixes = CompileList(b.IdentSuffixes, kMaxListItems);
        // These two lists compile every item whatever its UseToken.
        cb->numPairs = CompileList(b.NumPrefixesSuffixes, kMaxListItems, /*allItems=*/true);
        cb->identPairs = CompileList(b.IdentPrefixesSuffixes, kMaxListItems, /*allItems=*/true);
        // One right delimiter per block delimiter, with no limit or UseToken filter, so a pair
        // index from a child start finds its closing text at the same position.
        for (const auto& d : b.BlockDelimiters)
            cb->blockRights.push_back(Compared(d.RightDelimiter));
        cb->directivePrefix = Compared(b.LineDirectivePrefix);

        // Keyword sets keep their list position as index, like the lists. Words are lower-cased
        // for case-insensitive blocks and grouped by first byte into comma-framed strings; e.g. if
        // and int give byFirst['i'] = ",if,int,".
        int index = 0;
        for (const auto& set : b.KeywordSets) {
            if (index >= kMaxListItems) break;
            if (set.UseToken) {
                detail::KeywordTable table;
                table.fontId = set.FontID;
                table.index = index;
                const std::string words =
                    b.CaseSensitive ? set.Keywords : platform::AnsiLowerCase(set.Keywords);
                for (const auto& w : SplitCommaText(words)) {
                    if (w.empty()) continue;
                    auto& s = table.byFirst[static_cast<unsigned char>(w[0])];
                    if (s.empty()) s.push_back(',');
                    s += w;
                    s += ',';
                }
                cb->keywords.push_back(std::move(table));
            }
            ++index;
        }
        cb->caseSensitive = b.CaseSensitive;
        compiled_.push_back(std::move(cb));
    }
    // With no blocks one empty CompiledBlock is still added, so Compiled() always has a front
    // entry.
    if (compiled_.empty()) compiled_.push_back(std::make_unique<CompiledBlock>());

    symbolChars_ = BaseSymbolChars().Minus(used);

    if (owner_)
        owner_->UpdateAttributes();
    else
        ResolveAttributes();
}

// Any out-of-range index, such as -1, gets the first compiled block.
const detail::CompiledBlock& TSyntaxScheme::Compiled(int blockIndex) const {
    if (blockIndex < 0 || static_cast<size_t>(blockIndex) >= compiled_.size())
        return *compiled_.front();
    return *compiled_[static_cast<size_t>(blockIndex)];
}

// ---- block stacks ----------------------------------------------------------------

int TSyntaxScheme::PushStack(int current, int blockIndex, int delimiter) {
    // Block stacks are interned: each entry holds a block and delimiter plus the chain beneath it,
    // and equal chains share one index. Pushing (2, 1) onto entry 0 looks for an entry with that
    // pair whose chain is entry 0's pair followed by entry 0's own chain; the first push appends
    // it, and later identical pushes return the same index.
    const TBlockInfo& cur = blockStacks_[static_cast<size_t>(current)];
    // The wanted chain is (blockIndex, delimiter), then cur itself, then cur's chain.
    for (size_t i = 0; i < blockStacks_.size(); ++i) {
        const TBlockInfo& e = blockStacks_[i];
        if (e.BlockIndex == blockIndex && e.DelimiterIndex == delimiter &&
            e.Next.size() == cur.Next.size() + 1 && e.Next[0].first == cur.BlockIndex &&
            e.Next[0].second == cur.DelimiterIndex &&
            std::equal(cur.Next.begin(), cur.Next.end(), e.Next.begin() + 1))
            return static_cast<int>(i);
    }
    // With kMaxBlockStacks entries and no match the push returns -1; the table only grows until
    // the next Clear or PrepareScheme.
    if (blockStacks_.size() >= static_cast<size_t>(kMaxBlockStacks)) return -1;
    std::vector<std::pair<int, int>> next;
    next.reserve(cur.Next.size() + 1);
    next.emplace_back(cur.BlockIndex, cur.DelimiterIndex);
    next.insert(next.end(), cur.Next.begin(), cur.Next.end());
    blockStacks_.push_back(TBlockInfo{blockIndex, delimiter, std::move(next)});
    return static_cast<int>(blockStacks_.size() - 1);
}

// Looks for the entry whose pair and chain equal current's chain; returns 0, the base entry, when
// current has no chain or no such entry exists.
int TSyntaxScheme::PopStack(int current) const {
    const TBlockInfo& cur = blockStacks_[static_cast<size_t>(current)];
    if (cur.Next.empty()) return 0;
    for (size_t i = 0; i < blockStacks_.size(); ++i) {
        const TBlockInfo& e = blockStacks_[i];
        if (e.BlockIndex == cur.Next[0].first && e.DelimiterIndex == cur.Next[0].second &&
            e.Next.size() + 1 == cur.Next.size() &&
            std::equal(e.Next.begin(), e.Next.end(), cur.Next.begin() + 1))
            return static_cast<int>(i);
    }
    return 0;
}

}  // namespace lumetra::syntax
