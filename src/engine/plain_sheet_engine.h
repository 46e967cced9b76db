#pragma once
// TgtCustomPlainsheetEngine: the base of the page-faithful writers (PDF,
// SVG). Adds to the frame a document outline, which a writer turns into
// bookmarks, and the preference to make text that looks like a link active
// (FindLink, engine/find_link.h, finds it).
//
// The outline list exists from BeginDoc (made before the frame's own steps)
// until after the frame's EndDoc, so the writer's EndDocument sees it
// complete; outside a document it is absent and nothing can be added.

#include <memory>
#include <string>
#include <vector>

#include "engine/document_engine.h"

namespace lumetra::engine {

struct TgtPlainSheetPreferences : TgtPreferences {
    bool ActiveHyperLinks = true;
};

// One outline entry.
struct TgtTOCItem {
    std::u16string Title;
    int PageNo = 0;       // 1-based target page; 0 for a URL entry
    int ParentIndex = 0;  // -1 top level, else an earlier entry's index
    double X = 0;         // target position on the page (X is never set)
    double Y = 0;
    std::string URL;  // set instead of a page target
};

class TgtCustomPlainsheetEngine : public TgtCustomDocumentEngine {
  public:
    // preferences: a descendant's own (nullptr: TgtPlainSheetPreferences).
    explicit TgtCustomPlainsheetEngine(
        std::unique_ptr<TgtPlainSheetPreferences> preferences = nullptr);

    TgtPlainSheetPreferences& PlainSheetPreferences() {
        return static_cast<TgtPlainSheetPreferences&>(Preferences());
    }
    const TgtPlainSheetPreferences& PlainSheetPreferences() const {
        return static_cast<const TgtPlainSheetPreferences&>(Preferences());
    }

    void BeginDoc() override;
    void EndDoc() override;

    // An entry pointing at (0, y) of page pageNo; its index, or -1 (nothing
    // added) outside a document, for a parentIndex not in -1..count-1, or a
    // pageNo not in 1..PageCount().
    int AddTOCItem(const std::u16string& title, int parentIndex, int pageNo, double y);
    // An entry pointing at a URL; -1 under the same conditions except the
    // page's.
    int AddTOCURLItem(const std::u16string& title, int parentIndex, const std::string& url);

    // The outline of the document in progress; nullptr outside one.
    const std::vector<TgtTOCItem>* TOCItems() const { return toc_.get(); }

  private:
    bool CanAdd(int parentIndex) const;

    std::unique_ptr<std::vector<TgtTOCItem>> toc_;
};

}  // namespace lumetra::engine
