#include "Placement.h"

#include <algorithm>

namespace Formmain {

namespace {

int KeepInside(int start, int size, int areaStart, int areaEnd) {
    // The far edge first, so that the near edge wins for a window larger than the area.
    return std::max(areaStart, std::min(start, areaEnd - size));
}

}  // namespace

ScreenPoint CentredOver(const ScreenRect& owner, int width, int height, const ScreenRect& workArea) {
    const int left = owner.left + (owner.right - owner.left - width) / 2;
    const int top = owner.top + (owner.bottom - owner.top - height) / 2;
    return {KeepInside(left, width, workArea.left, workArea.right),
            KeepInside(top, height, workArea.top, workArea.bottom)};
}

}  // namespace Formmain
