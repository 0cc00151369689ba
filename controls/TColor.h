// TColor in a Qt program: the colour type and the named colours come from the
// drawing core (XiColor.h); here a window-system colour, 0x80000000 + n, is
// resolved onto the current Qt palette when it is drawn, so a control follows
// the desktop theme as window-system colours follow the Windows one.
#pragma once

#include "XiColor.h"

#include <QRgb>
#include <QString>

#include <cstdint>
#include <optional>

class QPalette;

namespace Xi {

// The colour as an opaque Qt pixel value (0xFFRRGGBB). A window-system colour is
// looked up in the Active group of `palette`; only its low byte selects the
// entry, as the original colour conversion did.
QRgb ResolveColor(TColor c, const QPalette& palette);

// The same for every colour through this palette, as the drawing core takes it.
ColorResolver PaletteResolver(const QPalette& palette);

// "clBlack", "clBtnFace"... for a colour with a name, otherwise "$" and eight
// upper-case hexadecimal digits ("$00F3F3F3").
QString ColorToString(TColor c);

// Inverse of ColorToString; also takes "$..." and "0x..." hexadecimal and decimal.
std::optional<TColor> StringToColor(const QString& text);

// The layouts name "MS Sans Serif" and "Microsoft Sans Serif", which Linux does
// not have; fontconfig would pick a much wider face. Maps both onto Liberation
// Sans (metric-near). Idempotent; the controls call it themselves, the program
// should call it once at start so that plain labels get it too.
void InstallFontSubstitutions();

}  // namespace Xi
