#pragma once
// The three system-wide hot keys of the desktop program (activation, indent
// the clipboard, convert the clipboard) are registered through this
// interface, so the window does not care which display system grabs them.

#include <cstdint>
#include <string>

namespace lumetra::app {

class IHotKeyService {
  public:
    virtual ~IHotKeyService() = default;
    // Registers the key combination written as `text` ("Ctrl+*", "Alt+F9")
    // and returns its identifier, or 0 when it cannot be registered (no
    // display, a text that names no key, a combination held by another
    // program). Registering an empty text gives 0.
    virtual std::uint16_t Register(const std::string& text) = 0;
    // Removes the hot key of `id`; 0 is ignored.
    virtual void Unregister(std::uint16_t id) = 0;
};

// Where no hot key can be grabbed: every registration gives 0, so the three
// hot keys stay inactive and nothing else changes.
class NoHotKeys final : public IHotKeyService {
  public:
    std::uint16_t Register(const std::string& text) override;
    void Unregister(std::uint16_t id) override;
};

}  // namespace lumetra::app
