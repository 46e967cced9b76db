#include "engine/items.h"

namespace lumetra::engine {

double TgtTableItem::Height() const {
    double h = 0;
    for (const TgtTableRow& row : Rows) h += row.Height;
    return h;
}

}  // namespace lumetra::engine
