/*
 * Stubs that grab nothing: Register always returns 0; Unregister does nothing.
 */
#include "app/hot_keys.h"

namespace lumetra::app {

std::uint16_t NoHotKeys::Register(const std::string& text) {
    (void)text;
    return 0;
}

void NoHotKeys::Unregister(std::uint16_t id) {
    (void)id;
}

}  // namespace lumetra::app
