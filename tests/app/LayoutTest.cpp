// The main window as its layout builds it: title, fixed client area, the labels,
// the panel's gradient colours and the install button's look.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLabel>

#include "AppRig.h"
#include "Xibutton.h"
#include "Xipanel.h"

namespace {

using apptest::AppRig;

// Builds the window from the rig's "none" scenario and checks the fixed 379 by 211 client area,
// which needs the size, the minimum and the maximum all equal, and the single panel that fills it.
TEST(MainWindowLayout, TitleClientAreaAndPanel) {
    AppRig rig("none");
    auto& form = rig.form();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Torvix - Quick Shifter Update"));
    EXPECT_EQ(form.size(), QSize(379, 211));
    EXPECT_EQ(form.minimumSize(), QSize(379, 211));
    EXPECT_EQ(form.maximumSize(), QSize(379, 211));

    EXPECT_EQ(form.PanelMain->geometry(), QRect(0, 0, 379, 211));
    // The panel's vertical fill runs between the face and gradient colours, black and red; the
    // bevel colours are black too.
    EXPECT_EQ(form.PanelMain->ColorFace(), clBlack);
    EXPECT_EQ(form.PanelMain->ColorGrad(), clRed);
    EXPECT_EQ(form.PanelMain->ColorLight(), clBlack);
    EXPECT_EQ(form.PanelMain->ColorDark(), clBlack);
    EXPECT_EQ(form.PanelMain->ColorScheme(), Xipanel::csCustom);
    EXPECT_EQ(form.PanelMain->FillDirection(), Xipanel::fdVertical);
    EXPECT_EQ(form.PanelMain->BevelOuter(), Xipanel::bvRaised);
    EXPECT_EQ(form.PanelMain->BevelInner(), Xipanel::bvNone);
    EXPECT_EQ(form.PanelMain->BevelWidth(), 1);
    // Nothing may be drawn over the labels by the panel itself.
    EXPECT_TRUE(form.PanelMain->Caption().isEmpty());
}

// Each label is checked by its text, its parent, its font and its place, with the design box from
// the layout as the reference.
TEST(MainWindowLayout, LabelsStandWhereDesignedInTheirFonts) {
    AppRig rig("none");
    auto& form = rig.form();
    struct Case {
        QLabel* label;
        const char* text;
        QRect designBox;
        int pixelHeight;
        bool centred;
    };
    const Case cases[] = {
        {form.Label1, "Quick Shifter Update Installer", {64, 6, 238, 20}, 16, true},
        {form.Label2, "Version 2.1", {136, 24, 77, 16}, 13, true},
        {form.Label3, "Warning: Do not disconnect device during the update process,", {12, 56, 357, 13}, 11, true},
        {form.Label4, "the device can be damaged.", {69, 72, 162, 13}, 11, false},
        {form.Label5, "Do NOT Use On Harley Davidson Models!", {68, 104, 237, 13}, 11, true},
    };
    // SCOPED_TRACE tags each failure with the label's text, since all five share one loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QLabel* label = c.label;
        EXPECT_EQ(label->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(label->parentWidget(), form.PanelMain);
        const QFont font = label->font();
        EXPECT_EQ(font.pixelSize(), c.pixelHeight);
        EXPECT_TRUE(font.bold());
        EXPECT_EQ(font.family(), QStringLiteral("Microsoft Sans Serif"));
        // The family asked for is kept, while the family Qt resolves is the substitute, which is
        // why widths can drift from the design.
        EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
        EXPECT_FALSE(label->autoFillBackground());  // the gradient shows through

        // Sized to the text, at the design's top; the substitute font's width
        // differs a little, so centred labels keep the design box's centre.
        const QRect box = label->geometry();
        // With Label1's box of 64, 6, 238 by 20, QRect's centre is (64 + 301) / 2 = 182, so the
        // label may have any width whose centre lies within 181 to 183.
        EXPECT_EQ(box.size(), label->sizeHint());
        EXPECT_EQ(box.top(), c.designBox.top());
        if (c.centred)
            EXPECT_LE(std::abs(box.center().x() - c.designBox.center().x()), 1);
        else
            EXPECT_EQ(box.left(), c.designBox.left());
        // No label may spill past the panel, even with the substitute font's width.
        EXPECT_TRUE(form.PanelMain->rect().contains(box));
    }
}

TEST(MainWindowLayout, InstallButtonEndsWithTheNeoSilverScheme) {
    AppRig rig("none");
    TXiButton* button = rig.form().ButtonInstall;
    // Geometry is exact, because the button has no text-driven sizing.
    EXPECT_EQ(button->geometry(), QRect(96, 128, 185, 73));
    EXPECT_EQ(button->Caption(), QStringLiteral("Install Update"));
    EXPECT_EQ(button->font().pixelSize(), 16);
    EXPECT_TRUE(button->font().bold());
    EXPECT_EQ(button->font().family(), QStringLiteral("Microsoft Sans Serif"));

    // The individual colours are restored before the scheme; the other order
    // would leave the scheme at csCustom.
    EXPECT_EQ(button->ColorScheme(), Xibutton::csNeoSilver);
    // Twenty-three colours: six for each of the four states in the rows' order, then the focus
    // rectangle; index i here is the same index Color(i) takes.
    const TColor expected[Xibutton::ColorCount] = {
        0xF3F3F3, 0xBCBCBC, 0xA7A7A7, 0xF7F7F7, 0x626262, clBlack,   // normal
        0xF0F0F0, 0xA6A6A6, 0xA2A2A2, 0xEEEEEE, 0x757575, clBlack,   // pointer over
        0xCACACA, 0xDADADA, 0xE9E9E9, 0x7C7C7C, 0x4E4E4E, clBlack,   // pressed
        0xEEEEEE, clWhite,  0xD2D2D2, clWhite,  clGray,   clGray,    // disabled
        0xADADAD,                                                    // focus rectangle
    };
    for (int i = 0; i < Xibutton::ColorCount; ++i) EXPECT_EQ(button->Color(i), expected[i]) << "colour " << i;
    EXPECT_TRUE(button->Ctl3D());
    EXPECT_EQ(button->Layout(), Xibutton::blGlyphLeft);
    EXPECT_EQ(button->Spacing(), 4);
    EXPECT_TRUE(button->TransparentGlyph());
    EXPECT_TRUE(button->Gradient());
    EXPECT_TRUE(button->HotTrack());
    // A null glyph leaves the button drawing only its caption.
    EXPECT_TRUE(button->Glyph().isNull());
}

}  // namespace
