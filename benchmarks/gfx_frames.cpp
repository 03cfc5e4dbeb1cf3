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

struct Stage {
    platform::Window* window = nullptr;
    std::unique_ptr<platform::gfx::Device> device;

    explicit Stage(bool vsync)
    {
        if (!platform::RegisterWindowClass("QorBench", Proc)) return;
        window = platform::CreateWindow("QorBench", "Qor bench", platform::kStyleVisible, 0, 0, 640, 480);
        std::string error;
        platform::gfx::DeviceParams params;
        params.vsync = vsync;
        if (window) device = platform::gfx::Device::Create(window, params, error);
        if (!device) std::fprintf(stderr, "no device: %s\n", error.c_str());
    }
    ~Stage()
    {
        device.reset();
        if (window) platform::DestroyWindow(window);
        platform::UnregisterWindowClass("QorBench");
    }
};

void ClearAndPresent(benchmark::State& state)
{
    Stage stage(state.range(0) != 0);
    if (!stage.device) {
        state.SkipWithError("no display");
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
        state.SkipWithError("no display");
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

BENCHMARK_MAIN();
