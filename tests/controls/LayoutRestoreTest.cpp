// A stored layout (a Qt Designer .ui file compiled by uic) restores the
// controls' properties in their declared order: individual colours first, the
// scheme after them, Gradient after the scheme. Both of uic's ways of writing
// a property are exercised: setProperty() (stdset="0") and setXxx().
#include "TestSupport.h"
#include "Xibutton.h"
#include "Xipanel.h"
#include "ui_RestoreForm.h"

#include <gtest/gtest.h>

// ButtonInstall is restored with colours, then csNeoSilver, then Gradient false. The scheme
// overwrites the stored colours with its row, for example ColorFace 0xF3F3F3 and DownColorLight
// 0x7C7C7C. The later Gradient value wins over the true that the scheme set.
TEST(LayoutRestore, ANamedSchemeOverwritesStoredColoursAndGradientHasTheLastWord) {
    QWidget form;
    Ui::RestoreForm ui;
    ui.setupUi(&form);

    TXiButton* b = ui.ButtonInstall;
    EXPECT_EQ(b->ColorScheme(), Xibutton::csNeoSilver);
    EXPECT_FALSE(b->Gradient());
    EXPECT_EQ(b->ColorFace(), 0xF3F3F3);
    EXPECT_EQ(b->ColorGrad(), 0xBCBCBC);
    EXPECT_EQ(b->DownColorLight(), 0x7C7C7C);
    EXPECT_EQ(b->DisabledColorGrad(), clWhite);
    EXPECT_EQ(b->ColorFocusRect(), 0xADADAD);
    EXPECT_EQ(b->Layout(), Xibutton::blGlyphTop);
    EXPECT_EQ(b->Spacing(), 7);
    EXPECT_FALSE(b->TransparentGlyph());
    EXPECT_FALSE(b->HotTrack());
    EXPECT_TRUE(b->Cancel());
    EXPECT_TRUE(b->Default());
    EXPECT_EQ(b->ModalResult(), 1);
    EXPECT_EQ(b->Caption(), QStringLiteral("&Install Update"));
    EXPECT_EQ(b->size(), QSize(185, 73));

    // A button left at csCustom keeps every restored colour. Each index i holds 0x020202 * (i +
    // 1), so index 24 holds 0x323232. The one exception is ColorText, which holds clWindowText.
    TXiButton* custom = ui.ButtonCustom;
    EXPECT_EQ(custom->ColorScheme(), Xibutton::csCustom);
    EXPECT_TRUE(custom->Gradient());
    for (int i = 0; i < Xibutton::ColorCount; ++i)
        EXPECT_EQ(custom->Color(i), i == Xibutton::ciColorText ? clWindowText : 0x020202 * (i + 1)) << i;

    TXiPanel* panel = ui.PanelMain;
    EXPECT_EQ(panel->ColorScheme(), Xipanel::csCustom);
    EXPECT_EQ(panel->ColorFace(), clBlack);
    EXPECT_EQ(panel->ColorGrad(), clRed);
    EXPECT_EQ(panel->ColorLight(), clBlack);
    EXPECT_EQ(panel->ColorDark(), clBlack);
    EXPECT_EQ(panel->FillDirection(), Xipanel::fdVertical);

    // csDesert, applied after the colours, replaces them with a white face and the scheme's own
    // grad, light and dark, matching the table in the next test.
    TXiPanel* desert = ui.PanelDesert;
    EXPECT_EQ(desert->ColorScheme(), Xipanel::csDesert);
    EXPECT_EQ(desert->ColorFace(), clWhite);
    EXPECT_EQ(desert->ColorGrad(), 0xA4E1FF);
    EXPECT_EQ(desert->ColorLight(), 0x008FD5);
    EXPECT_EQ(desert->ColorDark(), 0x00699B);
    EXPECT_EQ(desert->FillDirection(), Xipanel::fdDiagonal);
}

// Panels follow the button's rules. Any colour property write, even of the current value, makes
// the scheme csCustom, and so does SetColors with index 7. Applying csCustom keeps the colours.
// Every named scheme writes a white face plus its own grad, light and dark.
TEST(LayoutRestore, PanelPropertiesFollowTheSchemeRules) {
    TXiPanel p;
    struct Case {
        const char* property;
        TColor value;
    };
    for (const Case c : {Case{"ColorFace", 1}, Case{"ColorGrad", 2}, Case{"ColorLight", 3}, Case{"ColorDark", 4}}) {
        // csSun is re-applied on each pass so that every property starts from a named scheme.
        p.SetColorScheme(Xipanel::csSun);
        const TColor before = p.property(c.property).value<TColor>();
        ASSERT_TRUE(p.setProperty(c.property, QVariant::fromValue<TColor>(before)));
        EXPECT_EQ(p.ColorScheme(), Xipanel::csCustom) << c.property;  // even unchanged
        p.setProperty(c.property, QVariant::fromValue<TColor>(c.value));
        EXPECT_EQ(p.property(c.property).value<TColor>(), c.value);
    }
    p.SetColors(7, 0x111111);
    EXPECT_EQ(p.ColorScheme(), Xipanel::csCustom);
    const TColor face = p.ColorFace(), grad = p.ColorGrad(), light = p.ColorLight(), dark = p.ColorDark();
    p.SetColorScheme(Xipanel::csCustom);
    EXPECT_EQ(std::tuple(p.ColorFace(), p.ColorGrad(), p.ColorLight(), p.ColorDark()),
              std::tuple(face, grad, light, dark));

    struct SchemeCase {
        Xipanel::TColorScheme scheme;
        TColor grad, light, dark;
    };
    const SchemeCase schemes[] = {
        {Xipanel::csDesert, 0xA4E1FF, 0x008FD5, 0x00699B}, {Xipanel::csGrass, 0xB0F2CB, 0x3EB56A, 0x156F37},
        {Xipanel::csSilver, 0xDAE0DE, 0x7D7D7D, 0x626262}, {Xipanel::csSky, 0xFFE0C1, 0xF0964D, 0xB35900},
        {Xipanel::csRose, 0xCCCCFF, 0x0651CC, 0x00009D},   {Xipanel::csSun, 0xBFFFFF, 0x009595, 0x006464},
    };
    for (const auto& s : schemes) {
        // The face is dirtied first, so a white face afterwards proves that each scheme writes it.
        p.SetColors(TXiPanel::ciFace, 0x123456);
        ASSERT_TRUE(p.setProperty("ColorScheme", QVariant::fromValue(s.scheme)));
        EXPECT_EQ(p.ColorScheme(), s.scheme);
        EXPECT_EQ(std::tuple(p.ColorFace(), p.ColorGrad(), p.ColorLight(), p.ColorDark()),
                  std::tuple(clWhite, s.grad, s.light, s.dark))
            << int(s.scheme);
    }
}
