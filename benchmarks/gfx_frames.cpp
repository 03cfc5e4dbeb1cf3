// Frames the graphics device clears and presents per second on this machine, with and without
// waiting for the vertical blank ("waitvsync"), and the cost of textured screen quads through the
// built-in pipeline. Run under a display (xvfb-run -a).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Window.h"
#include "platform/gfx/Device.h"

namespace {

intptr_t Proc(platform::Window* w, platform::Msg m, uintptr_t wp, intptr_t lp)
{
    return platform::DefWindowProc(w, m, wp, lp);
}

// The one window of the program. Bringing the video system up once per case would shut it down
// and start it again between cases, which an X server refuses now and then; a window made once
// serves every case and repetition.
platform::Window* g_window = nullptr;

// A device of its own per case (the vertical-blank setting is fixed when a device is made), on
// the program's window.
struct Stage {
    std::unique_ptr<platform::gfx::Device> device;

    explicit Stage(bool vsync)
    {
        std::string error;
        platform::gfx::DeviceParams params;
        params.vsync = vsync;
        if (g_window) device = platform::gfx::Device::Create(g_window, params, error);
        if (!device) std::fprintf(stderr, "no device: %s\n", error.c_str());
    }
};

void ClearAndPresent(benchmark::State& state)
{
    Stage stage(state.range(0) != 0);
    if (!stage.device) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        stage.device->BeginScene();
        stage.device->Clear(platform::gfx::kClearTarget | platform::gfx::kClearZBuffer, 0xFF1A2233u, 1.0f, 0);
        stage.device->EndScene();
        stage.device->Present();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ClearAndPresent)->Arg(0)->Arg(1)->ArgName("waitvsync")->UseRealTime()->MinTime(1.0);

void ScreenQuads(benchmark::State& state)
{
    using namespace platform::gfx;
    const int kQuad = int(state.range(0));
    Stage stage(false);
    if (!stage.device) {
        state.SkipWithError("no device");
        return;
    }
    struct V {
        float x, y, z, rhw;
        uint32_t c;
        float u, v;
    };
    const V quad[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {float(kQuad), 0, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                       {0, float(kQuad), 0.5f, 1, 0xFFFFFFFF, 0, 1}, {float(kQuad), float(kQuad), 0.5f, 1, 0xFFFFFFFF, 1, 1}};
    stage.device->SetFVF(kFvfXyzRhw | kFvfDiffuse | kFvfTex1);
    for (auto _ : state) stage.device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad, sizeof(V));
    state.counters["draws/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ScreenQuads)->Arg(2)->Arg(32)->Arg(256)->ArgName("pixels")->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!platform::RegisterWindowClass("QorBench", Proc)) {
        std::fprintf(stderr, "gfx_frames: no display (the video system did not start)\n");
        return 1;
    }
    g_window = platform::CreateWindow("QorBench", "Qor bench", platform::kStyleVisible, 0, 0, 640, 480);
    if (!g_window) {
        std::fprintf(stderr, "gfx_frames: no window\n");
        platform::UnregisterWindowClass("QorBench");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    platform::DestroyWindow(g_window);
    platform::UnregisterWindowClass("QorBench");
    return 0;
}
