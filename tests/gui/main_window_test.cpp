#include "gui/main_window.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTabWidget>

namespace lumetra::gui {
namespace {

TEST(MainWindowTest, HasTheTwoTabsAndTheTwoEditors) {
    TMainForm window;
    auto* tabs = window.findChild<QTabWidget*>("cxPageControl");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "Sin&gle File");
    EXPECT_EQ(tabs->tabText(1), "M&ultiple Files");
    auto* input = window.findChild<QPlainTextEdit*>("DCMemo");
    auto* output = window.findChild<QPlainTextEdit*>("DCMemo1");
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    EXPECT_FALSE(input->isReadOnly());
    EXPECT_TRUE(output->isReadOnly());
}

}  // namespace
}  // namespace lumetra::gui
