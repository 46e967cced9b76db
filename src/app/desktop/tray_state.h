#pragma once
// When the main window goes to the notification area and comes back. The
// window asks this state machine what each event does and carries out the
// answer, so the rules hold (and are tested) without a system tray.
//
// The icon is shown only while the window has been hidden to it. Where the
// desktop has no notification area, hiding the window would leave the user
// no way back: it is minimised normally instead.

namespace lumetra::app {

class TrayState {
  public:
    enum class Icon { Keep, Show, Hide };
    enum class Window { Keep, Hide, Minimize, Show };
    struct Effect {
        Icon icon = Icon::Keep;
        Window window = Window::Keep;
        bool operator==(const Effect&) const = default;
    };

    explicit TrayState(bool trayAvailable) : trayAvailable_(trayAvailable) {}

    // "&Minimize To SystemTray" (Esc).
    Effect MinimizeToTray();
    // The window was minimised (by its title bar, the window manager, a
    // minimised start).
    Effect Minimized();
    // A click or double click on the icon.
    Effect IconClicked();
    // Something asks for the window (a hot key, a later start): it comes
    // back, the icon stays where it is.
    Effect ShowWindow();

    bool IconVisible() const { return iconVisible_; }
    bool WindowHidden() const { return windowHidden_; }
    bool TrayAvailable() const { return trayAvailable_; }

  private:
    Effect HideToTray();

    bool trayAvailable_;
    bool iconVisible_ = false;
    bool windowHidden_ = false;
};

}  // namespace lumetra::app
