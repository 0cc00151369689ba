// Where the status window stands: centred over the main window, inside the work
// area of the main window's screen, which may lie at negative coordinates.
#include <gtest/gtest.h>

#include "Placement.h"

namespace {

using Formmain::CentredOver;
using Formmain::ScreenPoint;
using Formmain::ScreenRect;

TEST(Placement, CentredOverTheOwnerAndKeptInsideTheWorkArea) {
    struct Case {
        const char* what;
        ScreenRect owner;
        ScreenRect work;
        ScreenPoint expected;
    };
    const ScreenRect primary{0, 0, 1024, 728};       // a taskbar of 40 below
    const ScreenRect leftOfIt{-1280, -200, 0, 824};  // a second monitor left of the primary
    const Case cases[] = {
        {"centred", {0, 0, 379, 211}, primary, {32, 58}},
        {"odd differences truncate", {200, 150, 587, 390}, primary, {236, 223}},
        {"owner smaller: -13 / 2 is -6", {100, 100, 401, 181}, primary, {94, 94}},
        {"partly off the left edge", {-100, 300, 279, 511}, primary, {0, 358}},
        {"partly off the top", {300, -100, 679, 111}, primary, {332, 0}},
        {"partly off the right edge", {900, 300, 1279, 511}, primary, {710, 358}},
        {"over the taskbar", {300, 600, 679, 811}, primary, {332, 634}},
        {"on a monitor at negative coordinates", {-700, -150, -321, 61}, leftOfIt, {-668, -92}},
        {"off that monitor's top left", {-1400, -300, -1021, -89}, leftOfIt, {-1280, -200}},
        {"larger than the work area keeps to its top left", {0, 0, 379, 211}, {0, 0, 200, 50}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScreenPoint at = CentredOver(c.owner, 314, 94, c.work);
        EXPECT_EQ(at.x, c.expected.x);
        EXPECT_EQ(at.y, c.expected.y);
    }
}

}  // namespace
