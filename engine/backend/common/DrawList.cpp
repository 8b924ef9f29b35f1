#include "engine/backend/common/DrawList.h"

#include <SDL.h>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#endif

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/backend/common/ExactFit.h"

namespace engine {
namespace {

std::uint8_t alphaByte(float opacity) {
    if (!(opacity > 0)) return 0;
    return static_cast<std::uint8_t>(std::lround((opacity > 1 ? 1.0f : opacity) * 255.0f));
}

// Items [begin, end) of one scene, whose own opacity is `layerOpacity`: each
// is drawn at its opacity within the scene.
void drawItems(SDL_Renderer* renderer, const std::vector<DrawItem>& items, std::size_t begin, std::size_t end,
               float layerOpacity, const ExactFit& fit, const TextureLookup& lookup) {
    for (std::size_t i = begin; i < end; ++i) {
        const DrawItem& item = items[i];
        if (!item.visible || item.opacity <= 0 || item.texture == 0) continue;
        SDL_Texture* texture = lookup ? lookup(item.texture) : nullptr;
        if (!texture) continue;
        WindowRect r = fit.quad(item.centre, item.size);
        if (r.w <= 0 || r.h <= 0) continue;
        const std::uint8_t alpha = alphaByte(item.opacity / layerOpacity);
        // A picture without alpha drawn fully opaque is copied: blending it
        // gives the same pixels, and SDL's software blitter has no fast path
        // for that blend (a full-screen JPEG was a frame's slowest item,
        // BENCHMARKS.md).
        Uint32 format = 0;
        SDL_QueryTexture(texture, &format, nullptr, nullptr, nullptr);
        const bool opaque = alpha == 255 && !SDL_ISPIXELFORMAT_ALPHA(format);
        SDL_SetTextureBlendMode(texture, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetTextureColorMod(texture, item.tint.r, item.tint.g, item.tint.b);
        SDL_SetTextureAlphaMod(texture, alpha);
        SDL_FRect dst{r.x, r.y, r.w, r.h};
        int flip = (r.flipX ? SDL_FLIP_HORIZONTAL : 0) | (r.flipY ? SDL_FLIP_VERTICAL : 0);
        SDL_RenderCopyExF(renderer, texture, nullptr, &dst, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
    }
}

void clearBlack(SDL_Renderer* renderer) {
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
}

// Items [begin, end) drawn onto the whole output over black; the black is
// left out when the first item is an opaque picture that covers the output
// (a full-window background: a fill of the whole window saved).
void drawStraight(SDL_Renderer* renderer, const std::vector<DrawItem>& items, std::size_t begin, std::size_t end,
                  float layerOpacity, const ExactFit& fit, const TextureLookup& lookup, int outW, int outH) {
    bool covered = false;
    for (std::size_t i = begin; i < end; ++i) {
        const DrawItem& item = items[i];
        if (!item.visible || item.opacity <= 0 || item.texture == 0) continue;
        SDL_Texture* texture = lookup ? lookup(item.texture) : nullptr;
        if (!texture) continue;
        Uint32 format = 0;
        SDL_QueryTexture(texture, &format, nullptr, nullptr, nullptr);
        const WindowRect r = fit.quad(item.centre, item.size);
        covered = alphaByte(item.opacity / layerOpacity) == 255 && !SDL_ISPIXELFORMAT_ALPHA(format) && r.x <= 0 &&
                  r.y <= 0 && r.x + r.w >= static_cast<float>(outW) && r.y + r.h >= static_cast<float>(outH);
        break;
    }
    if (!covered) clearBlack(renderer);
    drawItems(renderer, items, begin, end, layerOpacity, fit, lookup);
}

std::vector<SceneCache::Key> keysOf(const std::vector<DrawItem>& items, std::size_t begin, std::size_t end,
                                    float layerOpacity) {
    std::vector<SceneCache::Key> keys;
    keys.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        const DrawItem& item = items[i];
        if (!item.visible || item.opacity <= 0 || item.texture == 0) continue;
        keys.push_back({item.texture, item.centre.x, item.centre.y, item.size.width, item.size.height,
                        alphaByte(item.opacity / layerOpacity), item.tint.r, item.tint.g, item.tint.b});
    }
    return keys;
}

// Makes `picture` show the scene (drawn again only when it does not already),
// then blends it onto the output by the scene's opacity.
void drawScene(SDL_Renderer* renderer, const std::vector<DrawItem>& items, std::size_t begin, std::size_t end,
               float layerOpacity, std::vector<SceneCache::Key>& keys, const ExactFit& fit, const TextureLookup& lookup,
               SceneCache::Picture& picture, int outW, int outH, bool clearFirst) {
    if (picture.target && (picture.width != outW || picture.height != outH)) {
        SDL_DestroyTexture(picture.target);
        picture = {};
    }
    if (!picture.target) {
        // No alpha channel: the picture is opaque (black where the scene
        // draws nothing), so blending it is SDL's fast constant-alpha blit.
        picture.target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, outW, outH);
        picture.width = outW;
        picture.height = outH;
        picture.valid = false;
    }
    SDL_Texture* output = SDL_GetRenderTarget(renderer);
    if (!picture.target || SDL_SetRenderTarget(renderer, picture.target) != 0) {
        // No render targets: draw the items straight onto the output.
        SDL_SetRenderTarget(renderer, output);
        if (clearFirst) clearBlack(renderer);
        drawItems(renderer, items, begin, end, 1.0f, fit, lookup);
        picture.valid = false;
        return;
    }
    if (!picture.valid || picture.keys != keys) {
        clearBlack(renderer);
        drawItems(renderer, items, begin, end, layerOpacity, fit, lookup);
        picture.keys = std::move(keys);
        picture.valid = true;
    }
    SDL_SetRenderTarget(renderer, output);
    const std::uint8_t alpha = alphaByte(layerOpacity);
    SDL_SetTextureBlendMode(picture.target, alpha == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(picture.target, alpha);
    SDL_SetTextureColorMod(picture.target, 255, 255, 255);
    SDL_RenderCopy(renderer, picture.target, nullptr, nullptr);
}

// One scene of the frame: items [begin, end) and their own opacity.
struct SceneRun {
    std::size_t begin, end;
    float layerOpacity;
    std::vector<SceneCache::Key> keys;
    // Index into the cache's pictures.
    int picture = -1;
};

// Gives each run the picture that already shows it, else one no run shows
// (a new one if none is left); returns which pictures were taken.
std::vector<bool> matchPictures(std::vector<SceneRun>& runs, std::vector<SceneCache::Picture>& pictures) {
    std::vector<bool> taken(pictures.size(), false);
    for (SceneRun& run : runs) {
        for (std::size_t p = 0; p < pictures.size() && run.picture < 0; ++p) {
            if (!taken[p] && pictures[p].valid && pictures[p].keys == run.keys) {
                taken[p] = true;
                run.picture = static_cast<int>(p);
            }
        }
    }
    for (SceneRun& run : runs) {
        for (std::size_t p = 0; p < pictures.size() && run.picture < 0; ++p) {
            if (!taken[p]) {
                taken[p] = true;
                run.picture = static_cast<int>(p);
            }
        }
        if (run.picture < 0) {
            pictures.emplace_back();
            taken.push_back(true);
            run.picture = static_cast<int>(pictures.size() - 1);
        }
    }
    return taken;
}

void dropUntaken(std::vector<SceneCache::Picture>& pictures, const std::vector<bool>& taken) {
    for (std::size_t p = pictures.size(); p-- > 0;) {
        if (taken[p]) continue;
        if (pictures[p].target) SDL_DestroyTexture(pictures[p].target);
        pictures.erase(pictures.begin() + static_cast<std::ptrdiff_t>(p));
    }
}

// The output's rows copied into `pixels` (width * 4 bytes a row).
void readOutput(const SDL_Surface* output, PictureBytes& pixels) {
    const std::size_t row = static_cast<std::size_t>(output->w) * 4;
    const auto* src = static_cast<const std::uint8_t*>(output->pixels);
    for (int y = 0; y < output->h; ++y) std::memcpy(pixels.data() + row * y, src + output->pitch * y, row);
}

// Puts a kept picture of the scene whose items are `keys` onto the output;
// false when none is kept.
bool copyKeptPicture(SDL_Renderer* renderer, const std::vector<SceneCache::Key>& keys,
                     const std::vector<SceneCache::Picture>& pictures, SDL_Surface* output, int outW, int outH) {
    for (const SceneCache::Picture& p : pictures) {
        if (!p.valid || p.width != outW || p.height != outH || p.keys != keys) continue;
        if (p.target) {
            SDL_SetTextureBlendMode(p.target, SDL_BLENDMODE_NONE);
            SDL_SetTextureAlphaMod(p.target, 255);
            SDL_SetTextureColorMod(p.target, 255, 255, 255);
            return SDL_RenderCopy(renderer, p.target, nullptr, nullptr) == 0;
        }
        if (!output || output->w != outW || output->h != outH || p.pixels.empty()) continue;
        SDL_RenderFlush(renderer);
        const bool locks = SDL_MUSTLOCK(output);
        if (locks && SDL_LockSurface(output) != 0) continue;
        const std::size_t row = static_cast<std::size_t>(outW) * 4;
        auto* dest = static_cast<std::uint8_t*>(output->pixels);
        for (int y = 0; y < outH; ++y) std::memcpy(dest + output->pitch * y, p.pixels.data() + row * y, row);
        if (locks) SDL_UnlockSurface(output);
        return true;
    }
    return false;
}

// A cross-fade written straight into the renderer's output pixels: each
// scene's picture is drawn (onto the output) and read back only when it
// changed, and a frame is then one blend of the two pictures. false: the
// output cannot be reached this way, nothing was drawn.
bool fadeOnOutput(SDL_Renderer* renderer, const std::vector<DrawItem>& items, std::vector<SceneRun>& runs,
                  const ExactFit& fit, const TextureLookup& lookup, SceneCache& cache, int outW, int outH) {
    if (runs.empty() || runs.size() > 2 || alphaByte(runs.front().layerOpacity) != 255) return false;
    SDL_Surface* output = cache.outputPixels();
    if (!output || output->w != outW || output->h != outH || output->format->BytesPerPixel != 4) return false;
    std::vector<SceneCache::Picture>& pictures = cache.pictures();
    for (SceneCache::Picture& p : pictures) {
        // Pictures of the other kind, or of another size, are no use here.
        if (p.target || p.width != outW || p.height != outH) p.valid = false;
    }
    std::vector<bool> taken = matchPictures(runs, pictures);
    dropUntaken(pictures, taken);
    SceneCache::Shown& shown = cache.shown();
    const bool locks = SDL_MUSTLOCK(output);
    const std::size_t row = static_cast<std::size_t>(outW) * 4;
    // The run whose picture the output shows whole, -1: none.
    int showing = -1;
    // The incoming picture is taken from the output as the frame is blended.
    bool takeWhileBlending = false;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        SceneRun& run = runs[k];
        SceneCache::Picture& picture = pictures[static_cast<std::size_t>(run.picture)];
        if (picture.valid) continue;
        if (picture.target) SDL_DestroyTexture(picture.target);
        picture.target = nullptr;
        picture.pixels.resize(row * static_cast<std::size_t>(outH));
        if (picture.pixels.empty()) {
            shown = {};
            return false;
        }
        const bool onScreen = shown.valid && shown.surface == output && shown.width == outW && shown.height == outH &&
                              run.layerOpacity >= 1 && shown.keys == run.keys;
        if (!onScreen) drawStraight(renderer, items, run.begin, run.end, run.layerOpacity, fit, lookup, outW, outH);
        picture.width = outW;
        picture.height = outH;
        picture.keys = run.keys;
        picture.valid = true;
        showing = static_cast<int>(k);
        if (k == 1) {
            takeWhileBlending = true;
            continue;
        }
        SDL_RenderFlush(renderer);
        if (locks && SDL_LockSurface(output) != 0) return false;
        readOutput(output, picture.pixels);
        if (locks) SDL_UnlockSurface(output);
    }
    // From here on the output holds a fade's frame, not one scene drawn straight.
    shown = {};
    SDL_RenderFlush(renderer);
    if (locks && SDL_LockSurface(output) != 0) return false;
    auto* dest = static_cast<std::uint8_t*>(output->pixels);
    const std::uint8_t* from = pictures[static_cast<std::size_t>(runs[0].picture)].pixels.data();
    if (runs.size() == 1) {
        if (showing != 0) {
            for (int y = 0; y < outH; ++y) std::memcpy(dest + output->pitch * y, from + row * y, row);
        }
    } else {
        std::uint8_t* to = pictures[static_cast<std::size_t>(runs[1].picture)].pixels.data();
        const std::uint8_t alpha = alphaByte(runs[1].layerOpacity);
        for (int y = 0; y < outH; ++y) {
            std::uint8_t* out = dest + output->pitch * y;
            // Row by row, so the row just taken is still in the cache when blended.
            if (takeWhileBlending) std::memcpy(to + row * y, out, row);
            blendBytes(from + row * y, to + row * y, out, row, alpha);
        }
    }
    if (locks) SDL_UnlockSurface(output);
    return true;
}

// The pixels of a texture of SDL's software renderer that our own drawing
// can read: a streaming texture's lock gives that renderer's own surface,
// in the byte order SoftRaster reads. false: any other texture.
bool texturePixels(SDL_Texture* texture, RasterImage& image) {
    Uint32 format = 0;
    int access = 0;
    if (SDL_QueryTexture(texture, &format, &access, &image.width, &image.height) != 0) return false;
    if (access != SDL_TEXTUREACCESS_STREAMING) return false;
    if (format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_RGB888) return false;
    void* pixels = nullptr;
    if (SDL_LockTexture(texture, nullptr, &pixels, &image.pitch) != 0) return false;
    SDL_UnlockTexture(texture);
    image.pixels = static_cast<const std::uint8_t*>(pixels);
    image.alpha = format == SDL_PIXELFORMAT_ARGB8888;
    return image.width > 0 && image.height > 0;
}

bool softwareRenderer(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    return SDL_GetRendererInfo(renderer, &info) == 0 && std::strcmp(info.name, "software") == 0;
}

// The frame drawn by SoftRaster straight into the renderer's output pixels:
// one scene whole, or the two of a cross-fade blended band by band. false:
// the output or a picture cannot be reached this way, nothing was drawn.
bool rasterOnOutput(SDL_Renderer* renderer, const std::vector<DrawItem>& items, std::vector<SceneRun>& runs,
                    const ExactFit& fit, const TextureLookup& lookup, SceneCache& cache, int outW, int outH) {
    if (runs.empty() || runs.size() > 2 || alphaByte(runs.front().layerOpacity) != 255) return false;
    SDL_Surface* output = cache.outputPixels();
    if (!output || output->w != outW || output->h != outH || SDL_BYTEORDER != SDL_LIL_ENDIAN) return false;
    const SDL_PixelFormat* f = output->format;
    if (f->BytesPerPixel != 4 || f->Rmask != 0x00FF0000u || f->Gmask != 0x0000FF00u || f->Bmask != 0x000000FFu) {
        return false;
    }
    if (!softwareRenderer(renderer)) return false;
    // Images first, so the quads' pointers into them stay put.
    std::vector<RasterImage> images;
    std::vector<std::size_t> itemOf;
    images.reserve(items.size());
    for (const SceneRun& run : runs) {
        for (std::size_t i = run.begin; i < run.end; ++i) {
            const DrawItem& item = items[i];
            if (!item.visible || item.opacity <= 0 || item.texture == 0) continue;
            SDL_Texture* texture = lookup ? lookup(item.texture) : nullptr;
            if (!texture) continue;
            RasterImage image;
            if (!texturePixels(texture, image)) return false;
            images.push_back(image);
            itemOf.push_back(i);
        }
    }
    std::vector<RasterScene> scenes(runs.size());
    std::size_t next = 0;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const SceneRun& run = runs[k];
        scenes[k].share = alphaByte(run.layerOpacity);
        for (; next < itemOf.size() && itemOf[next] < run.end; ++next) {
            const DrawItem& item = items[itemOf[next]];
            const WindowRect r = fit.quad(item.centre, item.size);
            // Whole pixels as SDL's software renderer takes them (cut, not rounded).
            RasterQuad q;
            q.image = &images[next];
            q.x = static_cast<int>(r.x);
            q.y = static_cast<int>(r.y);
            q.w = static_cast<int>(r.w);
            q.h = static_cast<int>(r.h);
            q.flipX = r.flipX;
            q.flipY = r.flipY;
            q.alpha = alphaByte(item.opacity / run.layerOpacity);
            q.r = item.tint.r;
            q.g = item.tint.g;
            q.b = item.tint.b;
            if (q.w > 0 && q.h > 0 && q.alpha > 0) scenes[k].quads.push_back(q);
        }
    }
    SDL_RenderFlush(renderer);
    const bool locks = SDL_MUSTLOCK(output);
    if (locks && SDL_LockSurface(output) != 0) return false;
    auto* out = static_cast<std::uint8_t*>(output->pixels);
    const auto pitch = static_cast<std::size_t>(output->pitch);
    const std::size_t row = static_cast<std::size_t>(outW) * 4;
    SceneCache::Shown& shown = cache.shown();
    // Whether the output shows run k's scene whole, as it is now.
    auto onScreen = [&](const SceneRun& run) {
        return shown.valid && shown.surface == output && shown.width == outW && shown.height == outH &&
               shown.keys == run.keys;
    };
    auto copyRows = [&](const std::uint8_t* src, std::size_t srcPitch, std::uint8_t* dest, std::size_t destPitch,
                        int rows) {
        for (int y = 0; y < rows; ++y) {
            std::memcpy(dest + destPitch * static_cast<std::size_t>(y), src + srcPitch * static_cast<std::size_t>(y),
                        row);
        }
    };
    const int bandRows = SoftRaster::kBandRows;
    const int bands = (outH + bandRows - 1) / bandRows;
    // Makes the kept bands those of the scene whose items are `keys`.
    auto keepFor = [&](SceneCache::KeptBands& b, const std::vector<SceneCache::Key>& keys) {
        if (b.width != outW || b.height != outH || b.keys != keys) {
            b.kept.assign(static_cast<std::size_t>(bands), 0);
            b.keys = keys;
            b.width = outW;
            b.height = outH;
        }
        if (b.pixels.size() != row * static_cast<std::size_t>(outH)) {
            // The memory being warmed is given back.
            cache.warmer().stop();
            b.pixels.resize(row * static_cast<std::size_t>(outH));
        }
        if (b.pixels.empty()) b.width = 0;
        return !b.pixels.empty();
    };
    const bool atRest = runs.size() == 1 && items[runs.front().begin].fadeLayer == 0;
    SceneCache::KeptBands& from = cache.keptBands(0);
    SceneCache::KeptBands& to = cache.keptBands(1);
    // The frame's rows are shared out between the lanes in whole bands;
    // each lane draws with a SoftRaster of its own.
    DrawHelpers& helpers = cache.helpers();
    PageWarmer::Pause notWhileDrawing(cache.warmer());
    const int lanes = helpers.lanes();
    // The last lane's first: the others' then stay where they are.
    cache.raster(lanes - 1);
    std::vector<SoftRaster*> rasters;
    for (int lane = 0; lane < lanes; ++lane) rasters.push_back(&cache.raster(lane));
    // Their buffers taken here, on the frame thread: memory freed at rest
    // then goes back to its heap, not to a heap of each drawing thread's
    // that keeps it (2 MB more at rest, measured).
    for (SoftRaster* raster : rasters) {
        raster->begin(scenes, outW, outH);
        if (scenes.size() > 1) {
            raster->scratch(0);
            raster->scratch(1);
        }
    }
    auto first = [lanes](int count, int lane) { return count * lane / lanes; };
    // The scenes drawn whole straight onto the output.
    auto drawWhole = [&] {
        helpers.run([&](int lane) {
            rasters[static_cast<std::size_t>(lane)]->drawRows(scenes, out, output->pitch, outW, outH,
                                                              first(bands, lane) * bandRows,
                                                              first(bands, lane + 1) * bandRows);
        });
    };
    if (atRest) {
        // The frame that ends a fade shows the incoming scene's kept picture.
        if (to.whole() && to.width == outW && to.height == outH && to.keys == runs.front().keys) {
            helpers.run([&](int lane) {
                const int y0 = first(outH, lane), y1 = first(outH, lane + 1);
                copyRows(to.pixels.data() + row * static_cast<std::size_t>(y0), row,
                         out + pitch * static_cast<std::size_t>(y0), pitch, y1 - y0);
            });
        } else {
            drawWhole();
        }
    } else if (runs.size() == 1) {
        // The fade's first frame, the incoming scene not yet showing: the
        // outgoing one is what the output shows (or is drawn there), and
        // half of it is kept from there (the rest in the next frames, so no
        // frame takes the whole picture's fresh pages).
        if (!onScreen(runs.front())) drawWhole();
        if (keepFor(from, runs.front().keys)) {
            std::vector<int> keep;
            for (int b = 0; b < bands && static_cast<int>(keep.size()) < (bands + 1) / 2; ++b) {
                if (!from.kept[static_cast<std::size_t>(b)]) keep.push_back(b);
            }
            const int count = static_cast<int>(keep.size());
            helpers.run([&](int lane) {
                for (int k = first(count, lane); k < first(count, lane + 1); ++k) {
                    const int y0 = keep[static_cast<std::size_t>(k)] * bandRows, rows = std::min(bandRows, outH - y0);
                    copyRows(out + pitch * static_cast<std::size_t>(y0), pitch,
                             from.pixels.data() + row * static_cast<std::size_t>(y0), row, rows);
                }
            });
            for (int b : keep) from.kept[static_cast<std::size_t>(b)] = 1;
            // The incoming scene's picture is the same size: its pages, and
            // those of the outgoing one not yet kept, are taken meanwhile.
            cache.warmer().stop();
            to.pixels.resize(row * static_cast<std::size_t>(outH));
            std::vector<PageWarmer::Range> ranges{{from.pixels.data(), from.pixels.size()}};
            if (!to.pixels.empty()) ranges.push_back({to.pixels.data(), to.pixels.size()});
            cache.warmer().warm(std::move(ranges));
        }
    } else {
        const bool outgoingShown = onScreen(runs[0]);
        const bool keepFrom = keepFor(from, runs[0].keys), keepTo = keepFor(to, runs[1].keys);
        const std::uint8_t alpha = scenes[1].share;
        // Scene k's rows of band b: kept, else kept now where the pages are
        // taken already or this frame's share of fresh pages lasts (taken
        // from the output that shows it, or drawn), else taken from the
        // output as it is blended, else drawn for this frame only.
        const PageWarmer& warmer = cache.warmer();
        auto rowsOf = [&](SoftRaster& raster, int k, SceneCache::KeptBands& kept, bool keeping, bool shownHere,
                          std::atomic<int>& left, int b, std::uint8_t* dest,
                          std::size_t& destPitch) -> const std::uint8_t* {
            const auto band = static_cast<std::size_t>(b);
            const int y0 = b * bandRows, y1 = std::min(y0 + bandRows, outH);
            destPitch = row;
            if (keeping) {
                std::uint8_t* keptRows = kept.pixels.data() + row * static_cast<std::size_t>(y0);
                if (kept.kept[band]) return keptRows;
                const bool warm = warmer.warmed(keptRows, row * static_cast<std::size_t>(y1 - y0));
                if (warm || left.fetch_sub(1) > 0) {
                    if (shownHere) {
                        copyRows(dest, pitch, keptRows, row, y1 - y0);
                    } else {
                        raster.drawBand(static_cast<std::size_t>(k), keptRows, row, y0, y1);
                    }
                    kept.kept[band] = 1;
                    return keptRows;
                }
            }
            if (shownHere) {
                // Blended in place: each byte is read before it is written.
                destPitch = pitch;
                return dest;
            }
            raster.drawBand(static_cast<std::size_t>(k), raster.scratch(k), row, y0, y1);
            return raster.scratch(k);
        };
        // A sixteenth of each picture kept a frame at most, beyond the
        // bands whose pages are taken already.
        const int share = (bands + 15) / 16;
        std::atomic<int> fromLeft{keepFrom ? share : 0}, toLeft{keepTo ? share : 0};
        std::atomic<int> nextBand{0};
        // Two bands of 16 rows: the stretched source rows a lane keeps still
        // serve most of its rows, and a lane the system holds up (a busy
        // machine) holds up little of the frame.
        constexpr int kBandsAtOnce = 2;
        helpers.run([&](int lane) {
            SoftRaster& raster = *rasters[static_cast<std::size_t>(lane)];
            // Each lane takes the next few bands while any are left, so
            // one whose rows hold more pictures does not hold the frame up.
            for (int b0 = nextBand.fetch_add(kBandsAtOnce); b0 < bands; b0 = nextBand.fetch_add(kBandsAtOnce)) {
                for (int b = b0; b < std::min(b0 + kBandsAtOnce, bands); ++b) {
                    const int y0 = b * bandRows, y1 = std::min(y0 + bandRows, outH);
                    std::uint8_t* dest = out + pitch * static_cast<std::size_t>(y0);
                    std::size_t fromPitch = row, toPitch = row;
                    const std::uint8_t* fromRows =
                        rowsOf(raster, 0, from, keepFrom, outgoingShown, fromLeft, b, dest, fromPitch);
                    const std::uint8_t* toRows = rowsOf(raster, 1, to, keepTo, false, toLeft, b, dest, toPitch);
                    for (int y = 0; y < y1 - y0; ++y) {
                        const auto r = static_cast<std::size_t>(y);
                        blendBytes(fromRows + fromPitch * r, toRows + toPitch * r, dest + pitch * r, row, alpha);
                    }
                }
            }
        });
    }
    if (locks) SDL_UnlockSurface(output);
    std::vector<SceneCache::Key> keys = std::move(runs.front().keys);
    cache.dropPictures();
    // The output shows one scene whole at rest and in a fade's first frame.
    const bool whole = runs.size() == 1;
    cache.shown() = {};
    if (atRest) {
        // Nothing is kept at rest.
        cache.clear();
    }
    if (whole) cache.shown() = {true, output, outW, outH, std::move(keys)};
    return true;
}

}  // namespace

