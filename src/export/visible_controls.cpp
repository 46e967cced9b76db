/*
 * Maps control characters to their caret forms through a 65-entry table built at compile time.
 * ControlCharacterAt recognises a single ASCII control byte directly; otherwise it decodes one
 * character and accepts codes 0x80 to 0x9F. HasControlCharacters and ShowControlCharacters both
 * walk the text with it, stepping over whole UTF-8 sequences.
 */
#include "export/visible_controls.h"

#include <array>

#include "platform/codepage.h"

namespace lumetra::exporting {

namespace {

// The shown forms, by code: 0 to 31, then DEL, then 0x80 to 0x9F.
struct Forms {
    std::array<std::array<char, 4>, 65> text{};
    std::array<unsigned char, 65> size{};
};

constexpr Forms MakeForms() {
    Forms forms;
    for (unsigned i = 0; i < 65; ++i) {
        // Slots 0 to 31 hold those codes, slot 32 holds DEL and slots 33 to 64 hold the codes 0x80
        // to 0x9F, so slot 59 is 0x9A.
        const unsigned code = i < 32 ? i : i == 32 ? 0x7F : 0x80 + (i - 33);
        unsigned n = 0;
        if (code >= 0x80) {
            forms.text[i][n++] = 'M';
            forms.text[i][n++] = '-';
        }
        const unsigned low = code & 0x7F;
        forms.text[i][n++] = '^';
        // Adding 64 to the low seven bits gives the caret letter: 0x01 gives "^A", 0x1B gives
        // "^[", and 0x9B gives "M-^[".
        forms.text[i][n++] = static_cast<char>(low == 0x7F ? '?' : low + 64);
        forms.size[i] = static_cast<unsigned char>(n);
    }
    return forms;
}

constexpr Forms kForms = MakeForms();

std::string_view FormOf(char32_t code) {
    // The inverse of the slot order in MakeForms; callers pass only codes below 32, 0x7F, or 0x80
    // to 0x9F.
    const unsigned i = code < 32 ? code : code == 0x7F ? 32 : 33 + (code - 0x80);
    return {kForms.text[i].data(), kForms.size[i]};
}

bool IsControlByte(unsigned char b) {
    return (b < 0x20 && b != '\t') || b == 0x7F;
}

}  // namespace

std::string_view ControlCharacterAt(std::string_view text, std::size_t pos, std::size_t& length) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
        if (!IsControlByte(b)) return {};
        length = 1;
        return FormOf(b);
    }
    std::size_t next = pos;
    const char32_t code = platform::DecodeUtf8(text, next);
    if (code < 0x80 || code > 0x9F) return {};
    // The bytes the decoder consumed, for example two for a UTF-8 character U+0080 to U+009F.
    length = next - pos;
    return FormOf(code);
}

bool HasControlCharacters(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (IsControlByte(b)) return true;
            continue;
        }
        std::size_t length = 0;
        if (!ControlCharacterAt(text, i, length).empty()) return true;
        // Past the rest of a well-formed sequence, never into its middle.
        const std::size_t sequence = platform::Utf8SequenceLength(text, i);
        // A sequence length of 0 or 1 leaves the step to the loop's own ++i.
        if (sequence > 1) i += sequence - 1;
    }
    return false;
}

std::string ShowControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t plain = 0;  // start of the bytes not yet copied
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = 0;
        const std::string_view form = ControlCharacterAt(text, i, length);
        if (form.empty()) {
            const std::size_t sequence = platform::Utf8SequenceLength(text, i);
            // A length of 0 is taken as one byte, so the walk always advances.
            i += sequence == 0 ? 1 : sequence;
            continue;
        }
        // Plain bytes are copied as one run before each shown form: "a", byte 0x01, "b" becomes
        // "a^Ab".
        out.append(text.substr(plain, i - plain)).append(form);
        i += length;
        plain = i;
    }
    // The tail after the last control character; text without any comes back as a copy.
    out.append(text.substr(plain));
    return out;
}

}  // namespace lumetra::exporting
