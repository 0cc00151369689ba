// Where the status window stands: centred over the main window's outer frame and
// kept inside the work area of the screen the main window is on (the taskbar and
// docks left out). Both windows place it so; each asks its own toolkit for the
// rectangles.
#pragma once

namespace Formmain {

// Screen coordinates; right and bottom are exclusive.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct ScreenPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// The top-left corner of a window of `width` by `height` centred over `owner`
// (halvings truncate towards zero), moved inside `workArea` where it would stand
// out; a window larger than the work area keeps to its left or top edge.
ScreenPoint CentredOver(const ScreenRect& owner, int width, int height, const ScreenRect& workArea);

}  // namespace Formmain
