// The named colour schemes, the colour write path and the text export, checked
// against the published tables as data.
#include "TestSupport.h"
#include "Xibutton.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace Xibutton;

namespace {

using Column = std::array<TColor, ColorCount>;
// The tests compare with ==, so a -1 entry always means "expect whatever the index held before the
// scheme was applied"; no scheme's own colour can be written as -1 in this table.
constexpr TColor U = -1;  // "unchanged" in the solid schemes' Grad rows

// One row per named scheme: the value Gradient() must report once the scheme is applied, and the
// full colour column it must leave behind.
struct SchemeCase {
    TColorScheme scheme;
    bool gradient;
    Column colors;  // by index: per look Face, Grad, Dark, Light, Border, Text; then FocusRect
};

// Built once as a function-local static and returned by reference. The tests below index it by
// scheme value, as in Schemes()[csNeoSilver], so each row's position must equal its enum's numeric
// value. Reordering or inserting rows breaks those lookups without a compile error. Every column
// holds ColorCount entries: four looks of six, then the focus rectangle.
const std::vector<SchemeCase>& Schemes() {
    static const std::vector<SchemeCase> cases = {
        {csNeoDesert, true, {0xC6ECFF, 0x37BEFF, 0x009CE8, 0xB9E7FF, 0x005680, 0, 0xB3E7FF, 0x00A3F0, 0x008ED2,
                             0x95DAFF, 0x005680, 0, 0x2BBAFF, 0x77D2FF, 0x8AD9FF, 0x0077B7, 0x0070A6, 0, 0xEEEEEE,
                             0xFFFFFF, 0xD2D2D2, 0xFFFFFF, 0x808080, 0x808080, 0x4080FF}},
        {csNeoSky, true, {0xFFEEDD, 0xFFB66C, 0xFFA851, 0xFFECD9, 0xB35900, 0, 0xFFEBD7, 0xFFA346, 0xFF9E3E,
                          0xFFE4CA, 0xB35900, 0, 0xFFB366, 0xFFCE9D, 0xFFD3A8, 0xFF9E3E, 0xB35900, 0, 0xEEEEEE,
                          0xFFFFFF, 0xD2D2D2, 0xFFFFFF, 0x808080, 0x808080, 0xFFA953}},
        {csNeoGrass, true, {0xDDF9E8, 0x5EDF8E, 0x24B95C, 0xCBF5DB, 0x156F37, 0, 0xBFF2D2, 0x3DD877, 0x23B459,
                            0xB5F0CB, 0x17793D, 0, 0x4EDC83, 0x80E6A6, 0x89E7AC, 0x177D3E, 0x167439, 0, 0xEEEEEE,
                            0xFFFFFF, 0xD2D2D2, 0xFFFFFF, 0x808080, 0x808080, 0x24B95C}},
        {csNeoSilver, true, {0xF3F3F3, 0xBCBCBC, 0xA7A7A7, 0xF7F7F7, 0x626262, 0, 0xF0F0F0, 0xA6A6A6, 0xA2A2A2,
                             0xEEEEEE, 0x757575, 0, 0xCACACA, 0xDADADA, 0xE9E9E9, 0x7C7C7C, 0x4E4E4E, 0, 0xEEEEEE,
                             0xFFFFFF, 0xD2D2D2, 0xFFFFFF, 0x808080, 0x808080, 0xADADAD}},
        {csNeoRose, true, {0xE8E8FF, 0x9595FF, 0x8282FF, 0xDDDDFF, 0x00009D, 0, 0xDFDFFF, 0x7777FF, 0x6A6AFF,
                           0xD7D7FF, 0x00009D, 0, 0xA6A6FF, 0xB9B9FF, 0xCECEFF, 0x5E5EFF, 0x00009D, 0, 0xEEEEEE,
                           0xFFFFFF, 0xD2D2D2, 0xFFFFFF, 0x808080, 0x808080, 0x5E5EFF}},
        {csNeoSun, true, {0xF0FFFF, 0x20D8F9, 0x00BBBB, 0xF2FFFF, 0x006464, 0, 0xD5FCFF, 0x05BCDC, 0x00A6A6,
                          0xCCFFFF, 0x006464, 0, 0x05D1F5, 0x66F0FB, 0x66F3FF, 0x008484, 0x006464, 0, 0xEEEEEE,
                          0xFFFFFF, 0xD2D2D2, 0xFFFFFF, 0x808080, 0x808080, 0x00BBBB}},
        {csDesert, false, {0x95DDFF, U, 0x009CE8, 0xB9E7FF, 0x005680, 0, 0x6FD0FF, U, 0x008ED2, 0x95DAFF,
                           0x005680, 0, 0x6FD0FF, U, 0x8AD9FF, 0x0077B7, 0x0070A6, 0, 0xE2E2E2, U, 0xD8D8D8,
                           0xEAEAEA, 0xC4C4C4, 0x808080, 0x4080FF}},
        {csGrass, false, {0x98EBB7, U, 0x24B95C, 0xCBF5DB, 0x156F37, 0, 0x68E196, U, 0x23B459, 0xB5F0CB,
                          0x17793D, 0, 0x4EDC83, U, 0x89E7AC, 0x177D3E, 0x167439, 0, 0xE2E2E2, U, 0xD8D8D8,
                          0xEAEAEA, 0xC4C4C4, 0x808080, 0x00A421}},
        {csSky, false, {0xFFE0C1, U, 0xFFA953, 0xFFECD9, 0xB35900, 0, 0xFFCD9B, U, 0xFFB164, 0xFFE4CA, 0xB35900,
                        0, 0xFFC082, U, 0xFFD3A8, 0xFF9122, 0xB35900, 0, 0xE2E2E2, U, 0xD8D8D8, 0xEAEAEA,
                        0xC4C4C4, 0x808080, 0xDC9B14}},
        {csSun, false, {0xA8FFFF, U, 0x00BBBB, 0xF2FFFF, 0x006464, 0, 0x66F3FF, U, 0x00A6A6, 0xCCFFFF, 0x006464,
                        0, 0x22EEFF, U, 0x66F3FF, 0x008484, 0x006464, 0, 0xE2E2E2, U, 0xD8D8D8, 0xEAEAEA,
                        0xC4C4C4, 0x808080, 0x008CF4}},
        {csRose, false, {0xC6C6FF, U, 0x8282FF, 0xDDDDFF, 0x00009D, 0, 0xB0B0FF, U, 0x6A6AFF, 0xD7D7FF, 0x00009D,
                         0, 0x9F9FFF, U, 0x8888FF, 0x5E5EFF, 0x00009D, 0, 0xE2E2E2, U, 0xD8D8D8, 0xEAEAEA,
                         0xC4C4C4, 0x808080, 0x5E5EFF}},
        {csSilver, false, {0xE0E0E0, U, 0xAEAEAE, 0xF7F7F7, 0x626262, 0, 0xCFCFCF, U, 0x797979, 0xEEEEEE,
                           0x757575, 0, 0xD3D3D3, U, 0xE9E9E9, 0x7C7C7C, 0x4E4E4E, 0, 0xE2E2E2, U, 0xD8D8D8,
                           0xEAEAEA, 0xC4C4C4, 0x808080, 0x8A8A8A}},
    };
    return cases;
}

// Distinct values that no scheme uses, to see what a scheme leaves alone.
TColor Marker(int index) { return 0x010203 + index; }

}  // namespace

