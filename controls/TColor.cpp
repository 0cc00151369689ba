#include "TColor.h"

#include <QFont>
#include <QPalette>

#include <array>
#include <mutex>
#include <utility>

namespace Xi {

namespace {

struct NamedColor {
    TColor value;
    const char* name;
};

// The class library's table of named colours, in its order.
constexpr std::array<NamedColor, 52> kNamedColors{{
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuBar, "clMenuBar"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
}};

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

QString ColorToString(TColor c) {
    for (const auto& nc : kNamedColors)
        if (nc.value == c) return QString::fromLatin1(nc.name);
    return QStringLiteral("$%1").arg(static_cast<std::uint32_t>(c), 8, 16, QLatin1Char('0')).toUpper();
}

std::optional<TColor> StringToColor(const QString& text) {
    const QString t = text.trimmed();
    for (const auto& nc : kNamedColors)
        if (t.compare(QLatin1String(nc.name), Qt::CaseInsensitive) == 0) return nc.value;
    bool ok = false;
    qulonglong v = 0;
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toULongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toULongLong(&ok, 16);
    else {
        const qlonglong s = t.toLongLong(&ok, 10);
        if (ok && (s < INT32_MIN || s > static_cast<qlonglong>(UINT32_MAX))) return std::nullopt;
        v = static_cast<qulonglong>(s) & 0xFFFFFFFFull;
    }
    if (!ok || v > UINT32_MAX) return std::nullopt;
    return static_cast<TColor>(static_cast<std::uint32_t>(v));
}

void InstallFontSubstitutions() {
    static std::once_flag once;
    std::call_once(once, [] {
        QFont::insertSubstitution(QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    });
}

}  // namespace Xi
