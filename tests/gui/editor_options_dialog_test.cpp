/*
 * Checks the editor options dialog only through the object names of its child widgets. Every input
 * control must have a name, and the controls must show the default options. Edits have to come
 * back through Options() once OK is clicked, and an invalid value has to keep the dialog open with
 * that value quoted in its error label. ExecEditorOptions must save accepted options and apply
 * them to every existing CodeEditor. The fixture applies default EditorOptions before and after
 * each test, so options applied by one test cannot reach the next.
 */
#include "gui/editor_options_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "app/desktop/editor_options.h"
#include "gui/code_editor.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace lumetra::gui {
namespace {

using lumetra::testing::TempDir;
using platform::FontStyle;

class EditorOptionsDialogTest : public ::testing::Test {
  protected:
    void SetUp() override { app::ApplyEditorOptions(app::EditorOptions()); }
    void TearDown() override { app::ApplyEditorOptions(app::EditorOptions()); }

    // Finds a child by object name; a missing one records a non-fatal failure that names it, and
    // nullptr is returned.
    template <class T>
    static T* Child(QWidget& w, const char* name) {
        T* child = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Serves as the data folder that ExecEditorOptions saves into and LoadEditorOptions reads
    // from.
    TempDir dir_;
};

TEST_F(EditorOptionsDialogTest, EveryControlHasAName) {
    TEditorOptionsDlg dialog{app::EditorOptions()};
    EXPECT_EQ(dialog.objectName(), "EditorOptionsDlg");
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
        // Only these six input types must be named; labels, layouts and other widgets are not
        // checked.
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QCheckBox*>(w) ||
            qobject_cast<QSpinBox*>(w) || qobject_cast<QComboBox*>(w) ||
            qobject_cast<QPushButton*>(w) || qobject_cast<QListWidget*>(w)) {
            // Line edits inside combo and spin boxes belong to them.
            if (qobject_cast<QComboBox*>(w->parentWidget()) ||
                qobject_cast<QSpinBox*>(w->parentWidget()))
                continue;
            EXPECT_FALSE(w->objectName().isEmpty()) << w->metaObject()->className();
        }
    }
}

TEST_F(EditorOptionsDialogTest, ControlsShowAndEditTheOptions) {
    TEditorOptionsDlg dialog{app::EditorOptions()};
    // The defaults shown are Courier New at 10 points, tab stops "9,17" and back colour clWindow.
    EXPECT_EQ(Child<QComboBox>(dialog, "FontName")->currentText(), "Courier New");
    EXPECT_EQ(Child<QSpinBox>(dialog, "FontSize")->value(), 10);
    EXPECT_EQ(Child<QLineEdit>(dialog, "TabStops")->text(), "9,17");
    EXPECT_EQ(Child<QLineEdit>(dialog, "BackColor")->text(), "clWindow");

    Child<QSpinBox>(dialog, "FontSize")->setValue(14);
    Child<QCheckBox>(dialog, "LineNumbers")->setChecked(true);
    Child<QCheckBox>(dialog, "WordWrap")->setChecked(false);
    Child<QLineEdit>(dialog, "TabStops")->setText("4,8");
    auto* styles = Child<QListWidget>(dialog, "StyleList");
    const auto comment = styles->findItems("Comment", Qt::MatchExactly);
    ASSERT_EQ(comment.size(), 1);
    // Selecting a style loads its colour and flags into the Style* controls; Comment starts gray
    // and italic.
    styles->setCurrentItem(comment[0]);
    EXPECT_EQ(Child<QLineEdit>(dialog, "StyleColor")->text(), "clGray");
    EXPECT_TRUE(Child<QCheckBox>(dialog, "StyleItalic")->isChecked());
    Child<QLineEdit>(dialog, "StyleColor")->setText("clRed");
    Child<QCheckBox>(dialog, "StyleBold")->setChecked(true);
    // Moving to another style keeps what was set on this one.
    styles->setCurrentRow(0);
    // All values are valid here, so OK accepts the dialog and Options() can be read afterwards.
    Child<QPushButton>(dialog, "OkButton")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    app::EditorOptions o = dialog.Options();
    EXPECT_EQ(o.Font.Size, 14);
    EXPECT_TRUE(o.LineNumbers);
    EXPECT_FALSE(o.WordWrap);
    EXPECT_EQ(o.TabStops, "4,8");
    EXPECT_EQ(o.FindStyle("Comment")->Font.Color, platform::clRed);
    EXPECT_TRUE(o.FindStyle("Comment")->Font.Style.Has(FontStyle::Bold));
    // Italic, set by default, survives next to the added Bold, so editing one flag keeps the
    // others.
    EXPECT_TRUE(o.FindStyle("Comment")->Font.Style.Has(FontStyle::Italic));
}