// Every index starts at a distinct marker, so a scheme that skips an index fails here. For a solid
// scheme the Grad slots marked U must still hold their markers: for csDesert, index 1 stays
// Marker(1) = 0x010204.
TEST(ButtonSchemes, EachSchemeWritesItsColumnAndGradientAndReadsBackItsName) {
    for (const auto& c : Schemes()) {
        TXiButton b;
        for (int i = 0; i < ColorCount; ++i) b.SetColors(i, Marker(i));
        // Starting Gradient opposite to the scheme's value proves that SetColorScheme sets the
        // flag itself.
        b.SetGradient(!c.gradient);
        b.SetColorScheme(c.scheme);
        EXPECT_EQ(b.ColorScheme(), c.scheme);
        EXPECT_EQ(b.Gradient(), c.gradient) << int(c.scheme);
        for (int i = 0; i < ColorCount; ++i) {
            const TColor expected = c.colors[i] == U ? Marker(i) : c.colors[i];
            EXPECT_EQ(b.Color(i), expected) << "scheme " << int(c.scheme) << " index " << i;
        }
    }
}

TEST(ButtonSchemes, EveryPropertyWritesItsOwnIndexAndMarksTheSchemeCustom) {
    // names[i] must be the property for colour index i, since Color(i) is checked below. Within
    // each look Dark comes before Light here, the reverse of the export order.
    const char* names[ColorCount] = {
        "ColorFace",         "ColorGrad",         "ColorDark",          "ColorLight",          "ColorBorder",
        "ColorText",         "OverColorFace",     "OverColorGrad",      "OverColorDark",       "OverColorLight",
        "OverColorBorder",   "OverColorText",     "DownColorFace",      "DownColorGrad",       "DownColorDark",
        "DownColorLight",    "DownColorBorder",   "DownColorText",      "DisabledColorFace",   "DisabledColorGrad",
        "DisabledColorDark", "DisabledColorLight", "DisabledColorBorder", "DisabledColorText", "ColorFocusRect"};
    const Column& silver = Schemes()[csNeoSilver].colors;
    for (int i = 0; i < ColorCount; ++i) {
        TXiButton b;
        b.SetColorScheme(csNeoSilver);
        // Unchanged value still counts as a change of scheme.
        ASSERT_TRUE(b.setProperty(names[i], QVariant::fromValue<TColor>(silver[i]))) << names[i];
        // QObject::setProperty returns true only for a property declared to the meta-object, so
        // the assertion above fails on a misspelt or unpublished name instead of adding a dynamic
        // property.
        EXPECT_EQ(b.ColorScheme(), csCustom) << names[i];
        b.setProperty(names[i], QVariant::fromValue<TColor>(Marker(i)));
        EXPECT_EQ(b.property(names[i]).value<TColor>(), Marker(i)) << names[i];
        // Only the written index may change; every other slot must still hold the csNeoSilver
        // value.
        for (int j = 0; j < ColorCount; ++j)
            EXPECT_EQ(b.Color(j), j == i ? Marker(i) : silver[j]) << names[i] << " touched " << j;
        // csNeoSilver turned Gradient on, and neither the switch to csCustom nor a colour write
        // turns it off.
        EXPECT_TRUE(b.Gradient());
    }
}

