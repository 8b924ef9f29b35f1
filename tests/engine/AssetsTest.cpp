/*
 * Checks how the engine takes in assets: which paths it accepts, how sound calls are recorded, and
 * how layout text becomes a widget tree or is refused. The fixture tests reach the engine through
 * director() and backend(), and read log_ to see that a fault was reported as well as refused.
 * Layouts go through LayoutReader, whose result holds either a root or an error with its detail.
 * The last test covers the log itself, with a capture of its own.
 */
#include <gtest/gtest.h>

#include "engine/io/AssetStore.h"
#include "engine/ui/LayoutReader.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

using engine::AssetStore;
using engine::ui::LayoutError;
using engine::ui::LayoutReader;

// The rule goes by whole path components: "..hidden" merely starts with two dots and passes, while
// "note/.." is refused although it climbs no higher than the root. Empty paths, absolute paths and
// the backslash form are refused too.
TEST(AssetStoreTest, OnlyRelativePathsInsideTheRootAreSafe) {
    const struct {
        const char* path;
        bool safe;
    } cases[] = {
        {"note/key_white.png", true},
        {"Piano_Lamb_1/Piano_Lamb_1.ExportJson", true},
        {"fonts/Marker Felt.ttf", true},
        {"a/./b.png", true},
        {"..hidden/b.png", true},
        {"", false},
        {"/etc/passwd", false},
        {"../secret.png", false},
        {"note/../../secret.png", false},
        {"note/..", false},
        {"..", false},
        {"note\\..\\x.png", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AssetStore::isSafeRelativePath(c.path), c.safe) << c.path;
}

class AssetsTest : public enginetest::EngineTest {};

// The two refusals share one log, so each count searches for text that holds its own path.
TEST_F(AssetsTest, UnsafePathIsRefusedWithALogLine) {
    EXPECT_FALSE(director().assets().read("../CMakeLists.txt").has_value());
    EXPECT_EQ(log_.count("refused path outside the asset root: \"../CMakeLists.txt\""), 1);
    EXPECT_FALSE(director().assets().read("/etc/hostname").has_value());
    EXPECT_EQ(log_.count("/etc/hostname"), 1);
}

// Five calls leave three records: two plays and the pause. The missing file adds no record and is
// logged once although it is asked for twice, yet the cached count of 2 matches the two distinct
// names requested.
TEST_F(AssetsTest, SoundEffectsAreRecordedWithTheirSettings) {
    director().audio().playEffect("sounds/beep.wav", false, 1.0f, 0.0f, 1.0f);
    director().audio().playEffect("sounds/beep.wav", true, 0.5f, -1.0f, 0.25f);
    director().audio().pauseAllEffects();
    director().audio().playEffect("sounds/missing.mp3");
    director().audio().playEffect("sounds/missing.mp3");
    const auto& log = backend().soundLog();
    // Stops the test here on a wrong length, since the lines below index the log.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].file, "sounds/beep.wav");
    EXPECT_FALSE(log[0].loop);
    EXPECT_EQ(log[0].pitch, 1.0f);
    EXPECT_EQ(log[0].pan, 0.0f);
    EXPECT_EQ(log[0].gain, 1.0f);
    EXPECT_TRUE(log[1].loop);
    // Exact comparison is fine for these values: 0.5, 0.25 and -1 have exact float forms.
    EXPECT_EQ(log[1].pitch, 0.5f);
    EXPECT_EQ(log[1].pan, -1.0f);
    EXPECT_EQ(log[1].gain, 0.25f);
    EXPECT_EQ(log[2].kind, engine::SoundRecord::Kind::PauseAll);
    EXPECT_EQ(log_.count("sounds/missing.mp3"), 1);
    EXPECT_EQ(director().audio().cachedCount(), 2u);
}

// Shared by two tests: parsed whole for the widget tree, and cut to its first 120 characters as
// the truncated case, where the cut leaves braces open.
const char* kGoodLayout = R"({
  "format": "melkey-layout", "version": 1,
  "root": { "type": "Panel", "name": "Page", "size": {"width": 960, "height": 250}, "anchor": {"x": 0, "y": 0},
    "children": [
      { "type": "ImageView", "name": "Image_0", "position": {"x": 60, "y": 120}, "size": {"width": 40, "height": 30},
        "picture": "pictures/red_40x30.png" },
      { "type": "ImageView", "name": "Image_1", "position": {"x": 120, "y": 120}, "size": {"width": 40, "height": 30},
        "picture": "pictures/red_40x30.png", "visible": false }
    ] } })";

