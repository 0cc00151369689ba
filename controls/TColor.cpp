#include "TColor.h"

#include <QFont>
#include <QPalette>

#include <mutex>
#include <utility>

namespace Xi {

namespace {

// Which palette entry stands for each window-system colour number. Numbers the
// window system does not define (25, above 30) come out black, as the
// system's own colour lookup gives zero for them.
std::pair<QPalette::ColorGroup, QPalette::ColorRole> PaletteEntry(std::uint32_t n, bool& known) {
    known = true;
    using P = QPalette;
    switch (n) {
    case 0: return {P::Active, P::Button};                 // scroll-bar track
    case 1: return {P::Active, P::Dark};                   // desktop
    case 2: return {P::Active, P::Highlight};              // active caption
    case 3: return {P::Inactive, P::Mid};                  // inactive caption
    case 4: return {P::Active, P::Window};                 // menu
    case 5: return {P::Active, P::Base};                   // window background
    case 6: return {P::Active, P::Shadow};                 // window frame
    case 7: return {P::Active, P::WindowText};             // menu text
    case 8: return {P::Active, P::WindowText};             // window text
    case 9: return {P::Active, P::HighlightedText};        // caption text
    case 10: return {P::Active, P::Window};                // active border
    case 11: return {P::Inactive, P::Window};              // inactive border
    case 12: return {P::Active, P::Dark};                  // MDI background
    case 13: return {P::Active, P::Highlight};
    case 14: return {P::Active, P::HighlightedText};
    case 15: return {P::Active, P::Button};                // button face
    case 16: return {P::Active, P::Dark};                  // button shadow
    case 17: return {P::Disabled, P::WindowText};          // grey text
    case 18: return {P::Active, P::ButtonText};
    case 19: return {P::Inactive, P::HighlightedText};     // inactive caption text
    case 20: return {P::Active, P::Light};                 // button highlight
    case 21: return {P::Active, P::Shadow};                // 3-D dark shadow
    case 22: return {P::Active, P::Midlight};              // 3-D light
    case 23: return {P::Active, P::ToolTipText};
    case 24: return {P::Active, P::ToolTipBase};
    case 26: return {P::Active, P::Link};                  // hot-tracked item
    case 27: return {P::Active, P::Highlight};             // gradient of active caption
    case 28: return {P::Inactive, P::Mid};                 // gradient of inactive caption
    case 29: return {P::Active, P::Highlight};             // menu highlight
    case 30: return {P::Active, P::Window};                // menu bar
    default: known = false; return {P::Active, P::Window};
    }
}

}  // namespace

QRgb ResolveColor(TColor c, const QPalette& palette) {
    if (!IsSystemColor(c)) return PlainToRgb(c & 0x00FFFFFF);
    bool known = false;
    const auto [group, role] = PaletteEntry(static_cast<std::uint32_t>(c) & 0xFFu, known);
    if (!known) return 0xFF000000u;
    return palette.color(group, role).rgb() | 0xFF000000u;
}

ColorResolver PaletteResolver(const QPalette& palette) {
    return [palette](TColor c) { return ResolveColor(c, palette); };
}

QString ColorToString(TColor c) { return QString::fromStdString(ColorName(c)); }

std::optional<TColor> StringToColor(const QString& text) { return ParseColor(text.toStdString()); }

void InstallFontSubstitutions() {
    static std::once_flag once;
    std::call_once(once, [] {
        QFont::insertSubstitution(QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    });
}

}  // namespace Xi
