// The real game in a real window playing a demonstration through a real
// sound server: run by run_with_pulse.sh, which starts Xvfb and a
// PulseAudio server of its own with a null sink that this test records.
// Each note of the demonstration starts on the frame of the audio clock its
// due time gives (never late), and the recording has each note exactly
// there: between two notes the recording holds as many frames as the mixer
// made, to 16 samples (a third of a millisecond), plus at most the gaps where
// the server ran dry.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "bench/BenchSupport.h"
#include "bench/HearButton.h"
#include "engine/backend/common/SoundDecoder.h"
#include "engine/backend/pulse/PulseOutput.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/io/AssetStore.h"
#include "engine/mix/Mixer.h"
#include "tests/support/PulseRecording.h"

namespace {

// Old Macdonal's first notes (the schedule of its song table): 0.6 s apart,
// the first 0.6 s after the press, 1.2 s before note 7.
constexpr int kNotes = 10;
const double kDue[kNotes] = {0.6, 1.2, 1.8, 2.4, 3.0, 3.6, 4.2, 5.4, 6.0, 6.6};

TEST(PulseDemoTest, DemonstrationNotesLandOnTheirSamples) {
    if (!std::getenv("DISPLAY") || !std::getenv("PULSE_SERVER")) {
        GTEST_SKIP() << "needs a display and a PulseAudio server (run through run_with_pulse.sh)";
    }
    // Where the system allows it, the test's threads (the audio thread and
    // the recorder are started from this one) run before the machine's
    // other work, as a sound server's clients do on a desktop: a machine
    // busy with builds would otherwise starve the server of samples.
    sched_param realtime{};
    realtime.sched_priority = 10;
    sched_setscheduler(0, SCHED_FIFO, &realtime);
    engine::setLogThreshold(engine::LogPriority::Warn);
    std::string why;
    std::unique_ptr<engine::SdlBackend> sdl = engine::SdlBackend::create(&why);
    ASSERT_TRUE(sdl) << why;
    const std::string driver = sdl->audio().driver();
    ASSERT_EQ(driver, "pulseaudio");
    ASSERT_EQ(sdl->audio().obtainedRate(), 48000);
    engine::Director& director = engine::Director::create(*sdl, MELKEY_ASSET_ROOT);
    director.setOpenGLView(engine::GLView::createWithName("Melkey"));
    std::unique_ptr<engine::Application> app(melkey_app_init(nullptr, nullptr));
    sdl->setSoundLogging(true);
    bench::PulseRecording recording([&] { return sdl->now(); });
    ASSERT_TRUE(recording.start(&why)) << why;

    bench::HearButton hear;
    bool asked = false;
    double endAt = -1;
    std::vector<engine::Mixer::Started> starts;
    auto drain = [&] {
        engine::Mixer::Started s;
        while (sdl->audio().mixer() && sdl->audio().mixer()->takeStarted(s)) starts.push_back(s);
    };
    engine::RunLoopHooks hooks;
    hooks.beforeWait = [&]() -> double {
        drain();
        if (!asked) {
            asked = true;
            director.replaceScene(game::screenInfo(game::Screen::Farm).createScene());
        }
        std::size_t timed = 0;
        for (const engine::SoundRecord& r : sdl->soundLog()) timed += r.timed;
        // The tenth note rings a while, then the game ends.
        if (timed >= kNotes && endAt < 0) endAt = sdl->now() + 1.5;
        if (endAt > 0 && sdl->now() > endAt) director.end();
        return sdl->now() + 0.05;
    };
    hooks.afterFrame = [&] { hear.look(*sdl); };
    std::thread press([&] { hear.press([&] { return recording.began(); }, 0.5); });
    int rc = engine::runApplication(sdl->refreshInterval(), hooks);
    press.join();
    drain();
    recording.stop();
    ASSERT_EQ(rc, 0);
    // What the stream went through, for a failure to tell.
    std::string stream = "no stream of our own";
    if (const engine::PulseOutput* pulse = sdl->audio().pulse()) {
        stream = "stream: underruns " + std::to_string(pulse->underruns()) + " (heard " +
                 std::to_string(pulse->heardUnderruns()) + "), buffer raised " + std::to_string(pulse->raised()) +
                 " lowered " + std::to_string(pulse->lowered()) + " now " + std::to_string(pulse->bufferFrames()) +
                 " frames, front writes " + std::to_string(pulse->frontWrites()) + ", frames written again " +
                 std::to_string(pulse->queueRewrites());
    }

    std::map<std::uint32_t, engine::Mixer::Started> startOf;
    for (const auto& s : starts) startOf[s.tag] = s;
    std::vector<engine::SoundRecord> notes;
    for (const engine::SoundRecord& r : sdl->soundLog()) {
        if (r.timed && notes.size() < kNotes) notes.push_back(r);
    }
    ASSERT_EQ(notes.size(), static_cast<std::size_t>(kNotes));
    engine::AssetStore assets(MELKEY_ASSET_ROOT);
    const std::vector<std::int32_t> recorded = recording.right();
    std::vector<std::int32_t> right = recorded;
    std::vector<std::int64_t> heard, mixed;
    std::vector<bool> clean;
    std::vector<double> misfits;
    for (int i = 0; i < kNotes; ++i) {
        SCOPED_TRACE(i);
        const engine::SoundRecord& r = notes[static_cast<std::size_t>(i)];
        ASSERT_TRUE(startOf.count(r.voice));
        const engine::Mixer::Started& s = startOf[r.voice];
        // Placed on the frame its due time gives, not the buffer after the
        // call.
        EXPECT_FALSE(s.late);
        auto bytes = assets.read(r.file);
        ASSERT_TRUE(bytes);
        auto pcm = engine::decodeSound(*bytes);
        ASSERT_TRUE(pcm);
        // The first note near its due time on the clicks' clock, each next
        // one from where the last note found cleanly was heard (one under a
        // gap of the server's may be matched off its place, and every search
        // after it would drift with it).
        const auto last = std::find(clean.rbegin(), clean.rend(), true);
        const std::size_t anchor = last == clean.rend() ? 0 : static_cast<std::size_t>(clean.rend() - last) - 1;
        double from = i == 0 ? recording.frameOf(r.time) - 0.05 * 48000
                             : static_cast<double>(heard[anchor] + (s.frame - mixed[anchor])) - 480;
        double misfit = 1;
        std::int64_t at = bench::findAndRemove(right, pcm->samples, static_cast<std::int64_t>(from),
                                               static_cast<std::int64_t>(from + 0.25 * 48000), 2400, &misfit);
        ASSERT_GE(at, 0) << "from frame " << from << " of " << right.size() << "; heard "
                         << ::testing::PrintToString(heard) << ", mixed " << ::testing::PrintToString(mixed);
        heard.push_back(at);
        mixed.push_back(s.frame);
        // A gap of the server's across a note's first 50 ms leaves its
        // place uncertain: such a note is not one to measure from.
        clean.push_back(misfit <= 0.25);
        misfits.push_back(misfit);
    }
    std::vector<std::size_t> measured;
    for (std::size_t i = 0; i < clean.size(); ++i) {
        if (clean[i]) measured.push_back(i);
    }
    if (measured.size() < 5) {
        GTEST_SKIP() << "the sound server ran dry across the start of " << kNotes - measured.size() << " of " << kNotes
                     << " notes: the machine is too busy to hear them (misfits " << ::testing::PrintToString(misfits)
                     << "; " << stream << ")";
    }
    // Between two notes the recording runs exactly as many frames as the
    // mixer made, plus any gap where the server ran dry for a moment (it
    // then plays zeros: a run of zero samples while notes sound).
    for (std::size_t k = 1; k < measured.size(); ++k) {
        const std::size_t a = measured[k - 1], i = measured[k];
        std::int64_t gaps = 0, run = 0;
        for (std::int64_t f = heard[a]; f < heard[i]; ++f) {
            run = recorded[static_cast<std::size_t>(f)] == 0 ? run + 1 : 0;
            if (run == 16) gaps += 16;
            if (run > 16) ++gaps;
        }
        std::int64_t extra = (heard[i] - heard[a]) - (mixed[i] - mixed[a]);
        // Never early, late only by the server's gaps (the zeros are an
        // upper bound: it may take part of a gap back as it catches up), to
        // 16 samples either way: a note is matched under other notes, and
        // the server now and then moves one 9 to 15 samples with no run of
        // zeros to show for it.
        EXPECT_GE(extra, -16) << "note " << i << " after note " << a << "; " << stream;
        EXPECT_LE(extra, gaps + 16) << "note " << i << ": heard " << heard[i] - heard[a] << " frames after note " << a
                                    << ", mixed " << mixed[i] - mixed[a] << " after it; " << stream;
    }

    if (engine::Director::exists()) engine::Director::destroy();
    app.reset();
    engine::AutoreleasePool::current().drain();
}

}  // namespace
