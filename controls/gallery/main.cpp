// qs-gallery: shows the gradient panel and the gradient button in every look —
// the panel's schemes, fill directions, bevels and caption alignments; the
// button's twelve schemes in each of their looks (normal, pointer over,
// pressed, disabled, focused), the four glyph layouts and the switches.
// The buttons stay live: point at them, click them, tab through them.
//
//   qs-gallery                 show the window
//   qs-gallery --grab FILE     render the window into a PNG and exit
#include "Xibutton.h"
#include "Xipanel.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEnterEvent>
#include <QLabel>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>

namespace {

// E must be registered with Qt's meta-object system. A value with no key yields an empty string.
template <typename E>
QString EnumName(E value) {
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value)));
}

// A bold 12-pixel label in a 16-pixel-high strip, 400 pixels wide unless a width is given.
QLabel* Heading(QWidget* parent, const QString& text, int x, int y, int w = 400) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    f.setPixelSize(12);
    label->setFont(f);
    label->setGeometry(x, y, w, 16);
    return label;
}

// A 10-pixel label in a 13-pixel-high strip, used for column and row titles.
QLabel* Small(QWidget* parent, const QString& text, int x, int y, int w) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(10);
    label->setFont(f);
    label->setGeometry(x, y, w, 13);
    return label;
}

// A 16 x 16 glyph: magenta background (its top-left pixel, so transparent),
// a green disc with a white arrow.
QImage MakeGlyph(int size) {
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(QColor(255, 0, 255));
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 150, 60));
    // The disc is inset by one pixel, so the corners, the top-left pixel included, stay magenta.
    p.drawEllipse(1, 1, size - 2, size - 2);
    p.setBrush(Qt::white);
    const int c = size / 2;
    // A right-pointing triangle around the centre c; at size 16, c = 8 gives the points (5,4),
    // (12,8) and (5,12).
    const QPoint arrow[] = {{c - 3, c - 4}, {c + 4, c}, {c - 3, c + 4}};
    p.drawPolygon(arrow, 3);
    return img;
}

// The looks are states the button reaches through events; put each sample
// button into its look the same way a pointer would.
void ShowOver(TXiButton* b) {
    // Sent synchronously, straight to the button, with the pointer 5 pixels inside its corner.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), b->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(b, &enter);
}

