/*
 * Tests conversion between hot key text such as "Ctrl+Shift+B" and HotKeyValue, which ORs modifier
 * flags with a key code. HotKeyFromText ignores case and spaces around parts. It takes modifiers
 * in any order and more than once, needs exactly one key as the last part, and gives 0 for text it
 * cannot read. HotKeyToText writes the modifiers in the order Shift, Ctrl, Alt, Win, and gives ""
 * for values with no named key or with a bit that is no modifier. NoHotKeys registers nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/desktop/hot_keys.h"

namespace lumetra::app {
namespace {

struct TextCase {
    const char* text;
    HotKeyValue value;
};

TEST(HotKeyText, Parses) {
    // Several spellings read as one code: "*" and "Num *" both give 0x6A, and "PgUp" and "Page Up"
    // both give 0x21.
    const TextCase cases[] = {
        {"Ctrl+A", kHotKeyCtrl | 'A'},
        {"ctrl+a", kHotKeyCtrl | 'A'},
        {"ALT+z", kHotKeyAlt | 'Z'},
        {"Shift+Ctrl+Alt+Win+7", kHotKeyShift | kHotKeyCtrl | kHotKeyAlt | kHotKeyWin | '7'},
        {"Win+Shift+F12", kHotKeyWin | kHotKeyShift | 0x7B},
        {"F1", 0x70},
        {"f24", 0x87},
        {"Ctrl+*", kHotKeyCtrl | 0x6A},
        {"Alt+*", kHotKeyAlt | 0x6A},
        {"Ctrl+Num *", kHotKeyCtrl | 0x6A},
        {"Ctrl+Num +", kHotKeyCtrl | 0x6B},
        {"Alt+num 5", kHotKeyAlt | 0x65},
        {"Ctrl+Space", kHotKeyCtrl | 0x20},
        {"Ctrl+PgUp", kHotKeyCtrl | 0x21},
        {"Ctrl+Page Up", kHotKeyCtrl | 0x21},
        {"Ctrl+Escape", kHotKeyCtrl | 0x1B},
        {"Ctrl+Del", kHotKeyCtrl | 0x2E},
        {"Ctrl+;", kHotKeyCtrl | 0xBA},
        {"Ctrl+\\", kHotKeyCtrl | 0xDC},
        {"Ctrl+-", kHotKeyCtrl | 0xBD},
        {" Ctrl + Shift + B ", kHotKeyCtrl | kHotKeyShift | 'B'},
        {"Ctrl+Ctrl+B", kHotKeyCtrl | 'B'},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(HotKeyFromText(c.text), c.value) << c.text;
    }
}

TEST(HotKeyText, InvalidTextsGiveNoKey) {
    // Function keys run from F1 to F24 with no leading zero, a modifier needs a key after it, and
    // non-ASCII letters are refused.
    for (const char* text : {
             "",
             " ",
             "+",
             "Ctrl+",
             "Ctrl++",
             "Ctrl+$",
             "Ctrl",
             "Alt+Shift",
             "Hyper+A",
             "Ctrl+AB",
             "Ctrl+F0",
             "Ctrl+F25",
             "Ctrl+F01",
             "Ctrl+F1x",
             "A+Ctrl",
             "Ctrl+Num",
             "Ctrl+Alt+",
             "Ctrl+Left Windows",
             "Ctrl+\xC3\xA9",
         }) {
        EXPECT_EQ(HotKeyFromText(text), 0u) << text;
    }
}

TEST(HotKeyText, Writes) {
    // Writing uses one spelling per code: 0x1B is written "Esc" and 0x6A is written "Num *",
    // though other spellings also read.
    const TextCase cases[] = {
        {"Ctrl+A", kHotKeyCtrl | 'A'},
        {"Shift+Ctrl+Alt+Win+7", kHotKeyWin | kHotKeyAlt | kHotKeyCtrl | kHotKeyShift | '7'},
        {"Ctrl+Num *", kHotKeyCtrl | 0x6A},
        {"Alt+F9", kHotKeyAlt | 0x78},
        {"Esc", 0x1B},
        {"Shift+PgDn", kHotKeyShift | 0x22},
        {"", 0},
        {"", kHotKeyCtrl},         // no key
        {"", kHotKeyCtrl | 0x10},  // the Shift key itself has no name
        {"", kHotKeyCtrl | 0xFF},  // unassigned code
        {"", 0x1000 | 'A'},        // a bit that is no modifier
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(HotKeyToText(c.value), c.text) << c.value;
    }
}

// Every named code reads back as itself, with any modifiers.
TEST(HotKeyText, EveryNameRoundTrips) {
    int named = 0;
    // The scan goes beyond 255 to check that names exist only for codes 8 to 255.
    for (int code = 0; code < 0x120; ++code) {
        const std::string_view name = VirtualKeyName(code);
        if (name.empty()) continue;
        ++named;
        EXPECT_TRUE(code >= 8 && code <= 255) << code;
        // Each named code must survive writing and reading with no modifier, one modifier, or
        // three.
        for (const HotKeyValue mods : {0u, kHotKeyCtrl, kHotKeyShift | kHotKeyAlt | kHotKeyWin}) {
            const HotKeyValue value = mods | static_cast<HotKeyValue>(code);
            EXPECT_EQ(HotKeyFromText(HotKeyToText(value)), value) << name;
        }
    }
    // Letters, digits, F1..F24 and the named keys.
    EXPECT_GT(named, 26 + 10 + 24 + 40);
}

TEST(HotKeyText, NoHotKeysRegistersNothing) {
    NoHotKeys none;
    // Register gives 0 for a valid text, and Unregister and TakeProblems report nothing.
    EXPECT_EQ(none.Register("Ctrl+A"), 0);
    none.Unregister(0);
    EXPECT_TRUE(none.TakeProblems().empty());
}

}  // namespace
}  // namespace lumetra::app
