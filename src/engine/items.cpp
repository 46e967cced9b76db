/*
 * Works out a table's height as the sum of its rows' heights, and decides whether a writer may
 * reuse a picture made for an earlier placement of an image.
 */
#include "engine/items.h"

namespace lumetra::engine {

double TgtTableItem::Height() const {
    double h = 0;
    for (const TgtTableRow& row : Rows) h += row.Height;
    return h;
}

bool PictureSizeServes(const TgtImageSettings& earlier, double earlierWidth, double earlierHeight,
                       const TgtImageItem& item, double naturalWidth, double naturalHeight,
                       bool bothSides) {
    const TgtImageSettings& s = item.ImageSettings;
    // a: the earlier picture was made at the natural size; b: the new item's picture would be made
    // at the natural size.
    const bool a = earlier.Stretch, b = s.Stretch || !s.SizeBySourceDPI;
    if (a && b) return true;
    if (!a && !b) {
        bool match = item.Width == earlierWidth && item.Height == earlierHeight;
        if (match && earlier.Centre != s.Centre) {
            match = naturalWidth == earlierWidth && naturalHeight == earlierHeight;
        } else if (match && earlier.Centre && s.Centre && naturalWidth == earlierWidth &&
                   naturalHeight == earlierHeight) {
            match = naturalWidth <= item.Width && naturalHeight <= item.Height;
        }
        return match;
    }
    // Only one side is made at the natural size: that size is compared with the size the other
    // side asked for. A natural size of 100x50 against a request of 100x60 passes only when
    // bothSides is false.
    const double w = a ? item.Width : earlierWidth;
    const double h = a ? item.Height : earlierHeight;
    return bothSides ? naturalWidth == w && naturalHeight == h
                     : naturalWidth == w || naturalHeight == h;
}

}  // namespace lumetra::engine
