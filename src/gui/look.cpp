/*
 * Builds the palette for a main-window look. It starts from the standard palette of the current
 * application style, overrides some colour roles for the two looks in the switch, and returns
 * every other look unchanged.
 */
#include "gui/look.h"

#include <QApplication>
#include <QStyle>

namespace lumetra::gui {

QPalette BarStylePalette(app::BarStyle style) {
    QPalette palette = QApplication::style()->standardPalette();
    switch (style) {
        case app::BarStyle::XP:
            palette.setColor(QPalette::Window, QColor(0xEC, 0xE9, 0xD8));
            palette.setColor(QPalette::Button, QColor(0xEC, 0xE9, 0xD8));
            palette.setColor(QPalette::Highlight, QColor(0x31, 0x6A, 0xC5));
            // Mid is the background role of the panel title labels in the main window, so it
            // colours their title bars.
            palette.setColor(QPalette::Mid, QColor(0xC1, 0xD2, 0xEE));
            break;
        case app::BarStyle::Office2003:
            palette.setColor(QPalette::Window, QColor(0xC3, 0xDA, 0xF9));
            palette.setColor(QPalette::Button, QColor(0xDD, 0xEC, 0xFE));
            palette.setColor(QPalette::Highlight, QColor(0xFF, 0xC0, 0x6F));
            palette.setColor(QPalette::HighlightedText, Qt::black);
            palette.setColor(QPalette::Mid, QColor(0x9E, 0xBE, 0xF5));
            break;
        default:
            break;
    }
    return palette;
}

}  // namespace lumetra::gui