TEST_F(EditorOptionsDialogTest, InvalidValuesKeepTheDialogOpen) {
    struct Case {
        const char* field;
        const char* value;
    };
    // Each case puts one bad value into one field and leaves every other control at its default.
    for (const Case c :
         {Case{"TabStops", "17,9"}, Case{"FontColor", "reddish"}, Case{"StyleBackColor", "$12G"}}) {
        SCOPED_TRACE(c.field);
        // A fresh dialog per case keeps one case's bad text out of the next.
        TEditorOptionsDlg dialog{app::EditorOptions()};
        // The dialog is shown first so that isVisible after the click tells whether OK closed it.
        dialog.show();
        Child<QLineEdit>(dialog, c.field)->setText(c.value);
        Child<QPushButton>(dialog, "OkButton")->click();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(Child<QLabel>(dialog, "ErrorLabel")->text().contains(c.value))
            << Child<QLabel>(dialog, "ErrorLabel")->text().toStdString();
    }
}

TEST_F(EditorOptionsDialogTest, OkSavesAndEveryEditorFollows) {
    CodeEditor first;
    CodeEditor second;
    first.SetBytes("int a;\n");
    // Before the dialog, editors use the 10-point default applied in SetUp.
    const int before = first.font().pointSize();
    EXPECT_EQ(before, 10);

    // The modal dialog is answered once it shows.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TEditorOptionsDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QSpinBox*>("FontSize")->setValue(16);
        dialog->findChild<QCheckBox*>("LineNumbers")->setChecked(true);
        dialog->findChild<QLineEdit*>("TabStops")->setText("5");
        dialog->findChild<QPushButton*>("OkButton")->click();
    });
    // Returns true because the dialog was accepted.
    EXPECT_TRUE(ExecEditorOptions(nullptr, dir_.Path()));

    // Both editors change, including the second, which holds no text.
    for (CodeEditor* e : {&first, &second}) {
        EXPECT_EQ(e->font().pointSize(), 16);
        EXPECT_TRUE(e->LineNumbersVisible());
        EXPECT_EQ(e->TabStopColumns().front(), 5);
    }
    // Reading the options file under dir_ shows the accepted values were saved, not only applied.
    const app::EditorOptions saved = app::LoadEditorOptions(app::EditorOptionsPath(dir_.Path()));
    EXPECT_EQ(saved.Font.Size, 16);
    EXPECT_TRUE(saved.LineNumbers);

    // Cancel changes nothing.
    QTimer::singleShot(0, [] {
        auto* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QSpinBox*>("FontSize")->setValue(20);
        dialog->findChild<QPushButton*>("CancelButton")->click();
    });
    // Cancel returns false, and the editors keep the earlier 16 points.
    EXPECT_FALSE(ExecEditorOptions(nullptr, dir_.Path()));
    EXPECT_EQ(first.font().pointSize(), 16);

    // At start-up the saved options are applied.
    app::ApplyEditorOptions(app::EditorOptions());
    EXPECT_EQ(second.font().pointSize(), 10);
    // Loading from the folder reapplies the saved 16 points after the reset to defaults.
    LoadEditorOptions(dir_.Path());
    EXPECT_EQ(second.font().pointSize(), 16);
}

}  // namespace
}  // namespace lumetra::gui