TEST_F(AssetsTest, LayoutBuildsTheWidgetTree) {
    auto result = LayoutReader::parse("page.ExportJson", kGoodLayout);
    // Must be an ASSERT, because a refused layout has a null root and the next lines dereference
    // it.
    ASSERT_EQ(result.error, LayoutError::None) << result.detail;
    engine::ui::Widget* root = result.root;
    EXPECT_EQ(root->getContentSize(), (engine::Size{960, 250}));
    EXPECT_EQ(root->getAnchorPoint(), (engine::Vec2{0, 0}));
    // The cast gives null both for a missing name and for a widget of another type, so the check
    // below covers both.
    auto* ball = dynamic_cast<engine::ui::ImageView*>(root->getChildByName("Image_0"));
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->getFile(), "pictures/red_40x30.png");
    EXPECT_EQ(ball->getPosition(), (engine::Vec2{60, 120}));
    EXPECT_FALSE(root->getChildByName("Image_1")->isVisible());
    EXPECT_EQ(root->getChildByName("Image_7"), nullptr);
    ball->loadTexture("pictures/blue_12x50.png");
    EXPECT_EQ(ball->getFile(), "pictures/blue_12x50.png");
    // The widget keeps the size the file gave it.
    EXPECT_EQ(ball->getContentSize(), (engine::Size{40, 30}));
    // Placed like a page: its lower left at (0, H - h).
    root->setPosition(0, 640 - 250);
    // The image sits at (60, 120) in the root and is anchored at its centre, so half of 40x30
    // comes off: (40, 105). The root's anchor is (0, 0) and it stands at y 390, which gives (40,
    // 495) in the world.
    engine::Rect box = ball->boundingBoxInWorld();
    EXPECT_FLOAT_EQ(box.origin.x, 40);
    EXPECT_FLOAT_EQ(box.origin.y, 390 + 105);
}

// A widget may leave its size out: it then has none, an image view too,
// whatever its picture's size (docs/layout-format.md).
TEST_F(AssetsTest, LayoutSizeLeftOutIsNoSize) {
    auto result = LayoutReader::parse("nosize.ExportJson", R"({"format":"melkey-layout","version":1,
      "root":{"type":"Panel","children":[
        {"type":"ImageView","name":"Image_0","picture":"pictures/red_40x30.png"}]}})");
    ASSERT_EQ(result.error, LayoutError::None) << result.detail;
    EXPECT_EQ(result.root->getContentSize(), (engine::Size{0, 0}));
    auto* ball = dynamic_cast<engine::ui::ImageView*>(result.root->getChildByName("Image_0"));
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->getFile(), "pictures/red_40x30.png");
    EXPECT_EQ(ball->getContentSize(), (engine::Size{0, 0}));
}

// Builds a layout whose widgets nest depth levels deep, from the innermost outwards. The loop
// starts at 1 because the first panel is already one level, so nested(40) wraps it 39 times.
std::string nested(int depth) {
    std::string widget = R"({"type":"Panel","name":"p","size":{"width":1,"height":1}})";
    for (int i = 1; i < depth; ++i) {
        widget = R"({"type":"Panel","name":"p","size":{"width":1,"height":1},"children":[)" + widget + "]}";
    }
    return R"({"format":"melkey-layout","version":1,"root":)" + widget + "}";
}

