// No writer ever writes a cell twice: every text run of a page ends in a
// cell of its own, also where the layout leaves two runs in one place (runs
// drawn at one position, runs of a line drawn in a linked face), so no text
// is lost to a later cell.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/output_file.h"
#include "excel_records.h"
#include "flat_sheet_support.h"
#include "sheet/excel_engine.h"
#include "sheet/lotus_engine.h"
#include "sheet/quattro_pro_engine.h"
#include "support/files.h"
#include "support/quiet_engine.h"
#include "support/temp_dir.h"

namespace lumetra::sheet {
namespace {

using testing::ParseRecords;
using testing::Record;
using testing::U16At;

// A label as a writer wrote it: its cell and its bytes.
struct Label {
    int row = 0;
    int column = 0;
    std::string bytes;
};

// The file of a document drawn by `draw`, written to memory.
std::string Written(TgtCustomSpreadSheetEngine& e, const std::function<void()>& draw) {
    lumetra::testing::MakeQuiet(e);
    engine::MemorySink sink;
    e.UserStream = &sink;
    e.Preferences().OutputToUserStream = true;
    e.BeginDoc();
    draw();
    e.EndDoc();
    return {sink.Data().begin(), sink.Data().end()};
}

std::vector<Label> LotusLabels(const std::string& file) {
    std::vector<Label> labels;
    for (const Record& r : ParseRecords(file)) {
        if (r.number != 0x000F) continue;
        // format, column, row, prefix, text, zero
        labels.push_back({U16At(r.body, 3), U16At(r.body, 1), r.body.substr(6, r.body.size() - 7)});
    }
    return labels;
}

std::vector<Label> QuattroLabels(const std::string& file) {
    std::vector<Label> labels;
    for (const Record& r : ParseRecords(file)) {
        if (r.number != 0x000F) continue;
        // column, 0, row, style, prefix, text, zero
        labels.push_back({U16At(r.body, 2), static_cast<unsigned char>(r.body[0]),
                          r.body.substr(7, r.body.size() - 8)});
    }
    return labels;
}

std::vector<Label> ExcelLabels(const std::string& file) {
    const xlstest::Workbook book =
        xlstest::ReadWorkbook(std::vector<std::uint8_t>(file.begin(), file.end()));
    std::vector<Label> labels;
    for (const xlstest::BiffRec& r : book.Find(0, 0x0204)) {
        labels.push_back({r.U16(0), r.U16(2), xlstest::LabelText(r)});
    }
    return labels;
}

struct Writer {
    const char* name;
    std::function<std::unique_ptr<TgtCustomSpreadSheetEngine>()> make;
    std::function<std::vector<Label>(const std::string&)> labels;
};

std::vector<Writer> Writers() {
    return {
        {"wk1", [] { return std::make_unique<TgtLotusEngine>(); }, LotusLabels},
        {"wb1", [] { return std::make_unique<TgtQuattroProEngine>(); }, QuattroLabels},
        {"xls", [] { return std::make_unique<TgtExcelEngine>(); }, ExcelLabels},
    };
}

void ExpectOneLabelPerCell(const std::vector<Label>& labels) {
    std::set<std::pair<int, int>> cells;
    for (const Label& l : labels) {
        EXPECT_TRUE(cells.insert({l.row, l.column}).second)
            << "cell " << l.row << "," << l.column << " written twice (" << l.bytes << ")";
    }
}

TEST(OneCellPerRun, RunsDrawnAtOnePlaceKeepTheirTextInCellsOfTheirOwn) {
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        const std::unique_ptr<TgtCustomSpreadSheetEngine> e = w.make();
        const std::string file = Written(*e, [&] {
            e->TextOut(0, 0, u"under");
            e->TextOut(0, 0, u"over");
            e->TextOut(200, 0, u"right");
            e->TextOut(0, 40, u"next");
            // Placed in a cell a run of the layout already holds.
            e->CellTextOut(0, 0, ckText, 0, u"placed");
        });
        const std::vector<Label> labels = w.labels(file);
        ExpectOneLabelPerCell(labels);
        std::multiset<std::string> texts;
        for (const Label& l : labels) texts.insert(l.bytes);
        EXPECT_EQ(texts, (std::multiset<std::string>{"under", "over", "right", "next", "placed"}));
        // The second of two runs at one place goes to the right of the
        // first, in its row.
        int underColumn = -1;
        int overColumn = -1;
        for (const Label& l : labels) {
            if (l.bytes == "under") underColumn = l.column;
            if (l.bytes == "over") overColumn = l.column;
        }
        EXPECT_GT(overColumn, underColumn);
    }
}

TEST(OneCellPerRun, ASourceWithLinkedFacesLosesNoRun) {
    // Laid out by the real rich-text renderer: the CJK and Arabic runs are
    // drawn in faces linked to Courier New, and may sit apart from the
    // line's top.
    const std::vector<std::string> lines = {
        "const char *k = \"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\"; // \xE4\xB8\xAD\xE6\x96\x87 "
        "\xE6\xB3\xA8\xE9\x87\x8A",
        "const char *a = \"\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7\"; // x",
        "int plain = 1; /* \"q\" */",
    };
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        lumetra::testing::TempDir dir;
        const std::unique_ptr<TgtCustomSpreadSheetEngine> e = w.make();
        lumetra::testing::MakeQuiet(*e);
        e->SetFileName(dir / "linked");
        testing::RenderColouredSource(*e, lines, dir / "");
        const std::string file =
            lumetra::testing::ReadFile(dir / (std::string("linked.") + e->FileExtension()));
        const std::vector<Label> labels = w.labels(file);
        ExpectOneLabelPerCell(labels);
        // Every "?" counted shows in a cell, and only those.
        std::size_t shown = 0;
        for (const Label& l : labels) shown += std::count(l.bytes.begin(), l.bytes.end(), '?');
        EXPECT_EQ(shown, e->UnencodableCharacters());
        // The quote marks beside the linked runs, none lost.
        std::size_t quotes = 0;
        for (const Label& l : labels) quotes += std::count(l.bytes.begin(), l.bytes.end(), '"');
        EXPECT_EQ(quotes, 6U);
    }
}

}  // namespace
}  // namespace lumetra::sheet
