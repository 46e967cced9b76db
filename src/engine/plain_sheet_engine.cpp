/*
 * Keeps a document outline alongside the frame's document. The list is created just before the
 * frame's BeginDoc and released after its EndDoc, so TOCItems is null outside a document. Entries
 * are appended and identified by their index. A parent must already exist, so parents always come
 * before their children.
 */
#include "engine/plain_sheet_engine.h"

#include <utility>

namespace lumetra::engine {
namespace {

// Gives the frame a default object when none is passed, so the downcast in PlainSheetPreferences
// always finds a TgtPlainSheetPreferences.
std::unique_ptr<TgtPlainSheetPreferences> OrDefault(
    std::unique_ptr<TgtPlainSheetPreferences> preferences) {
    if (!preferences) preferences = std::make_unique<TgtPlainSheetPreferences>();
    return preferences;
}

}  // namespace

TgtCustomPlainsheetEngine::TgtCustomPlainsheetEngine(
    std::unique_ptr<TgtPlainSheetPreferences> preferences)
    : TgtCustomDocumentEngine(OrDefault(std::move(preferences))) {}

void TgtCustomPlainsheetEngine::BeginDoc() {
    if (DocumentInProgress()) return;
    toc_ = std::make_unique<std::vector<TgtTOCItem>>();
    TgtCustomDocumentEngine::BeginDoc();
    if (!DocumentInProgress()) toc_.reset();  // cancelled or failed
}

void TgtCustomPlainsheetEngine::EndDoc() {
    if (!DocumentInProgress()) return;
    // Freed also when the writer fails, so no outline outlives its document.
    struct Release {
        std::unique_ptr<std::vector<TgtTOCItem>>& toc;
        // Runs after the frame's EndDoc returns or throws.
        ~Release() { toc.reset(); }
    } release{toc_};
    TgtCustomDocumentEngine::EndDoc();
}

bool TgtCustomPlainsheetEngine::CanAdd(int parentIndex) const {
    // With three entries, -1, 0, 1 and 2 are accepted, so a parent is always an earlier entry.
    return DocumentInProgress() && toc_ && parentIndex >= -1 &&
           parentIndex < static_cast<int>(toc_->size());
}

int TgtCustomPlainsheetEngine::AddTOCItem(const std::u16string& title, int parentIndex, int pageNo,
                                          double y) {
    if (!CanAdd(parentIndex) || pageNo < 1 || pageNo > PageCount()) return -1;
    TgtTOCItem item;
    item.Title = title;
    item.PageNo = pageNo;
    item.ParentIndex = parentIndex;
    item.Y = y;
    toc_->push_back(std::move(item));
    return static_cast<int>(toc_->size()) - 1;
}

int TgtCustomPlainsheetEngine::AddTOCURLItem(const std::u16string& title, int parentIndex,
                                             const std::string& url) {
    // There is no page check here, and a URL entry keeps PageNo 0.
    if (!CanAdd(parentIndex)) return -1;
    TgtTOCItem item;
    item.Title = title;
    item.ParentIndex = parentIndex;
    item.URL = url;
    toc_->push_back(std::move(item));
    return static_cast<int>(toc_->size()) - 1;
}

}  // namespace lumetra::engine
