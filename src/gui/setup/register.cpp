/*
 * Binds each setup dialog class to the class name an engine reports, so the engine layer can
 * create that dialog whenever it needs one.
 */
#include "gui/setup/register.h"

#include <memory>

#include "engine/dialogs.h"
#include "gui/setup/image_dialogs.h"
#include "gui/setup/pdf_dialog.h"
#include "gui/setup/sheet_dialogs.h"

namespace lumetra::gui {

namespace {

template <class Dialog>
void Register(const char* className) {
    // Each time the factory runs, it builds a new parentless dialog, and the caller gets sole
    // ownership through the unique_ptr.
    engine::RegisterSetupDialog(className, [] { return std::make_unique<Dialog>(); });
}

}  // namespace

void RegisterSetupDialogs() {
    Register<TgtPDFEngineDlg>("TgtPDFEngineDlg");
    Register<TgtExcelEngineDlg>("TgtExcelEngineDlg");
    Register<TgtLotusEngineDlg>("TgtLotusEngineDlg");
    Register<TgtQuattroProEngineDlg>("TgtQuattroProEngineDlg");
    Register<TgtSVGEngineDlg>("TgtSVGEngineDlg");
    Register<TgtBMPEngineDlg>("TgtBMPEngineDlg");
    Register<TgtJPEGEngineDlg>("TgtJPEGEngineDlg");
    Register<TgtPNGEngineDlg>("TgtPNGEngineDlg");
}

}  // namespace lumetra::gui
