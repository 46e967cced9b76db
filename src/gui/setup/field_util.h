#pragma once
// Small helpers the writers' setup dialogs share for their own fields.

#include <QLocale>
#include <QPalette>
#include <QString>
#include <QWidget>
#include <array>
#include <charconv>

#include "gui/setup/document_dialog.h"
#include "platform/color.h"

namespace lumetra::gui::setup_detail {

// A new child widget with its object name.
template <class W>
W* Named(QWidget* parent, const char* objectName) {
    auto* w = new W(parent);
    w->setObjectName(objectName);
    return w;
}

// Enables or disables one field and gives it the colour an enabled field
// (window) or a disabled one (inactive border) has in these dialogs.
inline void SetFieldEnabled(QWidget* field, bool enabled) {
    field->setEnabled(enabled);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base,
                     enabled ? ToQColor(platform::clWindow) : ToQColor(platform::SystemColor(11)));
    field->setPalette(palette);
}

// The shortest text that reads back as the same number, with the user's
// decimal separator (a float scale shows "1.1", not its double digits).
template <class Real>
QString ShortestDecimal(Real value) {
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    QString text = ec == std::errc{} ? QString::fromLatin1(buffer.data(), end - buffer.data())
                                     : QString::number(static_cast<double>(value));
    text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return text;
}

}  // namespace lumetra::gui::setup_detail