// An index outside 0..ColorCount-1 writes nothing, yet it still switches the scheme to csCustom.
// Applying csCustom directly writes no colour and leaves Gradient as the solid csSilver set it.
TEST(ButtonSchemes, CustomAndOutOfRangeIndexesChangeNoColour) {
    TXiButton b;
    b.SetColorScheme(csSilver);
    // An immediately invoked lambda lets the snapshot be const. It is taken after csSilver is
    // applied, so it is the state every later step must preserve.
    const Column before = [&] {
        Column c{};
        for (int i = 0; i < ColorCount; ++i) c[i] = b.Color(i);
        return c;
    }();
    for (int index : {-1, 25, 1000}) {
        // Re-applying csSilver first makes each out-of-range write a fresh switch to csCustom, not
        // a write to a button that is already custom.
        b.SetColorScheme(csSilver);
        b.SetColors(index, 0x123456);
        EXPECT_EQ(b.ColorScheme(), csCustom);
    }
    b.SetColorScheme(csCustom);
    EXPECT_EQ(b.ColorScheme(), csCustom);
    EXPECT_FALSE(b.Gradient());
    for (int i = 0; i < ColorCount; ++i) EXPECT_EQ(b.Color(i), before[i]) << i;
}

// A solid scheme leaves the four Grad slots holding what csNeoSilver wrote. The values 0xBCBCBC,
// 0xA6A6A6, 0xDADADA and 0xFFFFFF are its entries at indexes 1, 7, 13 and 19.
TEST(ButtonSchemes, SolidAfterGradientKeepsTheGradColours) {
    TXiButton b;
    b.SetColorScheme(csNeoSilver);
    b.SetColorScheme(csSilver);
    EXPECT_FALSE(b.Gradient());
    EXPECT_EQ(b.ColorGrad(), 0xBCBCBC);
    EXPECT_EQ(b.OverColorGrad(), 0xA6A6A6);
    EXPECT_EQ(b.DownColorGrad(), 0xDADADA);
    EXPECT_EQ(b.DisabledColorGrad(), 0xFFFFFF);
    b.SetColorScheme(csNeoSilver);
    EXPECT_TRUE(b.Gradient());
}

