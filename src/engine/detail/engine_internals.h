#pragma once
// The private parts of TgtCustomDocumentEngine that its source files share.

#include <memory>
#include <optional>
#include <string>

#include "engine/document_engine.h"

namespace lumetra::engine {

// A saved drawing state.
struct TgtCustomDocumentEngine::EngineState {
    TFont font;
    TPen pen;
    TBrush brush;
    TgtImageSettings imageSettings;
    TgtTextFormatting textFormatting;
    TgtTableSettings tableSettings;
    TgtPageSettings page;
    TgtTextEffects textEffects;
};

// The open paragraph: the lines placed on the current page so far and the
// text of the line still being written.
struct TgtCustomDocumentEngine::Paragraph {
    std::unique_ptr<TgtParagraphItem> item;  // lines on the current page
    std::u16string pending;                  // the unfinished last line
    double y = 0;                            // where the next line goes
    bool firstLinePlaced = false;
};

// The open table: the part on the current page.
struct TgtCustomDocumentEngine::Table {
    explicit Table(double factor) : view(&columns, factor) {}
    std::vector<TgtColumn> columns;
    TgtColumns view;                     // what BeginTable hands out
    std::unique_ptr<TgtTableItem> item;  // the rows on the current page
    double x = 0;
    bool rowOpen = false;
    // A row on its way to the next page.
    std::optional<TgtTableRow> carried;
};

}  // namespace lumetra::engine
