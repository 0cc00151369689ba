// One paint of the main window's panel (379 x 211, black to red) and of its
// install button (185 x 73, csNeoSilver, "Install Update"), each through its
// paint event into an off-screen image (QWidget::render), as the window system
// would have it painted. Runs on Qt's offscreen platform unless another is set.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QImage>

#include <cstdlib>

#include "TColor.h"
#include "Xibutton.h"
#include "Xipanel.h"

namespace {

template <class Widget>
void Paint(benchmark::State& state, Widget& widget) {
    QImage image(widget.size(), QImage::Format_RGB32);
    constexpr QRgb untouched = 0xFF123456;
    image.fill(untouched);
    widget.render(&image);  // the first paint sets up fonts and caches
    // A paint that draws nothing would be quick for nothing.
    if (image.pixel(0, 0) == untouched || image.pixel(image.width() / 2, image.height() / 2) == untouched ||
        image.pixel(image.width() - 1, image.height() - 1) == untouched) {
        state.SkipWithError("the widget painted nothing");
        return;
    }
    for (auto _ : state) {
        widget.render(&image);
        benchmark::DoNotOptimize(image.constBits());
        benchmark::ClobberMemory();
    }
}

void BM_PanelPaint(benchmark::State& state) {
    TXiPanel panel;
    // The main window's layout: colours, then the scheme, then the direction.
    panel.SetColors(TXiPanel::ciFace, clBlack);
    panel.SetColors(TXiPanel::ciGrad, clRed);
    panel.SetColors(TXiPanel::ciLight, clBlack);
    panel.SetColors(TXiPanel::ciDark, clBlack);
    panel.SetColorScheme(Xipanel::csCustom);
    panel.SetFillDirection(Xipanel::fdVertical);
    panel.resize(379, 211);
    Paint(state, panel);
}
BENCHMARK(BM_PanelPaint)->Unit(benchmark::kMicrosecond)->MinTime(0.2)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ButtonPaint(benchmark::State& state) {
    TXiButton button;
    button.SetColorScheme(Xibutton::csNeoSilver);
    button.SetCaption(QStringLiteral("Install Update"));
    QFont font(QStringLiteral("Microsoft Sans Serif"));
    font.setPixelSize(16);
    font.setBold(true);
    button.setFont(font);
    button.resize(185, 73);
    Paint(state, button);
}
BENCHMARK(BM_ButtonPaint)->Unit(benchmark::kMicrosecond)->MinTime(0.2)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
