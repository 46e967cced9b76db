/*
 * Turns the application's message, question and file requests into Qt message boxes and file
 * dialogs, converting icons, line ends and filter strings on the way and mapping Qt's results
 * back. An empty path from Qt stands for a cancelled dialog and becomes nullopt or an empty list.
 */
#include "gui/qt_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "app/desktop/desktop_commands.h"

namespace lumetra::gui {

namespace {

QMessageBox::Icon IconOf(app::MessageIcon icon) {
    switch (icon) {
        case app::MessageIcon::Information:
            return QMessageBox::Information;
        case app::MessageIcon::Warning:
            return QMessageBox::Warning;
        case app::MessageIcon::Question:
            return QMessageBox::Question;
        case app::MessageIcon::Error:
            break;
    }
    // Error, and any value not listed above, gets the critical icon.
    return QMessageBox::Critical;
}

QString Text(const std::string& text) {
    // Messages keep CR LF line ends; Qt breaks lines at LF alone.
    QString q = QString::fromStdString(text);
    // "a\r\nb" becomes "a\nb", so no stray carriage return shows in the box.
    q.replace("\r\n", "\n");
    return q;
}

std::optional<std::string> Chosen(const QString& path) {
    // Qt's file dialogs return an empty path when cancelled.
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

}  // namespace

QString QtFileFilter(const std::string& filter) {
    QStringList parts;
    for (const app::FilterEntry& entry : app::ParseFilter(filter)) {
        QString description = QString::fromStdString(entry.description);
        // A description's trailing " (…)" list is dropped and rebuilt from the patterns, so "C++
        // Files (*.cpp;*.h)" gains no second list; a parenthesis at the very start is kept.
        const qsizetype paren = description.lastIndexOf(" (");
        if (paren > 0) description.truncate(paren);
        QStringList patterns;
        for (const std::string& p : entry.patterns) {
            // "*.*" means every file, also those without a dot.
            patterns << (p == "*.*" ? QStringLiteral("*") : QString::fromStdString(p));
        }
        parts << description + " (" + patterns.join(' ') + ")";
    }
    // Qt separates filter entries with ";;".
    return parts.join(";;");
}

void QtUserDialogs::Show(const app::UserMessage& message) {
    QMessageBox box(IconOf(message.icon), QString::fromStdString(message.title), Text(message.text),
                    QMessageBox::Ok, parent_);
    box.exec();
}

app::Answer QtUserDialogs::Ask(const app::UserMessage& question, bool withCancel) {
    const QMessageBox::StandardButtons buttons =
        withCancel ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                   : QMessageBox::Yes | QMessageBox::No;
    QMessageBox box(IconOf(question.icon), QString::fromStdString(question.title),
                    Text(question.text), buttons, parent_);
    // With Cancel on offer, Enter means Yes; on a plain yes/no question it means No.
    box.setDefaultButton(withCancel ? QMessageBox::Yes : QMessageBox::No);
    switch (box.exec()) {
        case QMessageBox::Yes:
            return app::Answer::Yes;
        case QMessageBox::No:
            return app::Answer::No;
        default:
            // Escape or closing the box ends here: Cancel when it was offered, otherwise No.
            return withCancel ? app::Answer::Cancel : app::Answer::No;
    }
}

std::optional<std::string> QtUserDialogs::OpenFileName(const std::string& filter) {
    return Chosen(
        QFileDialog::getOpenFileName(parent_, QString(), QString(), QtFileFilter(filter)));
}

std::vector<std::string> QtUserDialogs::OpenFileNames(const std::string& filter) {
    std::vector<std::string> chosen;
    for (const QString& path :
         QFileDialog::getOpenFileNames(parent_, QString(), QString(), QtFileFilter(filter))) {
        // Cancelling yields an empty vector.
        chosen.push_back(path.toStdString());
    }
    return chosen;
}

std::optional<std::string> QtUserDialogs::SaveFileName(const std::string& filter) {
    return Chosen(
        QFileDialog::getSaveFileName(parent_, QString(), QString(), QtFileFilter(filter)));
}

}  // namespace lumetra::gui