TEST_F(AssetsTest, BadLayoutsAreRefusedWithTheirFault) {
    // The root plus 5000 children makes 5001 widgets, all at a shallow depth, so the count alone
    // is what gets refused.
    std::string many =
        R"({"format":"melkey-layout","version":1,"root":{"type":"Panel","size":{"width":1,"height":1},"children":[)";
    for (int i = 0; i < 5000; ++i) many += std::string(i ? "," : "") + R"({"type":"Panel"})";
    many += "]}}";
    // Each name is also passed to the parser as the file name, so it must turn up in the log. The
    // 100000 brackets are balanced and have an array at the top, yet TooDeep is expected rather
    // than BadShape: depth has to be caught before shape is judged.
    const struct {
        const char* name;
        std::string text;
        LayoutError error;
    } cases[] = {
        {"empty", "", LayoutError::NotJson},
        {"truncated", std::string(kGoodLayout).substr(0, 120), LayoutError::NotJson},
        {"not an object", "[1,2,3]", LayoutError::BadShape},
        {"other format", R"({"format":"x","version":1,"root":{}})", LayoutError::BadShape},
        {"no root", R"({"format":"melkey-layout","version":1})", LayoutError::BadShape},
        {"unknown type", R"({"format":"melkey-layout","version":1,"root":{"type":"Button"}})", LayoutError::BadShape},
        {"size not a number",
         R"({"format":"melkey-layout","version":1,"root":{"type":"Panel","size":{"width":"big","height":1}}})",
         LayoutError::BadShape},
        {"absurd size",
         R"({"format":"melkey-layout","version":1,"root":{"type":"Panel","size":{"width":1e9,"height":1}}})",
         LayoutError::BadShape},
        {"deep nesting", nested(40), LayoutError::TooDeep},
        {"very deep nesting", std::string(100000, '[') + std::string(100000, ']'), LayoutError::TooDeep},
        {"too many widgets", many, LayoutError::TooManyWidgets},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so that the single line counted below comes from this parse.
        log_.clear();
        auto result = LayoutReader::parse(c.name, c.text);
        EXPECT_EQ(result.root, nullptr) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name << ": " << result.detail;
        EXPECT_EQ(log_.count(c.name), 1) << c.name;
    }
}

// A bad picture path costs only the picture: the layout still loads and the image view stays in
// the tree, without a picture and with one log line.
TEST_F(AssetsTest, LayoutPictureOutsideTheRootIsRefused) {
    auto result = LayoutReader::parse("evil.ExportJson", R"({"format":"melkey-layout","version":1,
      "root":{"type":"Panel","size":{"width":10,"height":10},"children":[
        {"type":"ImageView","name":"Image_0","size":{"width":4,"height":4},"picture":"../../etc/passwd"}]}})");
    ASSERT_NE(result.root, nullptr);
    auto* ball = dynamic_cast<engine::ui::ImageView*>(result.root->getChildByName("Image_0"));
    ASSERT_NE(ball, nullptr);
    EXPECT_FALSE(ball->hasPicture());
    EXPECT_EQ(log_.count("outside the asset root"), 1);
}

// Loading by file name reports failure through a null widget alone, so the log line is where the
// path can be seen.
TEST_F(AssetsTest, MissingLayoutFileIsLogged) {
    EXPECT_EQ(LayoutReader::widgetFromFile("Piano_None/Piano_None.ExportJson"), nullptr);
    EXPECT_EQ(log_.count("Piano_None/Piano_None.ExportJson"), 1);
}

// The threshold is raised to Info, which drops the first debug line and keeps the warning, then
// lowered to Debug so that the last line passes. Two of three lines remain, in the order they were
// logged.
TEST(LogTest, LinesCarryPriorityAndTag) {
    enginetest::LogCapture capture;
    engine::setLogThreshold(engine::LogPriority::Info);
    engine::logDebug("main", "dropped");
    engine::logWarn("layout", "kept");
    engine::setLogThreshold(engine::LogPriority::Debug);
    engine::logDebug("main", "applicationDidFinishLaunching");
    ASSERT_EQ(capture.lines().size(), 2u);
    EXPECT_EQ(capture.lines()[0].priority, engine::LogPriority::Warn);
    EXPECT_EQ(capture.lines()[0].tag, "layout");
    EXPECT_EQ(capture.lines()[1].tag, "main");
}

}  // namespace
