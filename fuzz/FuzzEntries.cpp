#include "fuzz/FuzzEntries.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "engine/audio/SoundEffectPlayer.h"
#include "engine/backend/common/ExactFit.h"
#include "engine/base/Ref.h"
#include "engine/io/AssetStore.h"
#include "engine/run/HeadlessRunner.h"
#include "engine/scene/Sprite.h"
#include "engine/script/Script.h"
#include "engine/ui/LayoutReader.h"

#ifndef MELKEY_TEST_DATA
#error "MELKEY_TEST_DATA must name the tests/data folder"
#endif
#ifndef MELKEY_ASSET_ROOT
#error "MELKEY_ASSET_ROOT must name the assets folder"
#endif

namespace melkeyfuzz {
namespace fs = std::filesystem;

namespace {

std::string& rootPath() {
    static std::string path;
    return path;
}

void removeScratchRoot() {
    std::error_code ignored;
    if (!rootPath().empty()) fs::remove_all(rootPath(), ignored);
}

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) {
        std::perror(path.c_str());
        std::abort();
    }
    if (size && std::fwrite(data, 1, size, file.get()) != size) {
        std::perror(path.c_str());
        std::abort();
    }
}

}  // namespace

const std::string& scratchAssetRoot() {
    if (!rootPath().empty()) return rootPath();
    std::string pattern = (fs::temp_directory_path() / "melkey-fuzz-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    rootPath() = buffer.data();
    std::atexit(removeScratchRoot);

    fs::path root = rootPath();
    fs::create_directories(root / "fuzz");
    // Pictures that hand-written and seed layouts name, so their picture
    // loads succeed instead of all ending at "missing file".
    std::error_code ignored;
    fs::copy(fs::path(MELKEY_TEST_DATA) / "pictures", root / "pictures", fs::copy_options::recursive, ignored);
    fs::create_directories(root / "note");
    for (const char* name : {"ball_g.png", "ball_y.png"}) {
        fs::copy_file(fs::path(MELKEY_ASSET_ROOT) / "note" / name, root / "note" / name, ignored);
    }
    return rootPath();
}

void ensureEngine() {
    // Never destroyed: it lives as long as the process, and stays reachable
    // so the leak checker does not count it.
    static engine::HeadlessRunner* runner = new engine::HeadlessRunner(scratchAssetRoot());
    (void)runner;
}

bool fuzzLayout(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxLayoutInput) return false;
    ensureEngine();
    std::string text(reinterpret_cast<const char*>(data), size);
    engine::ui::LayoutResult result = engine::ui::LayoutReader::parse("fuzz.ExportJson", text);
    if (result.root) {
        // The game draws what it reads; walk the tree the same way.
        std::vector<engine::DrawItem> items;
        engine::DrawContext ctx;
        ctx.items = &items;
        result.root->visit(ctx, engine::Transform{});
        (void)result.root->boundingBoxInWorld();
    }
    engine::AutoreleasePool::current().drain();
    // Each input starts from an empty cache, as a fresh game would.
    engine::Director::instance().textureCache().clear();
    return true;
}

bool fuzzPicture(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxPictureInput) return false;
    ensureEngine();
    writeFile(scratchAssetRoot() + "/" + kPictureFile, data, size);
    engine::Director::instance().textureCache().clear();
    engine::Sprite* sprite = engine::Sprite::create(kPictureFile);
    if (sprite) {
        std::vector<engine::DrawItem> items;
        engine::DrawContext ctx;
        ctx.items = &items;
        sprite->visit(ctx, engine::Transform{});
    }
    engine::AutoreleasePool::current().drain();
    engine::Director::instance().textureCache().clear();
    return true;
}

bool fuzzSound(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxSoundInput) return false;
    writeFile(scratchAssetRoot() + "/" + kSoundFile, data, size);
    // A fresh player and backend per input: the player caches by file name,
    // and nothing should carry over from one input to the next.
    engine::HeadlessBackend backend;
    engine::AssetStore assets(scratchAssetRoot());
    engine::SoundEffectPlayer player(backend, assets, [&backend] {
        return engine::SoundEffectPlayer::Due{backend.now(), false};
    });
    player.playEffect(kSoundFile);
    player.playEffect(kSoundFile, true, 0.5f, -1.0f, 0.25f);
    player.pauseAllEffects();
    return true;
}

bool fuzzScript(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxScriptInput) return false;
    engine::ScriptParse parse = engine::parseScript(std::string(reinterpret_cast<const char*>(data), size));
    (void)parse.errorText();
    // A small window, the design size and a large one.
    const engine::ExactFit fits[] = {{{960, 640}, 320, 200}, {{960, 640}, 960, 640}, {{960, 640}, 3840, 2160}};
    for (const engine::ScriptCommand& c : parse.script.commands) {
        for (const engine::ExactFit& fit : fits) {
            int px = 0, py = 0;
            fit.toPixel(c.position, px, py);
            (void)fit.pixelToDesign(px, py);
        }
    }
    return true;
}

}  // namespace melkeyfuzz
