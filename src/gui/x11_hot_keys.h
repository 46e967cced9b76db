#pragma once
// Global hot keys on X11: each registration grabs its key on the root
// window, once for every combination of the lock modifiers (Caps Lock, Num
// Lock) so that they do not keep the hot key from firing. Presses arrive
// as key events of the root window, which a native event filter picks out.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/desktop/hot_keys.h"

struct xcb_connection_t;
// xcb_keysyms.h names its opaque type so.
struct _XCBKeySymbols;

namespace lumetra::gui {

class X11HotKeys final : public QObject,
                         public QAbstractNativeEventFilter,
                         public app::IHotKeyService {
    Q_OBJECT

  public:
    // `connection` and `root` belong to the caller (Qt's xcb connection).
    X11HotKeys(xcb_connection_t* connection, std::uint32_t root);
    ~X11HotKeys() override;
    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    std::uint16_t Register(const std::string& text) override;
    void Unregister(std::uint16_t id) override;
    void SetPressedHandler(PressedHandler handler) override;
    std::vector<std::string> TakeProblems() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    struct Grab {
        app::HotKeyValue value = 0;
        std::vector<std::uint8_t> keycodes;
        std::uint16_t modifiers = 0;  // X modifier mask without the locks
    };

    std::vector<std::uint16_t> LockVariants() const;
    void Ungrab(const Grab& grab);
    void Problem(app::HotKeyValue value, const std::string& why);

    xcb_connection_t* connection_;
    std::uint32_t root_;
    _XCBKeySymbols* symbols_ = nullptr;
    std::uint16_t numLockMask_ = 0;
    std::map<std::uint16_t, Grab> grabs_;
    std::uint16_t nextId_ = 1;
    PressedHandler handler_;
    std::vector<std::string> problems_;
    std::set<app::HotKeyValue> reported_;
};

}  // namespace lumetra::gui
