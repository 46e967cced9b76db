/*
 * Tests the outline entries of a plain sheet engine through a small subclass that turns off the
 * setup dialog and opening after creation, and samples the outline from its own EndDocument. The
 * tests show that the outline list exists only between BeginDoc and EndDoc. Adds made outside a
 * document return -1. Inside a document an entry needs an existing parent or -1, and a page that
 * has already begun.
 */
#include <gtest/gtest.h>

#include "engine/plain_sheet_engine.h"

namespace lumetra::engine {
namespace {

class OutlineWriter : public TgtCustomPlainsheetEngine {
  public:
    OutlineWriter() {
        SetFileExtension("out");
        // Turned off so that BeginDoc and EndDoc in these tests run without a dialog and without
        // opening the created file.
        Preferences().ShowSetupDialog = false;
        Preferences().OpenAfterCreate = false;
    }
    std::size_t entriesAtEndDocument = 0;
    bool listAtEndDocument = false;

  protected:
    // Runs inside EndDoc while the outline still exists; once EndDoc returns TOCItems() is null,
    // so this is the only place the final count can be seen.
    void EndDocument() override {
        listAtEndDocument = TOCItems() != nullptr;
        if (TOCItems()) entriesAtEndDocument = TOCItems()->size();
    }
};

TEST(PlainSheetEngine, LinksAreActiveByDefault) {
    OutlineWriter writer;
    EXPECT_TRUE(writer.PlainSheetPreferences().ActiveHyperLinks);
    EXPECT_FALSE(writer.Preferences().ProcessAfterEachPage);
}

TEST(PlainSheetEngine, OutsideADocumentNothingIsAdded) {
    OutlineWriter writer;
    EXPECT_EQ(writer.TOCItems(), nullptr);
    EXPECT_EQ(writer.AddTOCItem(u"a", -1, 1, 0), -1);
    EXPECT_EQ(writer.AddTOCURLItem(u"a", -1, "http://x.org"), -1);
}

TEST(PlainSheetEngine, OutlineEntriesAndTheirChecks) {
    OutlineWriter writer;
    writer.BeginDoc();
    ASSERT_NE(writer.TOCItems(), nullptr);
    EXPECT_EQ(writer.AddTOCItem(u"Chapter", -1, 1, 12.5), 0);
    // Parent 0 names the Chapter entry added just before; the returned index is the entry's
    // position in the list.
    EXPECT_EQ(writer.AddTOCItem(u"Section", 0, 1, 40), 1);
    EXPECT_EQ(writer.AddTOCURLItem(u"Site", 1, "http://x.org"), 2);

    // Refused: page 0, a page not begun yet, parents -2 and == count.
    EXPECT_EQ(writer.AddTOCItem(u"x", -1, 0, 0), -1);
    // Page 2 is refused only because it has not begun; after NewPage below the same page is
    // accepted.
    EXPECT_EQ(writer.AddTOCItem(u"x", -1, 2, 0), -1);
    EXPECT_EQ(writer.AddTOCItem(u"x", -2, 1, 0), -1);
    EXPECT_EQ(writer.AddTOCItem(u"x", 3, 1, 0), -1);
    EXPECT_EQ(writer.AddTOCURLItem(u"x", 3, "u"), -1);
    EXPECT_EQ(writer.AddTOCURLItem(u"x", -2, "u"), -1);
    ASSERT_EQ(writer.TOCItems()->size(), 3U);

    writer.NewPage();
    EXPECT_EQ(writer.AddTOCItem(u"Later", 2, 2, 5), 3);

    const auto& items = *writer.TOCItems();
    EXPECT_EQ(items[1].Title, u"Section");
    EXPECT_EQ(items[1].ParentIndex, 0);
    EXPECT_EQ(items[1].PageNo, 1);
    EXPECT_EQ(items[1].Y, 40);
    EXPECT_EQ(items[1].X, 0);
    // URL entries are stored with page 0 rather than the current page.
    EXPECT_EQ(items[2].PageNo, 0);
    EXPECT_EQ(items[2].URL, "http://x.org");
    EXPECT_EQ(items[3].PageNo, 2);

    // The writer's EndDocument sees the whole outline; then it is gone.
    writer.EndDoc();
    EXPECT_TRUE(writer.listAtEndDocument);
    EXPECT_EQ(writer.entriesAtEndDocument, 4U);
    EXPECT_EQ(writer.TOCItems(), nullptr);

    // A new document starts with an empty outline.
    writer.BeginDoc();
    EXPECT_TRUE(writer.TOCItems()->empty());
    writer.EndDoc();
}

}  // namespace
}  // namespace lumetra::engine