// A left press at (5,5) with no release after it, so nothing here ends the press. The button is
// also taken out of the tab order.
void ShowDown(TXiButton* b) {
    b->setTabStop(false);
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, b->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(b, &press);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qs-gallery"));
    // Runs before any widget or font below is created.
    Xi::InstallFontSubstitutions();

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Every look of the gradient panel and button."));
    cli.addHelpOption();
    QCommandLineOption grab(QStringLiteral("grab"), QStringLiteral("Render the window into <file> and exit."),
                            QStringLiteral("file"));
    cli.addOption(grab);
    // process handles --help and unknown options itself, exiting before any window is built.
    cli.process(app);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Gradient controls"));
    window.resize(1016, 740);
    QFont baseFont(QStringLiteral("MS Sans Serif"));
    baseFont.setPixelSize(11);
    window.setFont(baseFont);

    // The window's background is itself a panel (silver scheme, vertical).
    auto* back = new TXiPanel(&window);
    // The back panel covers the whole fixed-size window. Every sample is its child, which later
    // lets findChildren reach all the buttons.
    back->setGeometry(0, 0, 1016, 740);
    back->SetColorScheme(Xipanel::csSilver);

    int y = 6;
    // --- panel schemes -------------------------------------------------------------
    Heading(back, QStringLiteral("TXiPanel — colour schemes (fdVertical, raised frame)"), 10, y);
    y += 18;
    // One panel per scheme from csCustom to csSun, 134 wide on a 142-pixel step. The seventh
    // starts at 10 + 6 * 142 = 862 and ends at 996, inside the 1016-pixel window.
    for (int s = Xipanel::csCustom; s <= Xipanel::csSun; ++s) {
        auto* p = new TXiPanel(back);
        p->setGeometry(10 + (s * 142), y, 134, 56);
        p->SetColorScheme(static_cast<Xipanel::TColorScheme>(s));
        // The custom sample gets its four colours set by hand, and its caption is white through
        // the palette's WindowText.
        if (s == Xipanel::csCustom) {  // the main window's look
            p->SetColors(TXiPanel::ciFace, clBlack);
            p->SetColors(TXiPanel::ciGrad, clRed);
            p->SetColors(TXiPanel::ciLight, clBlack);
            p->SetColors(TXiPanel::ciDark, clBlack);
            QPalette pal = p->palette();
            pal.setColor(QPalette::WindowText, Qt::white);
            p->setPalette(pal);
        }
        p->SetCaption(EnumName(static_cast<Xipanel::TColorScheme>(s)));
    }
    // 56 pixels of panel height plus an 8-pixel gap before the next heading.
    y += 64;

    // --- panel directions, bevels, alignment ------------------------------------------
    Heading(back, QStringLiteral("TXiPanel — fill directions, bevels, caption alignment"), 10, y);
    y += 18;
    struct PanelLook {
        Xipanel::TColorScheme scheme;
        Xipanel::TFillDirection dir;
        Xipanel::TBevelCut outer, inner;
        int width;
        Xipanel::TAlignment align;
        const char* caption;
    };
    // Seven entries, so this row lines up with the seven scheme panels above on the same 142-pixel
    // step.
    const PanelLook looks[] = {
        {Xipanel::csSky, Xipanel::fdHorizontal, Xipanel::bvRaised, Xipanel::bvNone, 1, Xipanel::taCenter, "fdHorizontal"},
        {Xipanel::csSky, Xipanel::fdVertical, Xipanel::bvRaised, Xipanel::bvNone, 1, Xipanel::taCenter, "fdVertical"},
        {Xipanel::csSky, Xipanel::fdDiagonal, Xipanel::bvRaised, Xipanel::bvNone, 1, Xipanel::taCenter, "fdDiagonal"},
        {Xipanel::csGrass, Xipanel::fdVertical, Xipanel::bvLowered, Xipanel::bvNone, 1, Xipanel::taCenter, "bvLowered"},
        {Xipanel::csGrass, Xipanel::fdVertical, Xipanel::bvRaised, Xipanel::bvLowered, 2, Xipanel::taLeftJustify, "2+2 left"},
        {Xipanel::csGrass, Xipanel::fdVertical, Xipanel::bvSpace, Xipanel::bvRaised, 3, Xipanel::taRightJustify, "3+3 right"},
        {Xipanel::csRose, Xipanel::fdDiagonal, Xipanel::bvNone, Xipanel::bvNone, 1, Xipanel::taLeftJustify, "no bevel"},
    };
    int x = 10;
    for (const auto& l : looks) {
        auto* p = new TXiPanel(back);
        p->setGeometry(x, y, 134, 56);
        p->SetColorScheme(l.scheme);
        p->SetFillDirection(l.dir);
        p->SetBevelOuter(l.outer);
        p->SetBevelInner(l.inner);
        p->SetBevelWidth(l.width);
        p->SetAlignment(l.align);
        p->SetCaption(QString::fromLatin1(l.caption));
        x += 142;
    }
    y += 64;

    // --- button schemes x looks ----------------------------------------------------------
    Heading(back, QStringLiteral("TXiButton — twelve schemes: normal, pointer over, pressed, disabled, focused"), 10, y, 700);
    y += 18;
    const char* lookNames[] = {"normal", "over", "pressed", "disabled", "focused"};
    // Row labels: 16 pixels below the column titles, one 30-pixel step per look, plus 6 to sit
    // level with the middle of a 25-pixel button.
    for (int r = 0; r < 5; ++r) Small(back, QString::fromLatin1(lookNames[r]), 10, y + 16 + r * 30 + 6, 50);
    std::vector<TXiButton*> over, down;
    TXiButton* focusMe = nullptr;
    // The column x comes straight from the enum value, 62 + s * 78, so the range is walked as
    // consecutive integers.
    for (int s = Xibutton::csNeoDesert; s <= Xibutton::csSilver; ++s) {
        const int cx = 62 + s * 78;
        // mid(2) drops the two-character prefix of the enumerator's name to fit the 76-pixel
        // column.
        Small(back, EnumName(static_cast<Xibutton::TColorScheme>(s)).mid(2), cx, y, 76);
        for (int r = 0; r < 5; ++r) {
            auto* b = new TXiButton(back);
            b->setGeometry(cx, y + 16 + r * 30, 74, 25);
            b->SetColorScheme(static_cast<Xibutton::TColorScheme>(s));
            // Row 0 shows the same mnemonic caption in every column; the other rows are captioned
            // with their look's name.
            b->SetCaption(r == 0 ? QStringLiteral("&Install") : QString::fromLatin1(lookNames[r]));
            if (r == 1) over.push_back(b);
            if (r == 2) down.push_back(b);
            if (r == 3) b->setEnabled(false);
            // Only the csNeoSilver column's last button is given focus later; the others in that
            // row say "Tab here" for trying focus by hand.
            if (r == 4 && s == Xibutton::csNeoSilver) focusMe = b;
            if (r == 4 && s != Xibutton::csNeoSilver) b->SetCaption(QStringLiteral("Tab here"));
        }
    }
    // Column titles (16), five rows of 30, then an 8-pixel gap: 174 pixels in all.
    y += 16 + 5 * 30 + 8;

    // --- glyph layouts and switches -------------------------------------------------------
    Heading(back, QStringLiteral("TXiButton — glyph layouts, spacing, transparency, solid face, no bevel"), 10, y, 700);
    y += 18;
    const QImage glyph = MakeGlyph(16);
    struct ButtonLook {
        Xibutton::TButtonLayout layout;
        const char* caption;
        bool glyph, transparent, gradient, ctl3d;
        int spacing;
        Xibutton::TColorScheme scheme;
    };
    // Nine looks on a 111-pixel step; the last ends at 10 + 8 * 111 + 104 = 1002.
    const ButtonLook blooks[] = {
        {Xibutton::blGlyphLeft, "Left", true, true, true, true, 4, Xibutton::csNeoSky},
        {Xibutton::blGlyphRight, "Right", true, true, true, true, 4, Xibutton::csNeoSky},
        {Xibutton::blGlyphTop, "Top", true, true, true, true, 4, Xibutton::csNeoSky},
        {Xibutton::blGlyphBottom, "Bottom", true, true, true, true, 4, Xibutton::csNeoSky},
        {Xibutton::blGlyphLeft, "Spacing 12", true, true, true, true, 12, Xibutton::csNeoGrass},
        {Xibutton::blGlyphLeft, "", true, true, true, true, 4, Xibutton::csNeoGrass},
        {Xibutton::blGlyphLeft, "Opaque", true, false, true, true, 4, Xibutton::csNeoRose},
        {Xibutton::blGlyphLeft, "Solid", false, true, false, true, 4, Xibutton::csNeoSun},
        {Xibutton::blGlyphLeft, "No Ctl3D", false, true, true, false, 4, Xibutton::csNeoDesert},
    };
    x = 10;
    for (const auto& l : blooks) {
        auto* b = new TXiButton(back);
        b->setGeometry(x, y, 104, 56);
        b->SetColorScheme(l.scheme);
        b->SetLayout(l.layout);
        b->SetSpacing(l.spacing);
        b->SetTransparentGlyph(l.transparent);
        b->SetCtl3D(l.ctl3d);
        // SetGradient is called only to switch it off; every other button keeps its default.
        if (!l.gradient) b->SetGradient(false);
        if (l.glyph) b->SetGlyph(glyph);
        b->SetCaption(QString::fromLatin1(l.caption));
        x += 111;
    }
    y += 64;

    // --- the application's own looks --------------------------------------------------------
    Heading(back, QStringLiteral("The windows' looks: main window panel and button, status window"), 10, y, 700);
    y += 18;
    // The main-window sample is set up like the csCustom panel above, with the same four colours
    // set by hand.
    auto* mainPanel = new TXiPanel(back);
    mainPanel->setGeometry(10, y, 379, 211);
    mainPanel->SetColors(TXiPanel::ciFace, clBlack);
    mainPanel->SetColors(TXiPanel::ciGrad, clRed);
    mainPanel->SetColors(TXiPanel::ciLight, clBlack);
    mainPanel->SetColors(TXiPanel::ciDark, clBlack);
    auto* title = new QLabel(QStringLiteral("Quick Shifter Update Installer"), mainPanel);
    QFont titleFont(QStringLiteral("Microsoft Sans Serif"));
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: white"));
    title->setGeometry(64, 6, 250, 20);
    auto* install = new TXiButton(mainPanel);
    install->setGeometry(96, 128, 185, 73);
    install->SetColorScheme(Xibutton::csNeoSilver);
    install->SetCaption(QStringLiteral("Install Update"));
    // The button shares the title's 16-pixel bold font.
    install->setFont(titleFont);

    auto* status = new TXiPanel(back);
    status->setGeometry(400, y, 314, 94);
    status->SetColors(TXiPanel::ciFace, clRed);
    status->SetColors(TXiPanel::ciGrad, clBlack);
    status->SetColors(TXiPanel::ciLight, clBlack);
    status->SetColors(TXiPanel::ciDark, clBlack);
    auto* statusText = new QLabel(QStringLiteral("Installing Update..."), status);
    QFont statusFont(QStringLiteral("Microsoft Sans Serif"));
    statusFont.setPixelSize(13);
    statusFont.setBold(true);
    statusText->setFont(statusFont);
    statusText->setStyleSheet(QStringLiteral("color: white"));
    statusText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    statusText->setGeometry(8, 40, 297, 20);

    auto* exportText = new QPlainTextEdit(back);
    exportText->setGeometry(724, y, 282, 211);
    exportText->setReadOnly(true);
    QFont mono(QStringLiteral("Liberation Mono"));
    mono.setPixelSize(10);
    exportText->setFont(mono);
    // GetColorScheme's entries are joined one per line under a heading.
    exportText->setPlainText(QStringLiteral("GetColorScheme of the Install button:\n") +
                             install->GetColorScheme().join(QLatin1Char('\n')));

    auto* clicks = new QLabel(QStringLiteral("Click any button."), back);
    clicks->setGeometry(400, y + 104, 314, 16);
    // Connected after all buttons exist; findChildren searches recursively, so the install button
    // inside mainPanel is included. An empty caption, as on the glyph-only sample, is shown as
    // "(glyph only)".
    for (TXiButton* b : back->findChildren<TXiButton*>())
        QObject::connect(b, &TXiButton::clicked, clicks, [clicks, b] {
            clicks->setText(QStringLiteral("Clicked: %1").arg(b->Caption().isEmpty() ? QStringLiteral("(glyph only)")
                                                                                    : b->Caption()));
        });

    window.show();
    // Looks that only events produce, given once the window is up.
    auto putInLooks = [&] {
        for (TXiButton* b : over) ShowOver(b);
        for (TXiButton* b : down) ShowDown(b);
        window.activateWindow();  // focus shows only in the active window
        if (focusMe) focusMe->setFocus(Qt::OtherFocusReason);
    };
    if (cli.isSet(grab)) {
        // With the event loop not yet running, the looks are applied synchronously before
        // grabbing. The exit code is 1 if the image cannot be saved.
        putInLooks();
        const bool ok = window.grab().save(cli.value(grab));
        return ok ? 0 : 1;
    }
    // A zero timeout runs the looks once the event loop has started, after the show has been
    // processed.
    QTimer::singleShot(0, &window, putInLooks);
    return app.exec();
}
