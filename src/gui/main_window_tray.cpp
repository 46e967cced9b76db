// TMainForm's global hot keys, tray icon and Help menu.

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTextCursor>
#include <QTimer>

#include "app/desktop/help_commands.h"
#include "gui/code_editor.h"
#include "gui/main_window.h"
#include "platform/shell.h"

#ifndef LUMETRA_VERSION
#error "LUMETRA_VERSION must name the program's version"
#endif

namespace lumetra::gui {

namespace {

// The program's icon as the tray and the title bar show it: the same
// picture as the installed lumetra.svg, a page of coloured code lines.
QIcon ProgramIcon() {
    // A theme icon named "lumetra" is used when the desktop theme has one; otherwise the icon is
    // painted here at five sizes, so the tray and the title bar can each take the size nearest to
    // what they show.
    QIcon themed = QIcon::fromTheme("lumetra");
    if (!themed.isNull()) return themed;
    QIcon icon;
    for (const int size : {16, 22, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // u scales a 64-unit drawing to the pixmap: at size 16, u is 0.25, so the 60-unit
        // background square becomes 15 pixels wide with corners of 2.5 pixels.
        const double u = size / 64.0;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1E, 0x3A, 0x5F));
        p.drawRoundedRect(QRectF(2 * u, 2 * u, 60 * u, 60 * u), 10 * u, 10 * u);
        struct Line {
            double indent, width;
            QColor colour;
        };
        const Line lines[] = {{10, 30, QColor(0x5C, 0xC8, 0xFF)},
                              {18, 34, QColor(0xFF, 0xC8, 0x57)},
                              {18, 24, QColor(0x8B, 0xE0, 0x7A)},
                              {10, 14, QColor(0xFF, 0x7A, 0x90)}};
        // Each bar is 6 units high and starts 11 units below the one before, so the tops are at
        // 13, 24, 35 and 46 and the last bar ends at 52, inside the background that runs from 2 to
        // 62.
        double y = 13;
        for (const Line& line : lines) {
            p.setBrush(line.colour);
            p.drawRoundedRect(QRectF(line.indent * u, y * u, line.width * u, 6 * u), 3 * u, 3 * u);
            y += 11;
        }
        // The painter has to finish with the pixmap before the pixmap is added to the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

// Routes the hot key service's presses to HotKeyManagerHotKeyPressed, puts a non-empty note in the
// status bar, and sets up the tray icon and its menu.
void TMainForm::StartHotKeysAndTray(const std::string& note) {
    hotKeys_->SetPressedHandler([this](app::HotKeyValue value, std::uint16_t id) {
        HotKeyManagerHotKeyPressed(value, id);
    });
    if (!note.empty()) statusText_->setText(QString::fromStdString(note));

    setWindowIcon(ProgramIcon());
    // Until tray_ exists, changeEvent returns at once, so window-state changes that come earlier
    // never reach the tray logic.
    tray_ = std::make_unique<app::TrayState>(QSystemTrayIcon::isSystemTrayAvailable());
    trayIcon_ = new QSystemTrayIcon(ProgramIcon(), this);
    trayIcon_->setObjectName("CoolTrayIcon");
    trayIcon_->setToolTip("Lumetra");
    connect(trayIcon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a click or a double click restores the window; a right click opens the
                // context menu instead.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    CoolTrayIconClick();
                }
            });
    auto* menu = new QMenu(this);
    menu->setObjectName("CoolTrayIconMenu");
    QAction* restore = menu->addAction(tr("&Restore"));
    connect(restore, &QAction::triggered, this, &TMainForm::CoolTrayIconClick);
    // The menu's Exit entry is the main window's own ExitBtn action, so it ends the program
    // exactly as the menu command does.
    menu->addAction(Action("ExitBtn"));
    trayIcon_->setContextMenu(menu);

