#pragma once
// The README's picture tools: a widget saved as a PNG once it has painted.

#include <QPixmap>
#include <QString>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <iostream>
#include <string>

namespace lumetra::gui::testing {

// Lets pending paints run, grabs `widget` and writes it to `path`; says on
// standard error what was written (or why not), under the tool's name.
inline bool SaveScreenshot(QWidget& widget, const std::filesystem::path& path, const char* tool) {
    for (int i = 0; i < 20; ++i) QTest::qWait(10);
    const QPixmap picture = widget.grab();
    if (!picture.save(QString::fromStdString(path.string()), "PNG")) {
        std::cerr << tool << ": cannot write " << path << "\n";
        return false;
    }
    std::cerr << tool << ": " << path.string() << " (" << picture.width() << "x" << picture.height()
              << ")\n";
    return true;
}

}  // namespace lumetra::gui::testing
