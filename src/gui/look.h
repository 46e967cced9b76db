#pragma once
// The colours of the main window's looks (Options: Look And Feel), shared
// by the window and the dialogs that take its look.

#include <QPalette>

#include "app/desktop/desktop_commands.h"

namespace lumetra::gui {

// The standard palette of the application's style with the look's colours.
QPalette BarStylePalette(app::BarStyle style);

}  // namespace lumetra::gui
