// Adjustments a window layout needs after it is built.
#pragma once

class QLabel;
class QWidget;

namespace Forms {

// The layouts give font sizes in points, as the layout editor shows them; the
// windows were designed for whole-pixel character heights at 96 dots per inch
// (8 pt = 11 px, 10 pt = 13 px, 12 pt = 16 px). Qt would scale points to
// fractional pixel sizes, so every font the layout sets is pinned to the rounded
// pixel height: the labels then measure as designed, on any screen.
void UseDesignPixelHeights(QWidget* form);

// Sizes a label to its text. The layout's box is the text's box in the design
// font; the font that stands in for it here is a little narrower or wider, so a
// centred label keeps the box's centre and any other keeps its left edge.
void SizeToText(QLabel* label);

}  // namespace Forms
