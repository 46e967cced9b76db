/*
 * Grabs global key combinations on the X11 root window and reports their presses. Register turns a
 * hot-key text into a keysym, finds every keycode that carries it, and takes a passive grab for
 * each keycode under each lock state; the grab is kept in grabs_ under a fresh id. The installed
 * native event filter matches root-window key presses against grabs_ and queues the handler call.
 * Problems are recorded once per combination and handed out by TakeProblems. The destructor
 * removes the filter first, then drops every grab still held.
 */
#include "gui/x11_hot_keys.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QCoreApplication>
#include <QPointer>
#include <array>
#include <cstdlib>
#include <memory>
#include <utility>

namespace lumetra::gui {

namespace {

// The keysym of a virtual key code, or 0.
xcb_keysym_t KeysymOf(int code) {
    // Letters give lowercase keysyms ('C' gives XK_a + 2, XK_c); codes 0x70 to 0x87 run F1 to F24,
    // so 0x72 gives F3.
    if (code >= 'A' && code <= 'Z') return XK_a + static_cast<xcb_keysym_t>(code - 'A');
    if (code >= '0' && code <= '9') return XK_0 + static_cast<xcb_keysym_t>(code - '0');
    if (code >= 0x60 && code <= 0x69) return XK_KP_0 + static_cast<xcb_keysym_t>(code - 0x60);
    if (code >= 0x70 && code <= 0x87) return XK_F1 + static_cast<xcb_keysym_t>(code - 0x70);
    struct Pair {
        int code;
        xcb_keysym_t keysym;
    };
    // Codes outside the ranges above are looked up here; an unlisted code gives 0, which Register
    // refuses.
    static constexpr std::array kPairs{
        Pair{0x08, XK_BackSpace},    Pair{0x09, XK_Tab},         Pair{0x0C, XK_Clear},
        Pair{0x0D, XK_Return},       Pair{0x13, XK_Pause},       Pair{0x14, XK_Caps_Lock},
        Pair{0x1B, XK_Escape},       Pair{0x20, XK_space},       Pair{0x21, XK_Prior},
        Pair{0x22, XK_Next},         Pair{0x23, XK_End},         Pair{0x24, XK_Home},
        Pair{0x25, XK_Left},         Pair{0x26, XK_Up},          Pair{0x27, XK_Right},
        Pair{0x28, XK_Down},         Pair{0x2C, XK_Print},       Pair{0x2D, XK_Insert},
        Pair{0x2E, XK_Delete},       Pair{0x5D, XK_Menu},        Pair{0x6A, XK_KP_Multiply},
        Pair{0x6B, XK_KP_Add},       Pair{0x6D, XK_KP_Subtract}, Pair{0x6E, XK_KP_Decimal},
        Pair{0x6F, XK_KP_Divide},    Pair{0x90, XK_Num_Lock},    Pair{0x91, XK_Scroll_Lock},
        Pair{0xBA, XK_semicolon},    Pair{0xBB, XK_equal},       Pair{0xBC, XK_comma},
        Pair{0xBD, XK_minus},        Pair{0xBE, XK_period},      Pair{0xBF, XK_slash},
        Pair{0xC0, XK_grave},        Pair{0xDB, XK_bracketleft}, Pair{0xDC, XK_backslash},
        Pair{0xDD, XK_bracketright}, Pair{0xDE, XK_apostrophe},
    };
    for (const Pair& p : kPairs) {
        if (p.code == code) return p.keysym;
    }
    return 0;
}

// Only these bits are compared on a press, so Lock and the Num Lock bit never stop a combination
// from matching.
constexpr std::uint16_t kUsedModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

std::uint16_t XModifiersOf(app::HotKeyValue value) {
    std::uint16_t mods = 0;
    if ((value & app::kHotKeyShift) != 0) mods |= XCB_MOD_MASK_SHIFT;
    if ((value & app::kHotKeyCtrl) != 0) mods |= XCB_MOD_MASK_CONTROL;
    if ((value & app::kHotKeyAlt) != 0) mods |= XCB_MOD_MASK_1;
    if ((value & app::kHotKeyWin) != 0) mods |= XCB_MOD_MASK_4;
    return mods;
}

// The modifier bit the keyboard gives Num Lock (commonly Mod2), or 0.
std::uint16_t FindNumLockMask(xcb_connection_t* c, xcb_key_symbols_t* symbols) {
    // The library returns a malloc'd keycode list ended by XCB_NO_SYMBOL; no list means no Num
    // Lock bit.
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> numLock(
        xcb_key_symbols_get_keycode(symbols, XK_Num_Lock), &std::free);
    if (!numLock) return 0;
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> reply(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr), &std::free);
    if (!reply) return 0;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    // The reply holds eight rows (Shift, Lock, Control, Mod1 to Mod5) of keycodes_per_modifier
    // keycodes each; Num Lock found in row 4 gives 1 << 4, Mod2's mask.
    for (int mod = 0; mod < 8; ++mod) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[mod * perModifier + i];
            if (code == 0) continue;
            for (const xcb_keycode_t* n = numLock.get(); *n != XCB_NO_SYMBOL; ++n) {
                if (*n == code) return static_cast<std::uint16_t>(1u << mod);
            }
        }
    }
    return 0;
}

}  // namespace

