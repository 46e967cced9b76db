// Turning attribute numbers into fonts and backgrounds.

#include <set>

#include "syntax/global_options.h"
#include "syntax/parser.h"
#include "syntax/scheme.h"

namespace lumetra::syntax {

using platform::FontDesc;
using platform::FontStyle;
using platform::FontStyles;
using platform::TColor;

namespace {

// The first font-table entry of the block text attribute chain that carries
// its own font (or background), starting at the block with ID `blockId`.
const TAttrItem* BlockTextAttr(const TSyntaxScheme& s, int blockId, bool forFonts) {
    // Linear search over SyntaxBlocks; with repeated IDs the first block found wins.
    auto findBlock = [&](int id) -> const TSyntaxBlock* {
        for (const auto& b : s.SyntaxBlocks)
            if (b.ID == id) return &b;
        return nullptr;
    };
    // The walk climbs ParentID links and stops at a missing parent or at a block already seen, so
    // a ParentID cycle ends instead of looping.
    std::set<const TSyntaxBlock*> visited;
    for (const TSyntaxBlock* b = findBlock(blockId); b && visited.insert(b).second;
         b = findBlock(b->ParentID)) {
        if (b->FIText < 0) continue;
        for (const auto& attr : s.FontTable) {
            if (attr.FontID != b->FIText) continue;
            // Only the first FontTable entry numbered FIText decides: if it carries its own font
            // (or background) it is the answer, otherwise the search moves on to the parent block,
            // so a child whose text entry uses the default font inherits the font of its parent's
            // text entry.
            if (!(forFonts ? attr.UseDefFont : attr.UseDefBack)) return &attr;
            break;  // only the first entry with that number counts
        }
    }
    return nullptr;
}

FontDesc MakeFont(const std::string& name, int size, TColor color, FontStyles style) {
    FontDesc f;
    f.Name = name;
    f.Size = size;
    f.Color = color;
    f.Style = style;
    f.Charset = platform::DEFAULT_CHARSET;
    return f;
}

}  // namespace

// Rebuilds attrByFontID_ from scratch and recomputes UsedFont and UsedBack of UrlAttr, SubstAttr
// and each FontTable entry from the defaults worked out first.
void TSyntaxScheme::ResolveAttributes() {
    attrByFontID_.fill(kNoAttr);

    const TMemoEnvOptions* options = owner_ ? &owner_->GlobalOptions() : nullptr;
    // Global options count only when the scheme has an owner parser and useGlobalOptions_ is set;
    // with no owner the Courier New 10 and window colour defaults stay.
    const bool global = useGlobalOptions_ && options != nullptr;

    std::string defName = "Courier New";
    int defSize = 10;
    // Without a "Whitespace" style the defaults are the window's colours.
    TColor defColor = platform::clWindowText;
    TColor defBack = platform::clWindow;
    if (owner_) {
        const TAttrItem& d = owner_->DefaultAttr();
        // In global mode the text colour stays clWindowText unless a Whitespace style is found
        // below.
        if (global) {
            defName = options->Font.Name;
            defSize = options->Font.Size;
            defBack = options->BackColor;
        } else {
            defName = d.Font.Name;
            defSize = d.Font.Size;
            defColor = d.Font.Color;
            defBack = d.BackColor;
        }
    }
    if (global) {
        if (const TTextStyle* ws = options->FindStyle("Whitespace")) {
            defColor = ws->Font.Color;
            defBack = ws->UseMemoColor ? options->BackColor : ws->Color;
        }
    }

    // The URL colour is looked up even outside global mode, from GlobalMemoOptions when there is
    // no owner; SubstAttr consults a style only in global mode.
    const TMemoEnvOptions& styles = options ? *options : GlobalMemoOptions();

    {
        const TTextStyle* url = styles.FindStyle(UrlAttr.GlobalAttrID);
        UrlAttr.UsedFont =
            MakeFont(defName, defSize, url ? url->Font.Color : defColor, FontStyle::Underline);
        UrlAttr.UsedBack = defBack;
    }
    {
        const TTextStyle* ws = global ? styles.FindStyle(SubstAttr.GlobalAttrID) : nullptr;
        SubstAttr.UsedFont = MakeFont(defName, defSize, ws ? ws->Font.Color : defColor, {});
        SubstAttr.UsedBack = defBack;
    }
    // Mapped before the loop, so a table entry whose FontID equals kUrlFontID takes this slot
    // over.
    attrByFontID_[kUrlFontID] = kUrlAttrIndex;

    // An empty table leaves entry 0 to SubstAttr, which AttrFor answers anyway.
    if (FontTable.Empty()) return;
    // With repeated FontIDs the last entry wins in attrByFontID_, while BlockTextAttr settles on
    // the first one.
    for (int i = 0; i < FontTable.Count(); ++i) {
        TAttrItem& p = FontTable[i];
        // IDs outside 0..255 get no lookup slot, so AttrFor answers them with SubstAttr.
        if (p.FontID >= 0 && p.FontID <= 255)
            attrByFontID_[static_cast<size_t>(p.FontID)] = static_cast<std::int16_t>(i);

        std::string name;
        int size;
        if (p.UseDefFont) {
            const TAttrItem* t = BlockTextAttr(*this, p.BlockID, true);
            name = t ? t->Font.Name : defName;
            size = t ? t->Font.Size : defSize;
        } else {
            name = p.Font.Name;
            size = p.Font.Size;
        }

        if (p.UseDefBack) {
            const TAttrItem* t = BlockTextAttr(*this, p.BlockID, false);
            p.UsedBack = t ? t->BackColor : defBack;
        } else {
            p.UsedBack = p.BackColor;
        }

        const TTextStyle* style = global ? styles.FindStyle(p.GlobalAttrID) : nullptr;
        if (style) {
            p.UsedFont = MakeFont(name, size, style->Font.Color, style->Font.Style);
            // The style's background reaches only later attributes that take
            // the default background, not this one.
            defBack = style->UseMemoColor ? options->BackColor : style->Color;
        } else {
            p.UsedFont = MakeFont(name, size, p.Font.Color, p.Font.Style);
        }
    }
}

// Out-of-range IDs, and slots holding neither kUrlAttrIndex nor a current FontTable index, all
// yield SubstAttr.
const TAttrItem& TSyntaxScheme::AttrFor(int fontId) const {
    if (fontId < 0 || fontId > 255) return SubstAttr;
    const int index = attrByFontID_[static_cast<size_t>(fontId)];
    if (index == kUrlAttrIndex) return UrlAttr;
    if (index >= 0 && index < FontTable.Count()) return FontTable[index];
    return SubstAttr;
}

}  // namespace lumetra::syntax
