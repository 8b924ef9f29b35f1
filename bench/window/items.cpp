/*
 * Starts the game, stops a cross-fade about halfway and keeps that frame's draw list. It then
 * loads the listed pictures again, since the timing calls the drawing code directly and needs
 * textures of its own. One timing helper serves the empty frame, the single items and the whole
 * frame, so their figures compare.
 */
#include <SDL_image.h>

#include <map>
#include <string>
#include <vector>

#include "bench/window/WindowHarness.h"
#include "engine/backend/common/DrawList.h"
#include "engine/runtime/Transition.h"

namespace benchwindow {

using game::Screen;

// What each item of a mid-fade frame costs to draw straight onto the window
// at its opacity (ten copies at a time, less an empty frame), and the whole
// frame drawn afresh and from the scene cache. Drawing only: no present.
int runItems() {
    WindowGame g;
    if (!g.start()) return 1;
    engine::SdlBackend& sdl = *g.sdl;
    engine::Director& director = engine::Director::instance();
    if (!g.app->applicationDidFinishLaunching()) return 1;
    director.replaceScene(game::screenInfo(Screen::Farm).createScene());
    director.drawFrame();
    director.replaceScene(engine::TransitionCrossFade::create(1.5f, game::screenInfo(Screen::Alphabet).createScene()));
    director.drawFrame();
    // Half of the 1.5 s fade.
    sleepSeconds(0.75);
    director.drawFrame();
    const std::vector<engine::DrawItem> items = director.lastDrawList();

    // The pictures again, as the window makes them, looked up by file.
    SDL_Renderer* renderer = sdl.renderer();
    std::map<std::string, SDL_Texture*> byFile;
    std::map<engine::TextureId, SDL_Texture*> byId;
    for (const engine::DrawItem& item : items) {
        if (byId.count(item.texture) || item.picture.rfind("text:", 0) == 0) continue;
        // A reference into the map: ids showing the same file share one texture, which byFile owns
        // and byId only borrows.
        SDL_Texture*& texture = byFile[item.picture];
        if (!texture) {
            const std::string path = std::string(MELKEY_ASSET_ROOT) + "/" + item.picture;
            if (SDL_Surface* surface = IMG_Load(path.c_str())) {
                texture = SDL_CreateTextureFromSurface(renderer, surface);
                if (texture) engine::prepareTexture(texture);
                SDL_FreeSurface(surface);
            }
        }
        byId[item.texture] = texture;
    }
    auto lookup = [&](engine::TextureId id) -> SDL_Texture* {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    };
    const engine::Size design = sdl.designResolution();
    constexpr int kRepeat = 30;
    auto cost = [&](const std::vector<engine::DrawItem>& list, engine::SceneCache* cache) {
        std::vector<double> t;
        for (int r = 0; r < kRepeat; ++r) {
            double c0 = bench::threadCpuSeconds();
            engine::drawList(renderer, list, design, lookup, cache);
            // SDL may queue draw calls; without the flush the clock could stop before they are
            // carried out.
            SDL_RenderFlush(renderer);
            t.push_back(bench::threadCpuSeconds() - c0);
        }
        return bench::spreadOf(t).median;
    };
    const double empty = cost({}, nullptr);
    std::printf("INFO empty frame (clear) %.3f ms\n", empty * 1e3);
    double sum = 0;
    for (engine::DrawItem item : items) {
        if (!item.visible || item.opacity <= 0 || !lookup(item.texture)) continue;
        // The item's opacity already includes its scene's, so clearing the fade fields keeps its
        // look. The item is a copy; the list stays intact for the whole-frame timings.
        item.fadeLayer = 0;
        item.layerOpacity = 1;
        // If the empty frame takes 0.2 ms and ten copies 1.2 ms, the item costs 0.1 ms.
        double c = (cost(std::vector<engine::DrawItem>(10, item), nullptr) - empty) / 10;
        sum += c;
        std::printf("ITEM %.3f ms %-28s %4.0fx%-4.0f opacity %.2f\n", c * 1e3, item.picture.c_str(), item.size.width,
                    item.size.height, item.opacity);
    }
    engine::SceneCache cache;
    std::printf(
        "INFO items one by one %.3f ms; the frame with its two scene pictures drawn afresh %.3f ms, kept %.3f ms\n",
        sum * 1e3, cost(items, nullptr) * 1e3, cost(items, &cache) * 1e3);
    cache.clear();
    // Going by file destroys a shared texture once, and before g goes out of scope.
    for (auto& [file, texture] : byFile) {
        if (texture) SDL_DestroyTexture(texture);
    }
    return 0;
}

}  // namespace benchwindow
