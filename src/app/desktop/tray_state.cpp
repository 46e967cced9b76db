/*
 * Carries out TrayState's rules: each event updates the icon-visible and window-hidden flags and
 * returns only what must change, and both minimise paths share HideToTray when a tray exists.
 */
#include "app/desktop/tray_state.h"

namespace lumetra::app {

TrayState::Effect TrayState::HideToTray() {
    Effect effect;
    // A repeated hide reports only Keep, since each part is set only when its flag changes.
    if (!iconVisible_) effect.icon = Icon::Show;
    if (!windowHidden_) effect.window = Window::Hide;
    iconVisible_ = true;
    windowHidden_ = true;
    return effect;
}

TrayState::Effect TrayState::MinimizeToTray() {
    if (!trayAvailable_) return {Icon::Keep, Window::Minimize};
    return HideToTray();
}

TrayState::Effect TrayState::Minimized() {
    // Already minimised where there is no tray: nothing more to do.
    if (!trayAvailable_) return {};
    return HideToTray();
}

TrayState::Effect TrayState::IconClicked() {
    if (!iconVisible_) return {};
    iconVisible_ = false;
    windowHidden_ = false;
    return {Icon::Hide, Window::Show};
}

TrayState::Effect TrayState::ShowWindow() {
    windowHidden_ = false;
    return {Icon::Keep, Window::Show};
}

}  // namespace lumetra::app
