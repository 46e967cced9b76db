#pragma once
// The three system-wide hot keys of the desktop program (activation, indent
// the clipboard, convert the clipboard): their values, their text form as
// stored in Options.ini, and the interface through which the window
// registers them, so the window does not care which display system grabs
// them.
//
// A hot key value holds a virtual key code (8..255, the codes of the Windows
// keyboard interface, which Options.ini files are written in) in its low 8
// bits and the modifiers as bits: Shift $2000, Ctrl $4000, Alt $8000 and the
// Windows ("Super") key $10000. 0 is no key.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::app {

using HotKeyValue = std::uint32_t;

inline constexpr HotKeyValue kHotKeyShift = 0x2000;
inline constexpr HotKeyValue kHotKeyCtrl = 0x4000;
inline constexpr HotKeyValue kHotKeyAlt = 0x8000;
inline constexpr HotKeyValue kHotKeyWin = 0x10000;
inline constexpr HotKeyValue kHotKeyModifiers =
    kHotKeyShift | kHotKeyCtrl | kHotKeyAlt | kHotKeyWin;

// The virtual key code of a value (its low 8 bits).
constexpr int HotKeyCode(HotKeyValue value) {
    return static_cast<int>(value & 0xFF);
}

// The name of virtual key `code` as texts show it ("F9", "Num *", "A"), or
// "" for a code that names no key of its own (modifier keys, unassigned
// codes, codes outside 8..255).
std::string_view VirtualKeyName(int code);

// Parses a hot key text: parts joined by "+", every part but the last a
// modifier ("Shift", "Ctrl", "Alt", "Win"; any case, spaces around parts
// ignored), the last the key: a single letter or digit, or a key name of
// VirtualKeyName in any case (a few common spellings such as "Escape",
// "Page Up" and "*" for "Num *" are read too). A key that is itself "+" may
// end the text ("Ctrl++" is not a key, since no key is named "+", but
// "Ctrl+Num +" is). Anything else, the empty text included, gives 0.
HotKeyValue HotKeyFromText(std::string_view text);

// The text of a value: the modifiers in the order Shift, Ctrl, Alt, Win,
// then the key's name, joined by "+". "" for 0 and for a value whose key
// has no name or that has bits outside the modifiers and the key.
std::string HotKeyToText(HotKeyValue value);

class IHotKeyService {
  public:
    // Called with the value and identifier of a registered hot key when it
    // is pressed, on the user-interface thread.
    using PressedHandler = std::function<void(HotKeyValue value, std::uint16_t id)>;

    virtual ~IHotKeyService() = default;
    // Registers the key combination written as `text` ("Ctrl+*", "Alt+F9")
    // and returns its identifier, or 0 when it cannot be registered (no
    // display, a text that names no key, a combination held by another
    // program or registered already). Registering an empty text gives 0.
    virtual std::uint16_t Register(const std::string& text) = 0;
    // Removes the hot key of `id`; 0 is ignored.
    virtual void Unregister(std::uint16_t id) = 0;
    // Where presses are reported; a service that never reports any (no
    // display system) may ignore it.
    virtual void SetPressedHandler(PressedHandler handler) { (void)handler; }
    // What the user should hear about since the last call: one line per
    // combination that could not be registered although its text was
    // valid (held by another program, no global hot keys on this display).
    // A service reports each combination at most once per run.
    virtual std::vector<std::string> TakeProblems() { return {}; }
};

// Where no hot key can be grabbed: every registration gives 0, so the three
// hot keys stay inactive and nothing else changes.
class NoHotKeys final : public IHotKeyService {
  public:
    std::uint16_t Register(const std::string& text) override;
    void Unregister(std::uint16_t id) override;
};

}  // namespace lumetra::app
