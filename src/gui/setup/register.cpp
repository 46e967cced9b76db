#include "gui/setup/register.h"

#include <memory>

#include "engine/dialogs.h"
#include "gui/setup/pdf_dialog.h"

namespace lumetra::gui {

namespace {

template <class Dialog>
void Register(const char* className) {
    engine::RegisterSetupDialog(className, [] { return std::make_unique<Dialog>(); });
}

}  // namespace

void RegisterSetupDialogs() {
    Register<TgtPDFEngineDlg>("TgtPDFEngineDlg");
}

}  // namespace lumetra::gui
