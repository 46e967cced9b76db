#include "export/markup_escape.h"

#include <algorithm>
#include <array>

#include "export/visible_controls.h"

namespace lumetra::exporting {

namespace {

// The entity of each byte that needs one.
using Entities = std::array<std::string_view, 256>;

constexpr Entities MakeEntities(Blanks blanks) {
    Entities t{};
    if (blanks == Blanks::NonBreaking) t[' '] = "&nbsp;";
    t['"'] = "&quot;";
    t['&'] = "&amp;";
    t['<'] = "&lt;";
    t['>'] = "&gt;";
    return t;
}

constexpr Entities kKeepBlanks = MakeEntities(Blanks::Keep);
constexpr Entities kNonBreaking = MakeEntities(Blanks::NonBreaking);

// What each byte is: plain (most of them), one with an entity, or one that
// may start a control character.
enum : unsigned char { kPlain, kEntity, kMayBeControl };
using Kinds = std::array<unsigned char, 256>;

constexpr Kinds MakeKinds(const Entities& entities) {
    Kinds t{};
    for (unsigned b = 0; b < 256; ++b) {
        if (!entities[b].empty()) t[b] = kEntity;
        if (MayStartControlCharacter(static_cast<unsigned char>(b))) t[b] = kMayBeControl;
    }
    return t;
}

constexpr Kinds kKeepBlanksKinds = MakeKinds(kKeepBlanks);
constexpr Kinds kNonBreakingKinds = MakeKinds(kNonBreaking);

}  // namespace

std::string EscapeMarkup(std::string_view text, Blanks blanks) {
    const Entities& entities = blanks == Blanks::NonBreaking ? kNonBreaking : kKeepBlanks;
    const Kinds& kinds = blanks == Blanks::NonBreaking ? kNonBreakingKinds : kKeepBlanksKinds;
    // Most code is plain bytes and blanks: the output is sized first and
    // filled in one pass.
    size_t size = text.size();
    bool mayHoldControls = false;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (kinds[b] == kPlain) continue;
        if (kinds[b] == kMayBeControl) {
            mayHoldControls = true;
        } else {
            size += entities[b].size() - 1;
        }
    }
    if (mayHoldControls && HasControlCharacters(text)) {
        return EscapeMarkup(ShowControlCharacters(text), blanks);
    }
    std::string out(size, '\0');
    char* p = out.data();
    for (char c : text) {
        const std::string_view e = entities[static_cast<unsigned char>(c)];
        if (e.empty()) {
            *p++ = c;
        } else {
            p = std::copy(e.begin(), e.end(), p);
        }
    }
    return out;
}

}  // namespace lumetra::exporting
