// The Qt canvas and the toolkit-free pixel canvas draw every window face alike
// outside the text, so a front end without Qt shows what the Qt program shows.
#include "PixelCanvas.h"
#include "TColor.h"
#include "core/FaceCases.h"

#include <QFont>
#include <QImage>

#include <gtest/gtest.h>

#include <vector>

TEST(CanvasMatch, EveryWindowFaceIsTheSameThroughQtAndThroughThePlainCanvas) {
    Xi::InstallFontSubstitutions();
    QFont font(QStringLiteral("Microsoft Sans Serif"));
    font.setPixelSize(16);
    font.setBold(true);
    for (const auto& face : xitest::WindowFaces()) {
        std::vector<Xi::Argb> pixels(static_cast<std::size_t>(face.width) * face.height, 0xFF00FF00u);
        Xi::RasterCanvas plain(pixels.data(), face.width, face.height, face.width);
        face.paint(plain);

        QImage image(face.width, face.height, QImage::Format_RGB32);
        image.fill(0xFF0000FFu);
        Xi::PixelCanvas qt(image);
        qt.SetFont(font);
        xitest::TextRecorder recorder(qt);
        face.paint(recorder);

        const bool hasText = face.name.find("button") != std::string::npos;
        EXPECT_EQ(recorder.TextRects().size(), hasText ? 1u : 0u) << face.name;
        const xitest::PixelDiff d = xitest::CompareOutsideText(plain, qt, recorder.TextRects());
        EXPECT_EQ(d.count, 0) << face.name << ": first at " << d.x << "," << d.y << std::hex << " plain 0x" << d.a
                              << ", Qt 0x" << d.b;
    }
}
