// A damaged install: each kind of file missing, empty, cut short or wrong.
// Each case gives a log line naming the file, and the game keeps working.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "game/songs/LessonScreens.h"
#include "tests/game/GameTestSupport.h"

namespace {

namespace fs = std::filesystem;
using game::Screen;

// Empty leaves a file of zero bytes, whereas Missing leaves no file at all.
enum class Damage { Missing, Empty, Truncated, Wrong };

const char* name(Damage d) {
    switch (d) {
        case Damage::Missing: return "missing";
        case Damage::Empty: return "empty";
        case Damage::Truncated: return "truncated";
        case Damage::Wrong: return "wrong";
    }
    return "?";
}

// A copy of the shipped assets that a case may damage.
class DamagedCopy {
public:
    DamagedCopy() {
        // The process id keeps test processes that run side by side apart. Within one process each
        // copy uses the same directory, so only one may exist at a time.
        root_ = fs::temp_directory_path() / ("melkey-damaged-" + std::to_string(::getpid()));
        // Clears what an earlier process with the same id may have left behind; otherwise the copy
        // would meet existing files.
        fs::remove_all(root_);
        fs::copy(MELKEY_ASSET_ROOT, root_, fs::copy_options::recursive);
    }
    ~DamagedCopy() { fs::remove_all(root_); }
    std::string root() const { return root_.string(); }
    // Truncated has to read the old content before the file is removed. Empty leaves bytes as it
    // is, so a file without content is written.
    void damage(const std::string& file, Damage d) {
        fs::path p = root_ / file;
        std::string bytes;
        if (d == Damage::Truncated) {
            std::ifstream in(p, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
            // Keeps an eighth of the file and at most 100 bytes: 400 bytes become 50, and 4000
            // would give 500 but are cut to 100. Even a large file thus loses nearly everything.
            bytes.resize(std::min<std::size_t>(bytes.size() / 8, 100));
        }
        if (d == Damage::Wrong) bytes = "<html>not what it should be</html>";
        fs::remove(p);
        if (d != Damage::Missing) write(file, bytes);
    }
    void write(const std::string& file, const std::string& bytes) {
        std::ofstream out(root_ / file, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

private:
    fs::path root_;
};

// Runs the real game over a damaged copy.
class DamagedGame {
public:
    explicit DamagedGame(const std::string& root) : runner_(root) {
        runner_.launch(std::unique_ptr<engine::Application>(melkey_app_init(nullptr, nullptr)));
    }
    engine::HeadlessRunner& runner() { return runner_; }
    // Replaces the scene and runs one frame before asking for the running screen. The result is
    // null when that screen is not a lesson, so callers that need one must check it.
    game::LessonLayer* open(Screen s) {
        runner_.director().replaceScene(game::screenInfo(s).createScene());
        runner_.frame();
        return dynamic_cast<game::LessonLayer*>(const_cast<game::ScreenLayer*>(game::runningScreen()));
    }
    // Plays the song with the right keys; true when it reached the end.
    bool playToTheEnd(game::LessonLayer* lesson) {
        // A copy, so the loop does not depend on song() while the taps change the game.
        const auto notes = lesson->song().notes;
        for (game::PianoKey key : notes) {
            engine::Rect r = lesson->keys[game::keyIndex(key)]->boundingBoxInWorld();
            // The middle of the key across, but only 10 up from its origin, so the tap lands low
            // on the key.
            runner_.tap({r.origin.x + r.size.width / 2, r.origin.y + 10});
        }
        // Gives the game time to leave the finished lesson before the screen is examined.
        runner_.advance(1.2);
        const game::ScreenLayer* s = game::runningScreen();
        return s && s->screen() == Screen::Another;
    }

private:
    engine::HeadlessRunner runner_;
};

// One asset path, relative to the root, and what to do in a game that runs with that file damaged.
struct Case {
    std::string file;
    std::function<void(DamagedGame&)> play;
};

TEST(DamagedAssetsTest, EachDamagedFileIsNamedOnceAndTheGameGoesOn) {
    auto lessonPlays = [](DamagedGame& g) {
        game::LessonLayer* lesson = g.open(Screen::Lamb);
        // A failed ASSERT only leaves this lambda; the log checks in the loop below still run.
        ASSERT_NE(lesson, nullptr);
        EXPECT_TRUE(g.playToTheEnd(lesson));
    };
    auto freePianoStaysQuiet = [](DamagedGame& g) {
        g.open(Screen::FreePlay);
        // Counted after the screen has opened, so sounds from opening it do not matter.
        std::size_t before = g.runner().backend().soundLog().size();
        // re, low on its key.
        g.runner().tap({197, 180});
        EXPECT_EQ(g.runner().backend().soundLog().size(), before) << "a broken sound is silent";
        // A different key, whose sound file is intact: exactly one new sound shows that the tap
        // itself works.
        g.runner().tap({87, 180});
        EXPECT_EQ(g.runner().backend().soundLog().size(), before + 1) << "the other keys still sound";
    };
    auto buttonsClick = [](DamagedGame& g) {
        game::LessonLayer* lesson = g.open(Screen::Lamb);
        ASSERT_NE(lesson, nullptr);
        // The songs button follows the thirteen keys.
        engine::Rect r = lesson->keys[0]->getParent()->getChildren()[13]->boundingBoxInWorld();
        g.runner().tap({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
        g.runner().advance(1.6);
        const game::ScreenLayer* s = game::runningScreen();
        EXPECT_TRUE(s && s->screen() == Screen::Select);
    };
    auto everyScreenOpens = [](DamagedGame& g) {
        // The result of open() is ignored, since some of these screens are not lessons; it is
        // enough that a screen is running.
        for (Screen s : {Screen::Menu, Screen::Select, Screen::FreePlay, Screen::Another, Screen::Lamb}) {
            g.open(s);
            EXPECT_NE(game::runningScreen(), nullptr);
        }
    };
    const std::vector<Case> cases = {
        {"note/ball_y.png", lessonPlays},
        {"note/key_bg.png", lessonPlays},
        {"note/bg.jpg", lessonPlays},
        {"note/key_white.png", everyScreenOpens},
        {"sounds/re.mp3", freePianoStaysQuiet},
        {"sounds/btnReady.mp3", buttonsClick},
        {"fonts/arial.ttf", lessonPlays},
        {"fonts/Marker Felt.ttf", everyScreenOpens},
        {"Piano_Lamb_1/Piano_Lamb_1.ExportJson", lessonPlays},
        {"Piano_Lamb_2/Piano_Lamb_1.ExportJson", lessonPlays},
    };
    for (const Case& c : cases) {
        for (Damage d : {Damage::Missing, Damage::Empty, Damage::Truncated, Damage::Wrong}) {
            SCOPED_TRACE(c.file + " " + name(d));
            // Made anew for each of the 40 combinations of ten files and four kinds of damage, so
            // no damage carries over. It is declared before the game and so outlives it.
            DamagedCopy copy;
            copy.damage(c.file, d);
            enginetest::LogCapture log;
            {
                // The inner scope ends the game before the log is counted, so lines written during
                // its shutdown count too.
                DamagedGame g(copy.root());
                c.play(g);
            }
            EXPECT_GE(log.count(c.file), 1) << "no log line names the file";
            // Bounds the repeats: a file that is tried again on each use or each frame would soon
            // pass two lines.
            EXPECT_LE(log.count(c.file), 2) << "the file is reported again and again";
            // Lets go of autoreleased objects from this run before the next one starts.
            engine::AutoreleasePool::current().drain();
        }
    }
}

// A damaged font gives way to the other font the game ships: every text it
// would have drawn is still drawn, and the damage is still named.
TEST(DamagedAssetsTest, TextsOfADamagedFontAreDrawnWithTheOther) {
    // For each font, a screen that uses it and the texts expected there, spelled exactly as the
    // game draws them.
    const struct {
        const char* font;
        Screen screen;
        std::vector<std::string> texts;
    } cases[] = {
        {"fonts/Marker Felt.ttf",
         Screen::Select,
         {"Jingle bells", "Old Macdonal Had A Farm", "Mary Had a Little Lamb", "Twinkle Twinkle Little Star",
          "Baa,Baa,Black Sheep", "The ABC Song", "The Itsy-Bitsy Spider", "Who Are You", "This Old Man",
          "London Bridge Is Falling Down"}},
        {"fonts/arial.ttf", Screen::Lamb, {"Mary Had a Little Lamb"}},
    };
    for (const auto& c : cases) {
        for (Damage d : {Damage::Missing, Damage::Empty, Damage::Truncated, Damage::Wrong}) {
            SCOPED_TRACE(std::string(c.font) + " " + name(d));
            DamagedCopy copy;
            copy.damage(c.font, d);
            enginetest::LogCapture log;
            {
                DamagedGame g(copy.root());
                g.open(c.screen);
                // open() has already run a frame, so this is the new screen. The reference is used
                // only while the game is alive.
                const std::vector<engine::DrawItem>& frame = g.runner().backend().lastFrame();
                for (const std::string& text : c.texts) {
                    auto drawn = std::find_if(frame.begin(), frame.end(), [&](const engine::DrawItem& item) {
                        // A text counts as drawn only if it is visible and has an area; an item of
                        // zero width, as an unusable font might give, does not pass.
                        return item.picture == "text:" + text && item.visible && item.size.width > 0 &&
                               item.size.height > 0;
                    });
                    EXPECT_NE(drawn, frame.end()) << "\"" << text << "\" is not drawn";
                }
            }
            EXPECT_GE(log.count(c.font), 1) << "no log line names the font";
            EXPECT_LE(log.count(c.font), 2) << "the font is reported again and again";
            // The damage is said once, with what is done about it.
            const std::string other =
                c.font == std::string("fonts/arial.ttf") ? "fonts/Marker Felt.ttf" : "fonts/arial.ttf";
            EXPECT_EQ(log.count("are drawn with \"" + other + "\""), 1);
            // A missing font may be named in a second line; a font that is present but unusable is
            // named in exactly one.
            if (d != Damage::Missing) {
                EXPECT_EQ(log.count(c.font), 1);
            }
            engine::AutoreleasePool::current().drain();
        }
    }
}

// A PNG whose header claims 100000 x 100000 pixels: decoding it would ask
// for 40 GB.
std::string absurdPng() {
    // PNG stores numbers with the high byte first: 100000 is 186A0 hex and becomes 00 01 86 A0.
    auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // Bit depth 8 and colour type 6 (RGBA) make 4 bytes per pixel, hence the 40 GB. The length 5
    // is given because the string holds NUL bytes.
    std::string ihdr = "IHDR" + be32(100000) + be32(100000) + std::string("\x08\x06\x00\x00\x00", 5);
    // The CRC-32 that PNG requires, over the chunk type and its data but not the length. With a
    // correct checksum, the header cannot be turned down as merely corrupt.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : ihdr) {
        crc ^= c;
        // The bracket is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // 13 is the data length alone, 4 + 4 + 5, without the four letters of the type. The file stops
    // after this chunk, as the size has to be refused before any pixels are read.
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(~crc);
}

TEST(DamagedAssetsTest, PictureOfAbsurdSizeIsRefused) {
    DamagedCopy copy;
    copy.write("note/ball_y.png", absurdPng());
    enginetest::LogCapture log;
    {
        DamagedGame g(copy.root());
        game::LessonLayer* lesson = g.open(Screen::Lamb);
        ASSERT_NE(lesson, nullptr);
        EXPECT_TRUE(g.playToTheEnd(lesson));
    }
    EXPECT_EQ(log.count("note/ball_y.png"), 1);
    engine::AutoreleasePool::current().drain();
}

// Swaps one score page for a broken version and expects the lesson to be playable to its end, with
// a log line that tells what was wrong.
TEST(DamagedAssetsTest, BrokenScorePagesStillPlay) {
    std::string page = "Piano_Lamb_1/Piano_Lamb_1.ExportJson";
    std::string deep = R"({"format":"melkey-layout","version":1,"root":)";
    // 200 panels nested in each other around a last one. All brackets are closed again, so the
    // text is well-formed JSON and its depth alone is at fault.
    for (int i = 0; i < 200; ++i) deep += R"({"type":"Panel","children":[)";
    deep += R"({"type":"Panel"})";
    for (int i = 0; i < 200; ++i) deep += "]}";
    deep += "}";
    // Each edit gets the shipped page and returns the text to write instead; the huge one is 6 MiB
    // of blanks. page and deep must outlive this table, which refers to both.
    const struct {
        const char* name;
        std::function<std::string(const std::string&)> edit;
        const char* logged;
    } cases[] = {
        {"a ball is missing",
         [](const std::string& text) {
             std::string t = text;
             std::size_t at = t.find("\"Image_5\"");
             // Nine characters are replaced, the quotes included, by nine others. The page must
             // contain this name, or replace() throws std::out_of_range.
             t.replace(at, 9, "\"Image_x\"");
             return t;
         },
         "Image_5"},
        {"deeply nested", [&](const std::string&) { return deep; }, page.c_str()},
        {"huge", [](const std::string&) { return std::string(6 * 1024 * 1024, ' '); }, page.c_str()},
        {"a picture outside the asset root",
         [](const std::string& text) {
             std::string t = text;
             std::size_t at = t.find("note/ball_g.png");
             // The 15 characters of the picture path give way to one that climbs out of the asset
             // directory; the game has to log it and play on.
             t.replace(at, 15, "../../../../etc/passwd");
             return t;
         },
         "outside the asset root"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DamagedCopy copy;
        std::ifstream in(fs::path(copy.root()) / page);
        // The whole page is read before write() truncates the same file.
        std::string text((std::istreambuf_iterator<char>(in)), {});
        copy.write(page, c.edit(text));
        enginetest::LogCapture log;
        {
            DamagedGame g(copy.root());
            game::LessonLayer* lesson = g.open(Screen::Lamb);
            ASSERT_NE(lesson, nullptr);
            EXPECT_TRUE(g.playToTheEnd(lesson));
        }
        // Only a lower bound, because a broken page may lead to more than one message.
        EXPECT_GE(log.count(c.logged), 1);
        engine::AutoreleasePool::current().drain();
    }
}

}  // namespace