// The fresh colours match the csNeoDesert row except the Over, Down and Disabled Grad slots, which
// are white. A new button therefore differs from one that later has csNeoDesert applied, which
// would write 0x00A3F0 at index 7.
TEST(ButtonSchemes, ANewButtonIsNeoDesertWithWhiteGradsForTheOtherLooks) {
    TXiButton b;
    EXPECT_EQ(b.size(), QSize(75, 25));
    EXPECT_EQ(b.ColorScheme(), csNeoDesert);
    EXPECT_TRUE(b.Gradient());
    EXPECT_TRUE(b.Ctl3D());
    EXPECT_EQ(b.Layout(), blGlyphLeft);
    EXPECT_TRUE(b.Glyph().isNull());
    EXPECT_EQ(b.Spacing(), 4);
    EXPECT_TRUE(b.TransparentGlyph());
    EXPECT_TRUE(b.HotTrack());
    EXPECT_TRUE(b.TabStop());
    EXPECT_FALSE(b.Cancel());
    EXPECT_FALSE(b.Default());
    EXPECT_EQ(b.ModalResult(), 0);
    EXPECT_EQ(b.State(), bsNormal);
    EXPECT_FALSE(b.Focused());
    EXPECT_FALSE(b.MousePressed());
    Column expected = Schemes()[csNeoDesert].colors;
    expected[ciOverColorGrad] = expected[ciDownColorGrad] = expected[ciDisabledColorGrad] = 0xFFFFFF;
    for (int i = 0; i < ColorCount; ++i) EXPECT_EQ(b.Color(i), expected[i]) << i;
}

// GetColorScheme returns one "Name:= value;" line per colour index. A value with a known name is
// written as that name, such as clWhite, clGray or clBtnFace. Any other value is written as $
// followed by eight hex digits of the stored 0x00BBGGRR value. Each look lists Light before Dark.
TEST(ButtonSchemes, ExportListsTwentyFiveLinesLightBeforeDark) {
    TXiButton b;
    const QStringList fresh = b.GetColorScheme();
    ASSERT_EQ(fresh.size(), 25);
    EXPECT_EQ(fresh[0], QStringLiteral("ColorFace:= $00C6ECFF;"));
    // Index 7 is one of a fresh button's white Grad slots, so it is exported by name.
    EXPECT_EQ(fresh[7], QStringLiteral("OverColorGrad:= clWhite;"));

    b.SetColorScheme(csNeoSilver);
    // A system colour written after the scheme is exported by its name; the scheme being csCustom
    // by then does not change the format.
    b.setDownColorText(clBtnFace);
    // The comparison is exact, so the two spaces after ":=" on the focus-rectangle line are part
    // of the expected text. A text colour of 0 appears as clBlack.
    const QStringList expected = {
        "ColorFace:= $00F3F3F3;",        "ColorGrad:= $00BCBCBC;",         "ColorLight:= $00F7F7F7;",
        "ColorDark:= $00A7A7A7;",        "ColorBorder:= $00626262;",       "ColorText:= clBlack;",
        "OverColorFace:= $00F0F0F0;",    "OverColorGrad:= $00A6A6A6;",     "OverColorLight:= $00EEEEEE;",
        "OverColorDark:= $00A2A2A2;",    "OverColorBorder:= $00757575;",   "OverColorText:= clBlack;",
        "DownColorFace:= $00CACACA;",    "DownColorGrad:= $00DADADA;",     "DownColorLight:= $007C7C7C;",
        "DownColorDark:= $00E9E9E9;",    "DownColorBorder:= $004E4E4E;",   "DownColorText:= clBtnFace;",
        "DisabledColorFace:= $00EEEEEE;", "DisabledColorGrad:= clWhite;",  "DisabledColorLight:= clWhite;",
        "DisabledColorDark:= $00D2D2D2;", "DisabledColorBorder:= clGray;", "DisabledColorText:= clGray;",
        "ColorFocusRect:=  $00ADADAD;",
    };
    EXPECT_EQ(b.GetColorScheme(), expected);
}
