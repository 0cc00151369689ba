#!/usr/bin/env python3
"""Compares two screenshots of the same window pixel by pixel outside the
places where text is drawn (the fonts differ between the two systems).

    compare_screens.py main|status LINUX.png WINDOWS.png

Prints the number of differing pixels and the first few; exits 1 when any
differ. Needs ImageMagick's `convert` to read the images.
"""
import subprocess
import sys

# Text boxes of each window, from its layout, widened to the whole row band
# inside the frame (a label sized to another font's text is wider or narrower),
# and the install button's caption between its focus rectangle's sides.
TEXT = {
    "main": (379, 211, [(1, 4, 378, 28), (1, 22, 378, 42), (1, 54, 378, 71), (1, 70, 378, 87),
                        (1, 102, 378, 119), (100, 148, 277, 182)]),
    "status": (314, 94, [(1, 38, 313, 62)]),
}


def pixels(path, width, height):
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    if len(raw) != width * height * 3:
        raise SystemExit("%s is not %dx%d" % (path, width, height))
    return raw


def main():
    kind, a_path, b_path = sys.argv[1:4]
    width, height, boxes = TEXT[kind]
    a = pixels(a_path, width, height)
    b = pixels(b_path, width, height)
    differ = []
    for y in range(height):
        for x in range(width):
            if any(l <= x < r and t <= y < btm for (l, t, r, btm) in boxes):
                continue
            i = (y * width + x) * 3
            if a[i:i + 3] != b[i:i + 3]:
                differ.append((x, y, a[i:i + 3].hex(), b[i:i + 3].hex()))
    print("%s: %d pixels differ outside the text" % (kind, len(differ)))
    for d in differ[:10]:
        print("  at %d,%d: %s vs %s" % d)
    sys.exit(1 if differ else 0)


if __name__ == "__main__":
    main()
