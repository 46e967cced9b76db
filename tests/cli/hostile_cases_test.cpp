// The one parameterised test of the hostile-case table (hostile_case.h): each
// area's file instantiates it with its rows.

#include "hostile_case.h"

namespace lumetra::testing {
namespace {

TEST_P(HostileCases, NothingIsLostOrDamaged) {
    const HostileFolder dir;
    GetParam().run(dir);
}

}  // namespace
}  // namespace lumetra::testing