X11HotKeys::X11HotKeys(xcb_connection_t* connection, std::uint32_t root)
    : connection_(connection), root_(root), symbols_(xcb_key_symbols_alloc(connection)) {
    // Without key symbols Register refuses every key.
    if (symbols_ != nullptr) numLockMask_ = FindNumLockMask(connection_, symbols_);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotKeys::~X11HotKeys() {
    // The filter goes before the grabs, so no press reaches the object while it is torn down.
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    for (const auto& [id, grab] : grabs_) Ungrab(grab);
    xcb_flush(connection_);
    if (symbols_ != nullptr) xcb_key_symbols_free(symbols_);
}

std::vector<std::uint16_t> X11HotKeys::LockVariants() const {
    // A passive grab matches only the exact modifier state, so each combination is also grabbed
    // with Caps Lock, and with Num Lock and both when Num Lock has a bit: four requests per
    // keycode, or two.
    std::vector<std::uint16_t> variants{0, XCB_MOD_MASK_LOCK};
    if (numLockMask_ != 0) {
        variants.push_back(numLockMask_);
        variants.push_back(static_cast<std::uint16_t>(numLockMask_ | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

void X11HotKeys::Ungrab(const Grab& grab) {
    for (const std::uint8_t code : grab.keycodes) {
        for (const std::uint16_t lock : LockVariants()) {
            xcb_ungrab_key(connection_, code, root_,
                           static_cast<std::uint16_t>(grab.modifiers | lock));
        }
    }
}

void X11HotKeys::Problem(app::HotKeyValue value, const std::string& why) {
    // A value's problem is recorded once, even after TakeProblems has emptied the list.
    if (!reported_.insert(value).second) return;
    problems_.push_back(app::HotKeyToText(value) + ": " + why);
}

std::uint16_t X11HotKeys::Register(const std::string& text) {
    const app::HotKeyValue value = app::HotKeyFromText(text);
    const xcb_keysym_t keysym = KeysymOf(app::HotKeyCode(value));
    // 0 is the failure result; unreadable text, a code without keysym or missing key symbols give
    // it without a recorded problem.
    if (value == 0 || keysym == 0 || symbols_ == nullptr) return 0;
    for (const auto& [id, grab] : grabs_) {
        if (grab.value == value) return 0;  // one registration per combination
    }
    Grab grab;
    grab.value = value;
    grab.modifiers = XModifiersOf(value);
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
        xcb_key_symbols_get_keycode(symbols_, keysym), &std::free);
    // One keysym may sit on several keycodes; each is grabbed, so any of them triggers the
    // combination.
    for (const xcb_keycode_t* c = codes.get(); c != nullptr && *c != XCB_NO_SYMBOL; ++c) {
        grab.keycodes.push_back(*c);
    }
    if (grab.keycodes.empty()) {
        Problem(value, "the keyboard has no such key");
        return 0;
    }
    // Events of the grab come to the root window even while one of our own
    // windows has the focus (owner_events off), so the filter sees them all.
    // Another client's grab of the same combination fails with BadAccess;
    // the checked requests tell us, and a partial grab is taken back.
    std::vector<xcb_void_cookie_t> cookies;
    for (const std::uint8_t code : grab.keycodes) {
        for (const std::uint16_t lock : LockVariants()) {
            cookies.push_back(xcb_grab_key_checked(
                connection_, 0, root_, static_cast<std::uint16_t>(grab.modifiers | lock), code,
                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    bool refused = false;
    // Every cookie is checked, not just up to the first error, so each error reply is taken and
    // freed.
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    if (refused) {
        // Ungrab requests are unchecked and only buffered; the flush sends them at once.
        Ungrab(grab);
        xcb_flush(connection_);
        Problem(value, "held by another program");
        return 0;
    }
    // After 0xFFFF the counter goes to 1, skipping 0, which stays the failure result.
    const std::uint16_t id = nextId_;
    // Identifiers are not reused while the program runs: a stale one held
    // by a caller then never names another key.
    nextId_ = nextId_ == 0xFFFF ? 1 : static_cast<std::uint16_t>(nextId_ + 1);
    grabs_.emplace(id, std::move(grab));
    return id;
}

void X11HotKeys::Unregister(std::uint16_t id) {
    const auto it = grabs_.find(id);
    if (it == grabs_.end()) return;
    // An unknown id is ignored.
    Ungrab(it->second);
    xcb_flush(connection_);
    grabs_.erase(it);
}

void X11HotKeys::SetPressedHandler(PressedHandler handler) {
    handler_ = std::move(handler);
}

std::vector<std::string> X11HotKeys::TakeProblems() {
    // The list is handed over and left empty.
    return std::exchange(problems_, {});
}

bool X11HotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) {
    (void)result;
    if (eventType != "xcb_generic_event_t" || message == nullptr) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit of response_type marks events sent by another client; masking it lets such
    // presses count too.
    if ((event->response_type & 0x7F) != XCB_KEY_PRESS) return false;
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    // Only presses reported on the root window, where the grabs live, are taken.
    if (key->event != root_) return false;
    // Ctrl+C pressed with Num Lock on arrives with Control and Mod2; masking leaves Control, which
    // equals the grab's modifiers.
    const auto mods = static_cast<std::uint16_t>(key->state & kUsedModifiers);
    for (const auto& [id, grab] : grabs_) {
        if (grab.modifiers != mods) continue;
        for (const std::uint8_t code : grab.keycodes) {
            if (code != key->detail) continue;
            // The action may open dialogs and run event loops: not from
            // inside the native event dispatch.
            const std::uint16_t pressedId = id;
            const app::HotKeyValue value = grab.value;
            QMetaObject::invokeMethod(
                this,
                [this, value, pressedId] {
                    // The id and value are copies, since Unregister may erase the grab before this
                    // runs; the count check drops a press whose key was unregistered meanwhile.
                    if (handler_ && grabs_.count(pressedId) != 0) handler_(value, pressedId);
                },
                Qt::QueuedConnection);
            // Returning true keeps Qt from handling the press further.
            return true;
        }
    }
    return false;
}

}  // namespace lumetra::gui