void PictureBytes::Free::operator()(std::uint8_t* p) const {
#if defined(__unix__) || defined(__APPLE__)
    munmap(p, bytes);
#else
    std::free(p);
#endif
}

void PictureBytes::resize(std::size_t bytes) {
    if (bytes == size_) return;
    data_.reset();
    size_ = 0;
    if (bytes == 0) return;
        // Not cleared: a full-window picture is written whole before it is read,
        // and clearing it first cost a fade's first frames a pass over it. Its
        // own mapping, not the heap's: the heap kept two freed pictures' pages
        // (41 MB at 2880 x 1920) once the fade was over.
#if defined(__unix__) || defined(__APPLE__)
    void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return;
    auto* p = static_cast<std::uint8_t*>(m);
#else
    auto* p = static_cast<std::uint8_t*>(std::malloc(bytes));
    if (!p) return;
#endif
    data_ = std::unique_ptr<std::uint8_t[], Free>(p, Free{bytes});
    size_ = bytes;
}

SceneCache::~SceneCache() { clear(); }

SoftRaster& SceneCache::raster(int lane) {
    if (lane < 0) lane = 0;
    if (static_cast<std::size_t>(lane) >= rasters_.size()) rasters_.resize(static_cast<std::size_t>(lane) + 1);
    return rasters_[static_cast<std::size_t>(lane)];
}

