/*
 * Converts hot key values to and from their Options.ini text. HotKeyFromText trims the text and
 * splits off the key after the last '+' that is not the final character. It turns each part before
 * that into a modifier bit and the key into a virtual key code through CodeOf. HotKeyToText goes
 * the other way through VirtualKeyName, writing the modifiers in a fixed order. kKeyNames serves
 * both directions, but kKeyAliases is only read, so a text written back always uses the kKeyNames
 * spelling. NoHotKeys is the service that registers nothing.
 */
#include "app/desktop/hot_keys.h"

#include <array>
#include <cctype>

namespace lumetra::app {

namespace {

// One row of the name tables: a virtual key code and one spelling of it.
struct KeyName {
    int code;
    std::string_view name;
};

// The names written for the keys that are neither letters nor digits, as
// a US keyboard layout reports them.
constexpr std::array kKeyNames{
    KeyName{0x08, "Backspace"},
    KeyName{0x09, "Tab"},
    KeyName{0x0C, "Clear"},
    KeyName{0x0D, "Enter"},
    KeyName{0x13, "Pause"},
    KeyName{0x14, "Caps Lock"},
    KeyName{0x1B, "Esc"},
    KeyName{0x20, "Space"},
    KeyName{0x21, "PgUp"},
    KeyName{0x22, "PgDn"},
    KeyName{0x23, "End"},
    KeyName{0x24, "Home"},
    KeyName{0x25, "Left"},
    KeyName{0x26, "Up"},
    KeyName{0x27, "Right"},
    KeyName{0x28, "Down"},
    KeyName{0x2C, "Print Screen"},
    KeyName{0x2D, "Ins"},
    KeyName{0x2E, "Del"},
    KeyName{0x5D, "Application"},
    KeyName{0x60, "Num 0"},
    KeyName{0x61, "Num 1"},
    KeyName{0x62, "Num 2"},
    KeyName{0x63, "Num 3"},
    KeyName{0x64, "Num 4"},
    KeyName{0x65, "Num 5"},
    KeyName{0x66, "Num 6"},
    KeyName{0x67, "Num 7"},
    KeyName{0x68, "Num 8"},
    KeyName{0x69, "Num 9"},
    KeyName{0x6A, "Num *"},
    KeyName{0x6B, "Num +"},
    KeyName{0x6D, "Num -"},
    KeyName{0x6E, "Num ."},
    KeyName{0x6F, "Num /"},
    KeyName{0x90, "Num Lock"},
    KeyName{0x91, "Scroll Lock"},
    KeyName{0xBA, ";"},
    KeyName{0xBB, "="},
    KeyName{0xBC, ","},
    KeyName{0xBD, "-"},
    KeyName{0xBE, "."},
    KeyName{0xBF, "/"},
    KeyName{0xC0, "`"},
    KeyName{0xDB, "["},
    KeyName{0xDC, "\\"},
    KeyName{0xDD, "]"},
    KeyName{0xDE, "'"},
};

// Other spellings read (never written) for the keys above.
constexpr std::array kKeyAliases{
    KeyName{0x08, "BkSp"},     KeyName{0x0D, "Return"},    KeyName{0x1B, "Escape"},
    KeyName{0x21, "Page Up"},  KeyName{0x22, "Page Down"}, KeyName{0x2D, "Insert"},
    KeyName{0x2E, "Delete"},   KeyName{0x6A, "*"},         KeyName{0x5D, "Menu"},
    KeyName{0x14, "CapsLock"}, KeyName{0x90, "NumLock"},   KeyName{0x91, "ScrollLock"},
};

// The function keys follow F1's code without gaps, so Fn is kF1 + n - 1: F9 gives 0x78.
constexpr int kF1 = 0x70;
constexpr int kLastFunctionKey = 24;

// Lowers each byte before comparing. Texts of different lengths never match, so "Ctr" is not
// "Ctrl".
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Strips only spaces and tabs, and only at the ends. Inner spaces stay, which "Num +" and "Page
// Up" need.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Gives 0 for any part that is not a modifier name, and HotKeyFromText then rejects the whole
// text.
HotKeyValue ModifierOf(std::string_view name) {
    if (SameIgnoringCase(name, "Shift")) return kHotKeyShift;
    if (SameIgnoringCase(name, "Ctrl") || SameIgnoringCase(name, "Control")) return kHotKeyCtrl;
    if (SameIgnoringCase(name, "Alt")) return kHotKeyAlt;
    if (SameIgnoringCase(name, "Win") || SameIgnoringCase(name, "Super") ||
        SameIgnoringCase(name, "Meta")) {
        return kHotKeyWin;
    }
    return 0;
}

// Returns 0 when nothing matches; no key uses 0. A single letter gives its upper-case code ("a"
// gives 'A') and a single digit its own character code. Otherwise the written names are tried,
// then the aliases, then the Fn form.
int CodeOf(std::string_view key) {
    if (key.size() == 1) {
        const auto c = static_cast<unsigned char>(key[0]);
        if (std::isalpha(c) != 0) return std::toupper(c);
        if (std::isdigit(c) != 0) return c;
    }
    for (const KeyName& k : kKeyNames) {
        if (SameIgnoringCase(key, k.name)) return k.code;
    }
    for (const KeyName& k : kKeyAliases) {
        if (SameIgnoringCase(key, k.name)) return k.code;
    }
    // n is checked before each multiplication, so it never exceeds 249 and a long run of digits
    // cannot overflow. "F99999999999" returns 0 as soon as n passes 24.
    if (key.size() >= 2 && (key[0] == 'F' || key[0] == 'f')) {
        int n = 0;
        for (const char c : key.substr(1)) {
            if (c < '0' || c > '9' || n > kLastFunctionKey) return 0;
            n = n * 10 + (c - '0');
        }
        // A leading zero is refused, so "F05" gives 0 while "F5" gives 0x74. "F0" and "F25" fall
        // outside the range.
        if (key[1] != '0' && n >= 1 && n <= kLastFunctionKey) return kF1 + n - 1;
    }
    return 0;
}

}  // namespace

// Digits and letters are answered from one string, since their codes equal their ASCII characters
// ('7' is 0x37). A code outside every range, such as a modifier key, falls through to the empty
// view.
std::string_view VirtualKeyName(int code) {
    static constexpr std::string_view kDigitsAndLetters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static constexpr std::array<std::string_view, kLastFunctionKey> kFunctionKeys{
        "F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11", "F12",
        "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
    if (code >= '0' && code <= '9') {
        return kDigitsAndLetters.substr(static_cast<std::size_t>(code - '0'), 1);
    }
    if (code >= 'A' && code <= 'Z') {
        return kDigitsAndLetters.substr(static_cast<std::size_t>(10 + code - 'A'), 1);
    }
    // Codes 0x70..0x87 index kFunctionKeys directly: 0x78 gives "F9".
    if (code >= kF1 && code < kF1 + kLastFunctionKey) {
        return kFunctionKeys[static_cast<std::size_t>(code - kF1)];
    }
    // Only kKeyNames is searched here, never the aliases, so each code has a single written name.
    for (const KeyName& k : kKeyNames) {
        if (k.code == code) return k.name;
    }
    return {};
}

HotKeyValue HotKeyFromText(std::string_view text) {
    text = Trimmed(text);
    if (text.empty()) return 0;
    // The key is what follows the last "+" that does not end the text, so
    // a key named with a "+" ("Num +") can close it.
    const std::size_t split =
        text.size() < 2 ? std::string_view::npos : text.rfind('+', text.size() - 2);
    // For "Ctrl+Num +" the search starts before the final '+' and finds the one at index 4,
    // leaving "Num +" as the key. When no '+' is found, the whole text is the key and no modifiers
    // are read.
    const std::string_view key =
        Trimmed(split == std::string_view::npos ? text : text.substr(split + 1));
    HotKeyValue value = 0;
    if (split != std::string_view::npos) {
        std::string_view modifiers = text.substr(0, split);
        // Every '+'-separated part must be a modifier. The empty part in "Ctrl++A" or after a
        // leading '+' gets 0 from ModifierOf and rejects the text. A repeated modifier just sets
        // its bit again.
        while (true) {
            const std::size_t plus = modifiers.find('+');
            const HotKeyValue bit = ModifierOf(Trimmed(modifiers.substr(0, plus)));
            if (bit == 0) return 0;
            value |= bit;
            if (plus == std::string_view::npos) break;
            modifiers.remove_prefix(plus + 1);
        }
    }
    const int code = CodeOf(key);
    if (code == 0) return 0;
    // The code fits in the low 8 bits, since every table code and the Fn range stay below 0x100.
    return value | static_cast<HotKeyValue>(code);
}

std::string HotKeyToText(HotKeyValue value) {
    // Any set bit above the key byte, other than the four modifiers, makes the value unwritable:
    // 0x1000 gives "".
    if ((value & ~(kHotKeyModifiers | 0xFFu)) != 0) return {};
    const std::string_view key = VirtualKeyName(HotKeyCode(value));
    // A zero key byte or an unnamed code gives the empty text, so a value made of modifiers alone
    // is never written.
    if (key.empty()) return {};
    std::string text;
    if ((value & kHotKeyShift) != 0) text += "Shift+";
    if ((value & kHotKeyCtrl) != 0) text += "Ctrl+";
    if ((value & kHotKeyAlt) != 0) text += "Alt+";
    if ((value & kHotKeyWin) != 0) text += "Win+";
    text += key;
    return text;
}

// Answers every request with 0, the identifier that means none.
std::uint16_t NoHotKeys::Register(const std::string& text) {
    (void)text;
    return 0;
}

// There is nothing to release, since no identifier was ever handed out.
void NoHotKeys::Unregister(std::uint16_t id) {
    (void)id;
}

}  // namespace lumetra::app
