// Facelet drawing: one facelet, a canonical frame, and the polygon fill against QPainter's.
#include "cube/Geometry.h"
#include "cube/Projection.h"
#include "display/Facelet.h"
#include "platform/forms/qt/CanvasImage.h"
#include "platform/raster/Canvas.h"

#include <QImage>
#include <QPainter>
#include <QPointF>

#include <benchmark/benchmark.h>

#include <array>

namespace {

void SetUpSaverProjection() {
    display::EyePoint = {0.0, 0.0, -256.0};
    display::ProjScale = 1.0;
    display::CubeCentre = display::CentreOf(241, 233);
    cube::BuildColourRamp();
    cube::BuildCubeGeometry();
    cube::SetFaceColours();
    cube::FillDrawList();
}

void BM_DrawFaceletFront(benchmark::State& state) {
    SetUpSaverProjection();
    platform::Canvas canvas(241, 233);
    cube::Facelet& facelet = cube::Faces[0].Facelets[4];
    for (auto _ : state) {
        display::DrawFacelet(facelet, canvas, 50);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawFaceletFront);

void BM_DrawCanonicalFrame(benchmark::State& state) {
    SetUpSaverProjection();
    platform::Canvas canvas(241, 233);
    for (auto _ : state) {
        for (cube::Facelet* facelet : cube::DrawList) {
            display::DrawFacelet(*facelet, canvas, 50);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawCanonicalFrame);

// A turned quad of about size x size pixels, as a facelet seen at an angle.
std::array<platform::CanvasPoint, 4> TurnedQuad(int size) {
    const int d = size / 4;
    return {{{20 + d, 20}, {20 + size, 20 + d}, {20 + size - d, 20 + size}, {20, 20 + size - d}}};
}

void BM_Polygon(benchmark::State& state) {
    platform::Canvas canvas(241, 233);
    canvas.SetBrushColour(0x0000FF);
    const auto quad = TurnedQuad(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        canvas.Polygon(quad.data(), 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Polygon)->Arg(20)->Arg(40)->Arg(60);

void BM_FillPolygonScanLine(benchmark::State& state) {
    platform::Canvas canvas(241, 233);
    canvas.SetBrushColour(0x0000FF);
    const auto quad = TurnedQuad(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        canvas.FillPolygon(quad.data(), 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FillPolygonScanLine)->Arg(20)->Arg(40)->Arg(60);

// The alternative fill: QPainter, aliased, no pen. Its raster engine already samples pixel
// centres, so the corners go in unshifted and it fills the same pixels as the scan-line fill
// except where a centre lies exactly on an edge.
void FillWithPainter(QPainter& painter, const std::array<platform::CanvasPoint, 4>& quad) {
    const std::array<QPointF, 4> points{{{double(quad[0].X), double(quad[0].Y)},
                                         {double(quad[1].X), double(quad[1].Y)},
                                         {double(quad[2].X), double(quad[2].Y)},
                                         {double(quad[3].X), double(quad[3].Y)}}};
    painter.drawPolygon(points.data(), 4, Qt::OddEvenFill);
}

void BM_FillPolygonQPainterPerCall(benchmark::State& state) {
    platform::Canvas canvas(241, 233);
    const auto quad = TurnedQuad(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QImage image = platform::WritableImageOf(canvas);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xFF, 0, 0));
        FillWithPainter(painter, quad);
        painter.end();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FillPolygonQPainterPerCall)->Arg(20)->Arg(40)->Arg(60);

// A painter kept open across calls: the least QPainter could cost.
void BM_FillPolygonQPainterKept(benchmark::State& state) {
    platform::Canvas canvas(241, 233);
    const auto quad = TurnedQuad(static_cast<int>(state.range(0)));
    QImage image = platform::WritableImageOf(canvas);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF, 0, 0));
    for (auto _ : state) {
        FillWithPainter(painter, quad);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FillPolygonQPainterKept)->Arg(20)->Arg(40)->Arg(60);

} // namespace
