// lumetra: the desktop program.

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>
#include <string>
#include <vector>

#include "engine/dialogs.h"
#include "gui/main_window.h"
#include "gui/setup/register.h"
#include "gui/single_instance.h"
#include "gui/termination_signals.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/shell.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("lumetra");

    const QStringList qargs = QApplication::arguments().mid(1);
    std::vector<std::string> args;
    for (const QString& a : qargs) args.push_back(a.toStdString());

    std::string dataFolder;
    try {
        dataFolder = lumetra::platform::DataFolder();
    } catch (const lumetra::Error& e) {
        QMessageBox::critical(nullptr, "Lumetra", QString::fromStdString(e.what()));
        return 1;
    }

    // From here on SIGTERM, SIGHUP and SIGINT end the program the way its
    // window's close does, so no unsaved edit goes unasked and the instance
    // socket goes with the program.
    lumetra::gui::TerminationSignals termination;

    // One window per user and data folder: a second start passes its
    // request on and ends.
    lumetra::gui::SingleInstance instance(lumetra::gui::DefaultInstanceName(dataFolder));
    if (instance.HandOver(qargs)) return 0;
    instance.Listen();

    lumetra::platform::SetShellOpenHandler([](const std::string& target) {
        const QString path = QString::fromStdString(target);
        const QUrl url = path.contains("://") || path.startsWith("mailto:")
                             ? QUrl(path)
                             : QUrl::fromLocalFile(path);
        return QDesktopServices::openUrl(url);
    });
    lumetra::engine::SetErrorBoxPresenter([](const std::string& message) {
        QMessageBox::critical(QApplication::activeWindow(), "Lumetra",
                              QString::fromStdString(message));
    });

    lumetra::gui::RegisterSetupDialogs();
    lumetra::gui::TMainForm window({dataFolder, args, nullptr, nullptr});
    QObject::connect(&instance, &lumetra::gui::SingleInstance::Received, &window,
                     [&window](const QStringList& received) {
                         std::vector<std::string> later;
                         for (const QString& a : received) later.push_back(a.toStdString());
                         window.HandleCommandLine(later);
                     });
    QObject::connect(&termination, &lumetra::gui::TerminationSignals::Received, &window,
                     [&window] { window.CloseWhenPossible(); });
    // Also a window hidden in the tray ends the program when it closes.
    QObject::connect(&window, &lumetra::gui::TMainForm::Closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (window.StartsMinimized()) {
        window.showMinimized();
    } else {
        window.show();
    }
    return QApplication::exec();
}
