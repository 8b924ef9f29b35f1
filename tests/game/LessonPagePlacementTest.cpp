// The shipped score pages all have the same height, so they cannot tell a
// page placed by its own height from one placed by page 1's. Here the later
// pages of every song are made taller, in a copy of the assets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <unistd.h>

#include "game/app/AppLifecycle.h"
#include "game/app/Navigation.h"
#include "game/lesson/LessonLayer.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/game/SongBook.h"

namespace songtest {
namespace {

namespace fs = std::filesystem;

// Must not be zero: this difference is what separates a page's own height from that of page 1.
constexpr int kExtraHeight = 40;

// Adds kExtraHeight to the root's height of a layout file.
bool makeTaller(const fs::path& from, const fs::path& to) {
    std::ifstream in(from);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    // The file is edited as text, not parsed: the first "height" after the first "size" is taken,
    // so the root's size has to come before that of any child.
    const std::size_t size = s.find("\"size\"");
    const std::size_t key = size == std::string::npos ? size : s.find("\"height\"", size);
    if (key == std::string::npos) return false;
    std::size_t begin = s.find_first_of("0123456789", key);
    std::size_t end = s.find_first_not_of("0123456789.", begin);
    const double height = std::stod(s.substr(begin, end - begin));
    // The fraction is dropped before adding, so 200 and 200.5 both become 240.
    s.replace(begin, end - begin, std::to_string(static_cast<int>(height) + kExtraHeight));
    std::ofstream(to) << s;
    return true;
}

// The changed asset tree is built once for the whole suite, and each test launches its own
// headless game on it.
class LessonPagePlacementTest : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes that run side by side out of each other's folders;
        // anything left under the same name is removed first.
        root_ = fs::temp_directory_path() / ("melkey-taller-pages-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        for (const fs::directory_entry& entry : fs::directory_iterator(MELKEY_ASSET_ROOT)) {
            const std::string name = entry.path().filename().string();
            // A folder ending in '1' counts as a first page and keeps its shipped height.
            const bool laterPage = name.rfind("Piano_", 0) == 0 && name.back() != '1';
            if (!laterPage) {
                // Unchanged entries are only linked, so just the later pages are real folders with
                // rewritten files.
                fs::create_directory_symlink(entry.path(), root_ / name);
                continue;
            }
            fs::create_directory(root_ / name);
            for (const fs::directory_entry& file : fs::directory_iterator(entry.path())) {
                ASSERT_TRUE(makeTaller(file.path(), root_ / name / file.path().filename())) << file.path();
            }
        }
    }
    // remove_all deletes symbolic links without following them, so the shipped assets stay.
    static void TearDownTestSuite() { fs::remove_all(root_); }

    LessonPagePlacementTest() : runner_(std::make_unique<engine::HeadlessRunner>(root_.string())) {
        runner_->launch(std::unique_ptr<engine::Application>(melkey_app_init(nullptr, nullptr)));
    }
    ~LessonPagePlacementTest() override {
        // The runner has to go before the pool is drained; left to the member destructors, it
        // would be destroyed after the drain.
        runner_.reset();
        engine::AutoreleasePool::current().drain();
    }

    static fs::path root_;
    // Declared before runner_, so it exists before the game launches and outlives it.
    enginetest::LogCapture log_;
    std::unique_ptr<engine::HeadlessRunner> runner_;
};

fs::path LessonPagePlacementTest::root_;

TEST_P(LessonPagePlacementTest, LaterPagesStandByTheHeightTheSongNames) {
    const Song& s = songs()[static_cast<std::size_t>(GetParam())];
    runner_->director().replaceScene(game::screenInfo(s.screen).createScene());
    runner_->frame();
    auto* l = dynamic_cast<const game::LessonLayer*>(game::runningScreen());
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(static_cast<int>(l->pages.size()), pageCount(s));
    const float first = l->pages[0]->getContentSize().height;
    // Page 1 is skipped because its own height and the first height are the same, so it could not
    // tell the two rules apart.
    for (std::size_t p = 1; p < l->pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const float own = l->pages[p]->getContentSize().height;
        ASSERT_FLOAT_EQ(own, first + kExtraHeight) << "the copy must make the page taller";
        // With page 1 at 200 and this page at 240, y is 440 when placed by page 1 and 400 when
        // placed by its own height.
        const float by = s.placedBy[p] == 0 ? first : own;
        EXPECT_FLOAT_EQ(l->pages[p]->getPosition().y, 640 - by);
    }
}

INSTANTIATE_TEST_SUITE_P(AllSongs, LessonPagePlacementTest, ::testing::Range(0, kSongCount), songName);

}  // namespace
}  // namespace songtest
