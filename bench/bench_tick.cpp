// One saver tick as the timer runs it, on the forms as "/S" creates them, headless: the client
// size injected as the renderer does, settings read from a temporary settings file. Also the
// options preview's tick. Counts the allocations made per tick through a counting global
// operator new; it should report 0.
#include "app/Headless.h"
#include "app/Startup.h"
#include "cube/Geometry.h"
#include "display/Facelet.h"
#include "display/Frame.h"
#include "display/Main.h"
#include "options/Conf.h"
#include "platform/forms/Cursor.h"
#include "platform/forms/MessageFilter.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Random.h"
#include "stars/StarField.h"
#include "tests/support/CountingAllocator.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

using testsupport::Allocations;

namespace {

enum class StarMode { Off, Flying, Fixed };

// The settings file of one case: spin speeds 1, 2, 3; 999 stars at speed 5, turning right.
QByteArray SettingsText(StarMode mode) {
    QByteArray text = "[Orlix]\nX=1\nY=2\nZ=3\n[Stars]\nStarSpeed=5\nAmount=999\nRotation=2\n";
    text += mode == StarMode::Off ? "Enabled=0\n" : "Enabled=1\n";
    text += mode == StarMode::Fixed ? "Fixed=1\n" : "Fixed=0\n";
    return text;
}

QTemporaryDir& SettingsDir() {
    static QTemporaryDir dir;
    return dir;
}

// Writes the case's settings and loads them: the first time by creating both forms as "/S"
// does (the dialog's creation reads the file), later through the dialog's own load.
bool LoadSettings(StarMode mode) {
    const QString path = SettingsDir().filePath(QStringLiteral("ORLIXSS.INI"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(SettingsText(mode)) < 0) {
        return false;
    }
    file.close();
    options::SetSettingsFilePath(path.toStdString());
    if (display::Form1 == nullptr) {
        platform::SetFixedCursorPos({0, 0});
        app::CreateSaverForms();
        options::Config->Timer1->SetEnabled(false);
    } else {
        options::Config->LoadConfig();
    }
    return true;
}

// The saver started as the renderer starts it.
bool StartSaver(benchmark::State& state, StarMode mode) {
    if (!SettingsDir().isValid() || !LoadSettings(mode)) {
        state.SkipWithError("cannot write the settings file");
        return false;
    }
    platform::SetRandomSeed(1);
    display::InitSaverModel();
    app::StartHeadless(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    return true;
}

void SaverTick(benchmark::State& state, StarMode mode) {
    if (!StartSaver(state, mode)) {
        return;
    }
    display::TForm1& form = *display::Form1;
    app::TickSaver(180); // two quarter turns: every buffer has grown to its size
    const std::uint64_t before = Allocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        form.Timer1Timer(); // a quarter turn ends every 90th tick
    }
    const std::uint64_t allocations = Allocations.load(std::memory_order_relaxed) - before;
    state.counters["allocs_per_tick"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    app::StopHeadless();
}

void BM_SaverTickStarsOff(benchmark::State& state) {
    SaverTick(state, StarMode::Off);
}
void BM_SaverTickFlying999(benchmark::State& state) {
    SaverTick(state, StarMode::Flying);
}
void BM_SaverTickFixed999(benchmark::State& state) {
    SaverTick(state, StarMode::Fixed);
}

// The saver on a shown window, as it runs headless: each tick's Present asks Qt to paint what
// changed from the back buffer (on X11 it sends it to the server instead). ShownTick times the
// tick alone (the event processing between
// ticks is left out), ShownTickAndPaint both.
void ShownSaverTick(benchmark::State& state, StarMode mode, bool withPaint) {
    if (!StartSaver(state, mode)) {
        return;
    }
    display::TForm1& form = *display::Form1;
    form.Show();
    form.Timer1->SetEnabled(false);
    // The window system's activation would end the saver, as input does.
    platform::SetMessageFilter({});
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
    // An activation may have maximised the window to the screen: the size asked for again.
    form.SetClientSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    form.Timer1->SetEnabled(false);
    for (int i = 0; i < 180; ++i) {
        form.Timer1Timer();
        QCoreApplication::processEvents();
    }
    if (form.Closed() || stars::StarArray == nullptr) {
        state.SkipWithError("the shown saver closed");
    } else if (form.ClientWidth() != state.range(0) || form.ClientHeight() != state.range(1)) {
        state.SkipWithError("the shown window did not take the size");
    }
    const std::uint64_t before = Allocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        form.Timer1Timer();
        if (withPaint) {
            QCoreApplication::processEvents();
        } else {
            state.PauseTiming();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
    const std::uint64_t allocations = Allocations.load(std::memory_order_relaxed) - before;
    state.counters["allocs_per_tick"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    form.Hide();
    QCoreApplication::processEvents();
    app::StopHeadless();
}

void BM_SaverShownTickFlying999(benchmark::State& state) {
    ShownSaverTick(state, StarMode::Flying, false);
}
void BM_SaverShownTickFixed999(benchmark::State& state) {
    ShownSaverTick(state, StarMode::Fixed, false);
}
void BM_SaverShownTickAndPaintFlying999(benchmark::State& state) {
    ShownSaverTick(state, StarMode::Flying, true);
}

void BM_PreviewTick(benchmark::State& state) {
    if (!StartSaver(state, StarMode::Off)) {
        return;
    }
    app::StopHeadless();
    for (int i = 0; i < 10; ++i) {
        options::Config->Timer1Timer();
    }
    const std::uint64_t before = Allocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        options::Config->Timer1Timer();
    }
    const std::uint64_t allocations = Allocations.load(std::memory_order_relaxed) - before;
    state.counters["allocs_per_tick"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"w", "h"})->Args({640, 480})->Args({1920, 1080});
}

BENCHMARK(BM_SaverTickStarsOff)->Apply(Sizes);
BENCHMARK(BM_SaverTickFlying999)->Apply(Sizes);
BENCHMARK(BM_SaverTickFixed999)->Apply(Sizes);
BENCHMARK(BM_SaverShownTickFlying999)->Apply(Sizes);
BENCHMARK(BM_SaverShownTickFixed999)->Apply(Sizes);
BENCHMARK(BM_SaverShownTickAndPaintFlying999)->Apply(Sizes);
BENCHMARK(BM_PreviewTick)->ArgNames({"w", "h"})->Args({640, 480});

// The saver, stars off, 100 ticks into its cycle. False when it cannot start.
bool WarmSaver(benchmark::State& state) {
    if (!StartSaver(state, StarMode::Off)) {
        return false;
    }
    app::TickSaver(100);
    return true;
}

// Parts of the tick, for the profile's account: the off-screen image's clearing and its copy
// into the window, whole (two opposite corner squares make the clean box the whole image), the
// 54 facelets drawn, and the spin with its undo.
void BM_TickPartClearAndCopy(benchmark::State& state) {
    if (!WarmSaver(state)) {
        return;
    }
    display::TForm1& form = *display::Form1;
    for (auto _ : state) {
        form.VScrn.SetBrushColour(0xFFFFFF);
        form.VScrn.FillRect(0, 0, 1, 1);
        form.VScrn.FillRect(form.VScrn.Width() - 1, form.VScrn.Height() - 1, form.VScrn.Width(),
                            form.VScrn.Height());
        display::FillCanvas(form.VScrn, platform::kBlack, form.ClientWidth(), form.ClientHeight());
        display::CopyCubeRect(form);
    }
    app::StopHeadless();
}

void BM_TickPartFacelets(benchmark::State& state) {
    if (!WarmSaver(state)) {
        return;
    }
    display::TForm1& form = *display::Form1;
    for (auto _ : state) {
        for (cube::Facelet* facelet : cube::DrawList) {
            display::DrawFacelet(*facelet, form.VScrn, 50);
        }
    }
    app::StopHeadless();
}

void BM_TickPartSpin(benchmark::State& state) {
    if (!StartSaver(state, StarMode::Off)) {
        return;
    }
    for (auto _ : state) {
        cube::RotateCube(10, 20, 30);
        cube::UnspinCube(10, 20, 30);
    }
    app::StopHeadless();
}

BENCHMARK(BM_TickPartClearAndCopy)->Apply(Sizes);
BENCHMARK(BM_TickPartFacelets)->ArgNames({"w", "h"})->Args({640, 480});
BENCHMARK(BM_TickPartSpin)->ArgNames({"w", "h"})->Args({640, 480});

} // namespace
