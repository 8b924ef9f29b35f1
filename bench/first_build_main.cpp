// The first build of one screen in a fresh process: nothing decoded yet, so
// the time covers reading and decoding every picture, font and layout file
// the screen uses. Run it many times, each a new process (scripts/bench.sh).
//   melkey_bench_first_build SCREEN [--window]
// SCREEN is a class name (CFarmLayer). Headless by default; --window builds
// on the SDL backend (textures in the renderer; needs a display). Prints
// "RESULT first-build SCREEN ms".
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "engine/backend/sdl/SdlBackend.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: melkey_bench_first_build SCREEN [--window]\n");
        return 2;
    }
    const bool window = argc > 2 && std::strcmp(argv[2], "--window") == 0;
    const game::ScreenInfo* info = nullptr;
    for (std::size_t i = 0; i < game::kScreenCount; ++i) {
        const auto& candidate = game::screenInfo(static_cast<game::Screen>(i));
        if (std::strcmp(candidate.className, argv[1]) == 0) info = &candidate;
    }
    if (!info) {
        std::fprintf(stderr, "no screen \"%s\"\n", argv[1]);
        return 2;
    }
    engine::setLogThreshold(engine::LogPriority::Error);
    std::unique_ptr<engine::Backend> backend;
    if (window) {
        std::string why;
        backend = engine::SdlBackend::create(&why);
        if (!backend) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return 1;
        }
    } else {
        backend = std::make_unique<engine::HeadlessBackend>();
    }
    engine::Director& director = engine::Director::create(*backend, MELKEY_ASSET_ROOT);
    director.setOpenGLView(engine::GLView::createWithName("Melkey"));
    director.getOpenGLView()->setDesignResolutionSize(game::kDesignWidth, game::kDesignHeight,
                                                      engine::ResolutionPolicy::ExactFit);

    const double start = bench::wallSeconds();
    engine::Scene* scene = info->createScene();
    const double built = bench::wallSeconds();
    if (!scene || scene->getChildren().empty()) {
        std::fprintf(stderr, "the screen did not build\n");
        return 1;
    }
    std::printf("RESULT first-build %s %s %.3f ms (%zu textures)\n", window ? "window" : "headless", info->className,
                (built - start) * 1e3, director.textureCache().size());
    engine::AutoreleasePool::current().drain();
    engine::Director::destroy();
    return 0;
}
