#pragma once
// The desktop's setup dialogs, made known to the engines by the class name
// each engine reports (engine::RegisterSetupDialog).

namespace lumetra::gui {

// Registers every setup dialog of the desktop program. Call once at start-up,
// after the QApplication exists.
void RegisterSetupDialogs();

}  // namespace lumetra::gui
