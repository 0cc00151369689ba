/*
 * Checks the TColor helpers. A plain colour is stored as 0x00BBGGRR and becomes an opaque QRgb
 * with red and blue swapped. A system colour resolves to an entry of the palette's Active group,
 * or to black when its number has no entry. Colours convert to and from names or $-prefixed hex
 * text, and the layout font families are substituted by Liberation Sans.
 */
#include "TColor.h"
#include "TestSupport.h"

#include <QFont>
#include <QFontInfo>
#include <QPalette>

#include <gtest/gtest.h>

#include <vector>

// Worked example: 0x37BEFF has red 0xFF, green 0xBE and blue 0x37, so PlainToRgb gives 0xFFFFBE37.
// RgbToColor drops the alpha and swaps the bytes back.
TEST(TColor, PlainColoursAreBlueGreenRedWithRedInTheLowByte) {
    EXPECT_EQ(Xi::PlainToRgb(clRed), 0xFFFF0000u);
    EXPECT_EQ(Xi::PlainToRgb(clBlue), 0xFF0000FFu);
    EXPECT_EQ(Xi::PlainToRgb(0x37BEFF), 0xFFFFBE37u);
    EXPECT_EQ(Xi::RgbToColor(0xFFFFBE37u), 0x37BEFF);
    QPalette pal;
    // A plain colour ignores the palette, even a default one.
    EXPECT_EQ(Xi::ResolveColor(0x00123456, pal), 0xFF563412u);
}

TEST(TColor, WindowSystemColoursResolveOntoThePalette) {
    QPalette pal;
    // Only the Active group is set, so these cases pass only if ResolveColor reads that group.
    pal.setColor(QPalette::Active, QPalette::Button, QColor(0x11, 0x22, 0x33));
    pal.setColor(QPalette::Active, QPalette::WindowText, QColor(0x44, 0x55, 0x66));
    pal.setColor(QPalette::Active, QPalette::Highlight, QColor(0x77, 0x88, 0x99));
    pal.setColor(QPalette::Active, QPalette::Base, QColor(0xAA, 0xBB, 0xCC));
    pal.setColor(QPalette::Active, QPalette::ButtonText, QColor(0x01, 0x02, 0x03));
    struct Case {
        TColor color;
        QRgb expected;
    };
    const std::vector<Case> cases = {
        {clBtnFace, 0xFF112233u},     {clWindowText, 0xFF445566u}, {clHighlight, 0xFF778899u},
        {clWindow, 0xFFAABBCCu},      {clBtnText, 0xFF010203u},
        // Only the low byte picks the entry, as the original conversion did.
        {static_cast<TColor>(0x8000010F), 0xFF112233u},
        // Numbers the window system does not define are black.
        {Xi::SystemColor(25), 0xFF000000u}, {Xi::SystemColor(77), 0xFF000000u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Xi::ResolveColor(c.color, pal), c.expected) << std::hex << c.color;
}

TEST(TColor, NamesAndHexTextRoundTrip) {
    struct Case {
        TColor color;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0x000000, "clBlack"},           {0xFFFFFF, "clWhite"},        {0x808080, "clGray"},
        {0x0000FF, "clRed"},             {0xC0DCC0, "clMoneyGreen"},   {0xA4A0A0, "clMedGray"},
        {clBtnFace, "clBtnFace"},        {clWindowText, "clWindowText"}, {clMenuBar, "clMenuBar"},
        {clHotLight, "clHotLight"},      {clNone, "clNone"},           {clDefault, "clDefault"},
        {0xF3F3F3, "$00F3F3F3"},         {0x37BEFF, "$0037BEFF"},
        {Xi::SystemColor(25), "$80000019"},  // no name for 25
        {-1, "$FFFFFFFF"},
    };
    // Each text must both come out of ColorToString and parse back to the same value, including -1
    // as $FFFFFFFF.
    for (const auto& c : cases) {
        EXPECT_EQ(Xi::ColorToString(c.color), QString::fromLatin1(c.text));
        const auto back = Xi::StringToColor(QString::fromLatin1(c.text));
        ASSERT_TRUE(back.has_value()) << c.text;
        EXPECT_EQ(*back, c.color) << c.text;
    }
    // Parsing also accepts a 0x prefix and plain decimal: 16777215 is 0xFFFFFF.
    EXPECT_EQ(Xi::StringToColor(QStringLiteral("0x0000FF")), clRed);
    EXPECT_EQ(Xi::StringToColor(QStringLiteral("16777215")), clWhite);
    EXPECT_FALSE(Xi::StringToColor(QStringLiteral("clNoSuchColour")).has_value());
    // Nine hex digits exceed 32 bits, and the parser refuses them instead of truncating.
    EXPECT_FALSE(Xi::StringToColor(QStringLiteral("$1FFFFFFFF")).has_value());
}

TEST(TColor, LayoutFontsAreSubstitutedByLiberationSans) {
    Xi::InstallFontSubstitutions();
    for (const char* name : {"MS Sans Serif", "Microsoft Sans Serif"})
        EXPECT_EQ(QFont::substitute(QString::fromLatin1(name)).compare(QStringLiteral("Liberation Sans"),
                                                                       Qt::CaseInsensitive),
                  0)
            << name;
    QFont f(QStringLiteral("Microsoft Sans Serif"));
    f.setPixelSize(16);
    // QFontInfo reports the family actually matched, so this check also needs Liberation Sans
    // installed on the machine.
    EXPECT_EQ(QFontInfo(f).family(), QStringLiteral("Liberation Sans"));
}
