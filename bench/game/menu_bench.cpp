// One menu frame, drawn and presented on SDL's dummy video driver, with the generated asset tree.
#include <cstdlib>
#include <memory>

#include <benchmark/benchmark.h>

#include "AppPaths.h"
#include "Const.h"
#include "Menu.h"
#include "platform/Media.h"
#include "platform/Window.h"

namespace {

// With overwrite set to 0, setenv keeps any video driver, audio driver or data folder already set
// in the environment, so the benchmark can be pointed at a real display or another asset tree.
void BM_MenuFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ZOVIRIVA_DATA_DIR", ZV_BENCH_RUNTIME_ROOT, 0);
    zv::start_media();
    {
        zv::Window window("ZOViriva", zv::asset_path({"menu", "Quorvel_2026_button.png"}), zv::Const::WINDOW_WIDTH,
                          zv::Const::WINDOW_HEIGHT, std::make_unique<zv::SdlClock>(),
                          std::make_unique<zv::SystemRandom>());
        zv::PlayerProfile player;
        player.player_name = "Joana";
        player.current_stage = 4;
        player.highest_score = 1230;
        zv::Menu menu(window, player);
        int selection = 0;
        // The selection cycles 0 to 5, so consecutive frames are drawn with a different selection.
        for (auto _ : state) {
            menu.draw_frame(selection);
            selection = (selection + 1) % 6;
        }
    }
    // Runs after the inner scope has ended, so the menu and the window are destroyed before media
    // stops.
    zv::stop_media();
}
BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
