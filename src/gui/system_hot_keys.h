#pragma once
// The desktop's global hot keys. On X11 a hot key is a passive key grab on
// the root window (through xcb), so its presses reach us whatever window
// has the focus. Wayland has no such thing for ordinary clients, and the
// offscreen platform has no keyboard: there every registration gives 0.

#include <memory>
#include <string>

#include "app/desktop/hot_keys.h"

namespace lumetra::gui {

struct SystemHotKeys {
    std::unique_ptr<app::IHotKeyService> service;
    // A line for the status bar when the display system offers no global
    // hot keys a user would expect (Wayland); "" otherwise.
    std::string note;
};

// The service for the platform QGuiApplication runs on. Needs the
// application object.
SystemHotKeys CreateSystemHotKeys();

}  // namespace lumetra::gui