    // Runs once control is back in the event loop, so the warning comes after the window has been
    // built.
    QTimer::singleShot(0, this, &TMainForm::ReportHotKeyProblems);
}

void TMainForm::HotKeyManagerHotKeyPressed(app::HotKeyValue value, std::uint16_t id) {
    (void)value;
    // 0 is a registration that failed: it never names a hot key.
    if (id == 0) return;
    // When the indent and convert hot keys share an id, the indent wins; an id that matches none
    // of the three is ignored.
    const bool indent = id == indentHotKeyId_;
    const bool convert = !indent && id == convertHotKeyId_;
    if (!indent && !convert && id != activationHotKeyId_) return;
    // A press while a tool or export runs only brings the window forward:
    // replacing the text under a running command would mix two inputs.
    if ((indent || convert) && !logic_->Busy()) {
        // With the save question; Cancel keeps the file open, but its text
        // is replaced all the same (the editor can undo that).
        logic_->CloseFile();
        // The whole document is selected and removed, then the clipboard is pasted into the now
        // empty editor.
        QTextCursor all(input_->document());
        all.select(QTextCursor::Document);
        all.removeSelectedText();
        input_->paste();
        if (indent) {
            IndentConfigurationsClick();
        } else {
            ExportSingleFileClick();
        }
    }
    // Every id that got this far shows the window, also when a busy command stopped the paste.
    ShowFromTray();
}

// Applies the icon part of the effect first, then the window part; Keep leaves either one as it
// is.
void TMainForm::ApplyTrayEffect(app::TrayState::Effect effect) {
    switch (effect.icon) {
        case app::TrayState::Icon::Show:
            trayIcon_->show();
            break;
        case app::TrayState::Icon::Hide:
            trayIcon_->hide();
            break;
        case app::TrayState::Icon::Keep:
            break;
    }
    switch (effect.window) {
        case app::TrayState::Window::Hide:
            hide();
            break;
        case app::TrayState::Window::Minimize:
            showMinimized();
            break;
        case app::TrayState::Window::Show:
            // Back as it was before it was minimised (maximised stays so).
            setWindowState(windowState() & ~Qt::WindowMinimized);
            // The window is shown, then raised and activated, so it comes in front of other
            // windows.
            show();
            raise();
            activateWindow();
            break;
        case app::TrayState::Window::Keep:
            break;
    }
}

void TMainForm::ShowFromTray() {
    ApplyTrayEffect(tray_->ShowWindow());
}

void TMainForm::CoolTrayIconClick() {
    ApplyTrayEffect(tray_->IconClicked());
}

void TMainForm::MinimizeToSystemTrayClick() {
    ApplyTrayEffect(tray_->MinimizeToTray());
}

void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (tray_ == nullptr) return;
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        // Hiding the window while the window manager minimises it confuses
        // some of them: once the state change is through.
        QTimer::singleShot(0, this, [this] {
            // Checked again when the deferred call runs: if the window was restored or hidden in
            // the meantime, it is left alone.
            if (isMinimized() && isVisible()) ApplyTrayEffect(tray_->Minimized());
        });
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow() &&
               !hotKeyReportPending_) {
        // The flag turns a burst of activation changes into a single deferred report.
        hotKeyReportPending_ = true;
        QTimer::singleShot(0, this, [this] {
            hotKeyReportPending_ = false;
            ReportHotKeyProblems();
        });
    }
}

void TMainForm::ReportHotKeyProblems() {
    // TakeProblems hands over only the problems since the last report, so each one is shown once.
    const std::vector<std::string> problems = hotKeys_->TakeProblems();
    if (problems.empty()) return;
    std::string text = "These hot keys could not be registered and do nothing:";
    for (const std::string& line : problems) text += "\n" + line;
    dialogs_->Show({app::MessageIcon::Warning, "Hot Keys", text});
}

// ---- the Help menu ---------------------------------------------------------------

void TMainForm::HomePageClick() {
    // When the shell cannot open the address, the warning names it so the user can open it by
    // hand.
    const std::string page = app::HomePageAddress(dataFolder_);
    if (!platform::ShellOpen(page)) {
        dialogs_->Show({app::MessageIcon::Warning, "Lumetra",
                        "The web browser could not be started for " + page + "."});
    }
}

void TMainForm::CheckForUpdatesClick() {
    // Checking for updates opens the same home page.
    HomePageClick();
}

void TMainForm::TechnicalSupportClick() {
    const std::string link = app::SupportMailLink(dataFolder_);
    if (!platform::ShellOpen(link)) {
        dialogs_->Show({app::MessageIcon::Warning, "Lumetra",
                        "The mail program could not be started for " + link + "."});
    }
}

void TMainForm::AboutBtnClick() {
    // The version comes from the LUMETRA_VERSION macro, which the #error above makes mandatory at
    // build time.
    dialogs_->Show(app::AboutMessage(LUMETRA_VERSION, app::CurrentYear()));
}

}  // namespace lumetra::gui
