/*
 * Picks the global hot-key service for the running platform: an X11 service bound to the first
 * screen's root window when xcb and its screen are reachable, otherwise one that registers
 * nothing.
 */
#include "gui/system_hot_keys.h"

#include <xcb/xcb.h>

#include <QGuiApplication>

#include "gui/x11_hot_keys.h"

namespace lumetra::gui {

SystemHotKeys CreateSystemHotKeys() {
    SystemHotKeys made;
    const QString platform = QGuiApplication::platformName();
    if (platform == "xcb") {
        if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
            xcb_connection_t* connection = x11->connection();
            if (connection != nullptr) {
                const xcb_screen_t* screen =
                    xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
                if (screen != nullptr) {
                    made.service = std::make_unique<X11HotKeys>(connection, screen->root);
                    return made;
                }
            }
        }
    }
    // Any other case lands here; only Wayland gets a note, so offscreen or an xcb failure stays
    // silent.
    made.service = std::make_unique<app::NoHotKeys>();
    if (platform.startsWith("wayland")) {
        made.note = "Global hot keys are not available under Wayland.";
    }
    return made;
}

}  // namespace lumetra::gui