DrawHelpers& SceneCache::helpers() {
    if (!helpers_) helpers_ = std::make_unique<DrawHelpers>();
    return *helpers_;
}

void SceneCache::setDrawLanes(int lanes) { helpers_ = std::make_unique<DrawHelpers>(lanes); }

void SceneCache::clear() {
    dropPictures();
    shown_ = {};
    warmer_.stop();
    for (SoftRaster& raster : rasters_) raster.release();
    for (KeptBands& b : bands_) b = {};
}

bool SceneCache::KeptBands::whole() const {
    if (pixels.empty() || kept.empty()) return false;
    for (char k : kept) {
        if (!k) return false;
    }
    return true;
}

void SceneCache::dropPictures() {
    for (Picture& p : pictures_) {
        if (p.target) SDL_DestroyTexture(p.target);
    }
    pictures_.clear();
}

void prepareTexture(SDL_Texture* texture) {
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    // Pictures are stretched with the window; linear filtering keeps them smooth.
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
}

void drawList(SDL_Renderer* renderer, const std::vector<DrawItem>& items, Size design, const TextureLookup& lookup,
              SceneCache* cache) {
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer, &outW, &outH);
    if (outW <= 0 || outH <= 0 || design.width <= 0 || design.height <= 0) {
        clearBlack(renderer);
        return;
    }
    ExactFit fit{design, static_cast<float>(outW), static_cast<float>(outH)};
    std::vector<SceneRun> runs;
    for (std::size_t begin = 0; begin < items.size();) {
        const int layer = items[begin].fadeLayer;
        std::size_t end = begin + 1;
        while (end < items.size() && items[end].fadeLayer == layer) ++end;
        const float layerOpacity = items[begin].layerOpacity;
        if (alphaByte(layerOpacity) > 0) runs.push_back({begin, end, layerOpacity, {}, -1});
        begin = end;
    }
    if (!cache) {
        clearBlack(renderer);
        // Screenshots: nothing is kept, and a scene at rest is drawn straight.
        for (SceneRun& run : runs) {
            if (run.layerOpacity >= 1 && items[run.begin].fadeLayer == 0) {
                drawItems(renderer, items, run.begin, run.end, 1.0f, fit, lookup);
                continue;
            }
            SceneCache::Picture scratch;
            std::vector<SceneCache::Key> keys = keysOf(items, run.begin, run.end, run.layerOpacity);
            drawScene(renderer, items, run.begin, run.end, run.layerOpacity, keys, fit, lookup, scratch, outW, outH,
                      false);
            if (scratch.target) SDL_DestroyTexture(scratch.target);
        }
        return;
    }
    SceneCache::Shown& shown = cache->shown();
    std::vector<SceneCache::Picture>& pictures = cache->pictures();
    for (SceneRun& run : runs) run.keys = keysOf(items, run.begin, run.end, run.layerOpacity);
    cache->setRastered(rasterOnOutput(renderer, items, runs, fit, lookup, *cache, outW, outH));
    if (cache->lastFrameRastered()) return;
    if (runs.size() == 1 && items[runs.front().begin].fadeLayer == 0 && alphaByte(runs.front().layerOpacity) == 255) {
        // At rest: drawn straight, and no picture kept. The frame that ends a
        // fade shows the incoming scene's picture once more instead.
        SDL_Surface* output = cache->outputPixels();
        if (!copyKeptPicture(renderer, runs.front().keys, pictures, output, outW, outH)) {
            drawStraight(renderer, items, runs.front().begin, runs.front().end, 1.0f, fit, lookup, outW, outH);
        }
        cache->clear();
        shown = {output != nullptr, output, outW, outH, std::move(runs.front().keys)};
        return;
    }
    if (fadeOnOutput(renderer, items, runs, fit, lookup, *cache, outW, outH)) return;
    shown = {};
    // Each scene takes the picture that already shows it, else one no scene
    // of this frame shows; pictures left over are dropped.
    std::vector<bool> taken = matchPictures(runs, pictures);
    // A scene's picture covers the whole output: drawn opaque first, it
    // leaves nothing to clear (a full-window fill saved per frame).
    const bool covered = !runs.empty() && alphaByte(runs.front().layerOpacity) == 255;
    if (!covered) clearBlack(renderer);
    for (SceneRun& run : runs) {
        drawScene(renderer, items, run.begin, run.end, run.layerOpacity, run.keys, fit, lookup,
                  pictures[static_cast<std::size_t>(run.picture)], outW, outH, covered && &run == &runs.front());
    }
    dropUntaken(pictures, taken);
}

}  // namespace engine
