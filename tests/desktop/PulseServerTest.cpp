// The game's sound through a real PulseAudio server that the test starts,
// kills, restarts and reconfigures itself (a null sink, no sound card): the
// stream of our own is corked at rest and wakes for the next note, and
// after the server goes away (or hangs, for SDL's own drivers), one line
// says so, the audio clock keeps time silently, and the sound comes back
// when a server does, without a restart, on our stream and on SDL's drivers.
#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/backend/pulse/BufferSizing.h"
#include "engine/backend/pulse/PulseOutput.h"
#include "engine/backend/pulse/ServerCheck.h"
#include "engine/backend/sdl/SdlAudio.h"
#include "engine/base/Log.h"

extern char** environ;

namespace {

void sleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

double seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Waits (up to a generous limit, for a busy machine) until `done` holds.
bool waitFor(const std::function<bool()>& done, double limit = 20) {
    const double until = seconds() + limit;
    while (!done()) {
        if (seconds() > until) return false;
        sleepSeconds(0.02);
    }
    return true;
}

// What a stream of the tests' own plays: silence, no voice ever sounding.
engine::PulseOutput::Source silentSource() {
    engine::PulseOutput::Source source;
    source.render = [](void*, std::int16_t* out, int frames, int) {
        std::fill(out, out + 2 * frames, std::int16_t{0});
    };
    source.sounding = [](void*) { return false; };
    return source;
}

std::string output(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
        pclose(pipe);
    }
    return text;
}

// Starts a program found on PATH with some of its standard streams opened
// on files (fd 0 read, the others written); -1 when it cannot start.
pid_t spawnQuietly(std::vector<std::string> args, const std::vector<std::pair<int, const char*>>& streams) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const auto& [fd, path] : streams) {
        posix_spawn_file_actions_addopen(&actions, fd, path, fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// A PulseAudio server of the test's own on a socket in a fresh folder, with
// a null sink "record" as its default; PULSE_SERVER points this process at
// it. It can be stopped and started again on the same socket.
class PulseServer {
public:
    PulseServer() {
        char pattern[] = "/tmp/melkey-pulse-XXXXXX";
        dir_ = mkdtemp(pattern) ? pattern : "";
        socket_ = dir_ + "/native";
        setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", (dir_ + "/pulse").c_str(), 1);
        setenv("PULSE_STATE_PATH", (dir_ + "/state").c_str(), 1);
        std::filesystem::create_directories(dir_ + "/pulse");
        std::filesystem::create_directories(dir_ + "/state");
    }
    ~PulseServer() {
        stop(SIGTERM);
        std::error_code error;
        std::filesystem::remove_all(dir_, error);
        unsetenv("PULSE_SERVER");
    }
    bool start() {
        const std::string protocol = "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1";
        std::vector<std::string> args = {"pulseaudio",
                                         "-n",
                                         "--daemonize=no",
                                         "--exit-idle-time=-1",
                                         "--use-pid-file=no",
                                         "--disable-shm=yes",
                                         "--log-target=file:" + dir_ + "/pulse.log",
                                         "-L",
                                         protocol,
                                         "-L",
                                         "module-null-sink sink_name=record rate=48000 channels=2 format=s16le",
                                         "-L",
                                         "module-always-sink"};
        pid_ = spawnQuietly(args, {{1, "/dev/null"}, {2, "/dev/null"}});
        if (pid_ <= 0) return false;
        return waitFor([] { return std::system("pactl info >/dev/null 2>&1") == 0; });
    }
    void stop(int signal) {
        if (pid_ <= 0) return;
        kill(pid_, signal);
        // A hung (stopped) server takes its signal only once it runs on.
        kill(pid_, SIGCONT);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    // Hung: it keeps its socket and answers nothing.
    void hang() {
        if (pid_ > 0) kill(pid_, SIGSTOP);
    }
    // A hung server runs on where it stopped.
    void carryOn() {
        if (pid_ > 0) kill(pid_, SIGCONT);
    }
    // The sink inputs as pactl lists them (one block each).
    static std::string sinkInputs() { return output("pactl list sink-inputs"); }

private:
    std::string dir_, socket_;
    pid_t pid_ = -1;
};

// Lines the game logged while the test looked.
struct LogCatcher {
    std::vector<engine::LogLine> lines;
    engine::LogSink previous;
    LogCatcher() {
        previous = engine::setLogSink([this](const engine::LogLine& line) { lines.push_back(line); });
    }
    ~LogCatcher() { engine::setLogSink(previous); }
    int count(const std::string& part) const {
        int n = 0;
        for (const auto& l : lines) n += l.text.find(part) != std::string::npos;
        return n;
    }
    std::string all() const {
        std::string text;
        for (const auto& l : lines) text += l.text + "\n";
        return text;
    }
};

std::vector<std::uint8_t> beepWav() {
    // A quarter second of a quiet square wave, 48 kHz stereo 16-bit.
    const int frames = 12000;
    std::vector<std::uint8_t> bytes;
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](std::uint16_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const std::uint32_t data = frames * 4;
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    put32(36 + data);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1);
    put16(2);
    put32(48000);
    put32(48000 * 4);
    put16(4);
    put16(16);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put32(data);
    for (int f = 0; f < frames; ++f) {
        const auto v = static_cast<std::uint16_t>((f / 50) % 2 ? 3000 : -3000);
        put16(v);
        put16(v);
    }
    return bytes;
}

class PulseServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs pulseaudio";
        unsetenv("SDL_AUDIODRIVER");
        ASSERT_TRUE(server.start()) << "PulseAudio did not start";
        ASSERT_TRUE(audio.open(clockStart, tick, &why)) << why;
        ASSERT_TRUE(audio.ownPulseStream());
        sound = audio.load("beep.wav", beepWav());
        ASSERT_NE(sound, 0);
    }
    // The audio clock's frame for backend time 0 as the mixer sees it now:
    // unchanged while the clock keeps time with the wall clock.
    double frameAtZero() { return static_cast<double>(audio.mixer()->clock()) - now() * audio.obtainedRate(); }
    bool started(std::uint32_t tag) {
        engine::Mixer::Started s;
        while (audio.mixer()->takeStarted(s)) starts.push_back(s);
        return std::any_of(starts.begin(), starts.end(), [&](const auto& x) { return x.tag == tag; });
    }
    // A tune's notes, one every tenth of a second for `seconds`, each due
    // when it is played (as a timer's note is).
    void playTune(double seconds) {
        const double until = now() + seconds;
        while (now() < until) {
            const double due = now();
            tune.push_back(audio.play({.id = sound, .gain = 0.2f, .when = due, .timed = true}));
            dueOf[tune.back()] = due;
            sleepSeconds(0.1);
        }
    }
    double now() const { return static_cast<double>(SDL_GetPerformanceCounter() - clockStart) * tick; }
    // Five notes of a tune, each due when it is played: each must start 20
    // ms (960 frames) after its due time on the clock of the frame the
    // server reads, within two frames.
    void playATunesNotesOnTheirLead() {
        for (int i = 0; i < 5; ++i) {
            const double due = now();
            const std::int64_t read = audio.readFrame(due);
            const std::uint32_t tag = audio.play({.id = sound, .gain = 0.2f, .when = due, .timed = true});
            // The same due time on the clock as a request may have moved it meanwhile.
            const std::int64_t readAgain = audio.readFrame(due);
            ASSERT_NE(tag, 0u);
            ASSERT_NE(read, engine::Mixer::kAsSoonAsPossible);
            ASSERT_TRUE(waitFor([&] { return started(tag); }));
            const auto s = std::find_if(starts.begin(), starts.end(), [&](const auto& x) { return x.tag == tag; });
            EXPECT_FALSE(s->late) << "note " << i;
            EXPECT_GE(s->frame, std::min(read, readAgain) + 960 - 2) << "note " << i;
            EXPECT_LE(s->frame, std::max(read, readAgain) + 960 + 2) << "note " << i;
            sleepSeconds(0.1);
        }
    }
    int lateNotesOfTheTune() {
        started(0);
        int late = 0;
        for (const auto& s : starts) {
            late += s.late && std::find(tune.begin(), tune.end(), s.tag) != tune.end();
        }
        return late;
    }

    LogCatcher log;
    PulseServer server;
    engine::SdlAudio audio;
    std::string why;
    const std::uint64_t clockStart = SDL_GetPerformanceCounter();
    const double tick = 1.0 / static_cast<double>(SDL_GetPerformanceFrequency());
    engine::SoundId sound = 0;
    std::vector<engine::Mixer::Started> starts;
    std::vector<std::uint32_t> tune;
    std::map<std::uint32_t, double> dueOf;
};

TEST_F(PulseServerTest, TheStreamAsksForTheSmallestBufferAndSaysWhatItGot) {
    ASSERT_TRUE(waitFor([&] { return audio.pulse()->bufferFrames() > 0; }));
    // 128 frames asked for; the server may round up to its own quantum.
    EXPECT_LE(audio.pulse()->bufferFrames(), 256);
    EXPECT_GE(log.count("PulseAudio stream at 48000 Hz, buffer "), 1);
    EXPECT_NE(PulseServer::sinkInputs().find("Melkey"), std::string::npos);
}

TEST_F(PulseServerTest, AtRestTheStreamIsCorkedAndTheNextNoteWakesIt) {
    ASSERT_TRUE(waitFor([&] { return audio.pulse()->corked(); }));
    ASSERT_TRUE(waitFor([] { return PulseServer::sinkInputs().find("Corked: yes") != std::string::npos; }));
    // Nothing is rendered while corked.
    const std::int64_t before = audio.mixer()->clock();
    sleepSeconds(0.3);
    EXPECT_EQ(audio.mixer()->clock(), before);
    const std::uint32_t tag = audio.play({.id = sound});
    ASSERT_NE(tag, 0u);
    EXPECT_FALSE(audio.pulse()->corked());
    EXPECT_TRUE(waitFor([&] { return started(tag); }));
    EXPECT_TRUE(waitFor([] { return PulseServer::sinkInputs().find("Corked: no") != std::string::npos; }));
}

// A key's note that found the stream running just as it was corked (the
// rest began between the look and the note) is not started into the corked
// stream, where it would wait silently for the next note: it comes back to
// be played as the note that wakes it.
TEST_F(PulseServerTest, ANoteMeetingTheStreamJustCorkedIsHandedBackToWakeIt) {
    engine::PulseOutput stream;
    std::string failure;
    ASSERT_TRUE(stream.open(48000, silentSource(), &failure)) << failure;
    ASSERT_TRUE(waitFor([&] { return stream.corked(); }));
    int calls = 0;
    const auto placed = stream.playQueued(
        [](void* self, bool) {
            ++*static_cast<int*>(self);
            return true;
        },
        &calls);
    EXPECT_EQ(placed, engine::PulseOutput::Placed::Resting);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(stream.corked());
}

// The configured latency of the server's sink in microseconds, as pactl
// lists it (-1: not found).
long sinkConfiguredLatency() {
    const std::string sinks = output("pactl list sinks");
    const std::string key = "configured ";
    const std::size_t at = sinks.find(key);
    return at == std::string::npos ? -1 : std::atol(sinks.c_str() + at + key.size());
}

TEST_F(PulseServerTest, AtRestTheServersSinkIdlesAndTheNextNoteBringsItBack) {
    ASSERT_TRUE(waitFor([&] { return audio.pulse()->corked(); }));
    // A corked stream still sets the sink's latency: at rest it asks for a
    // long one, so the sink wakes a few times a second, not every 0.5 ms.
    EXPECT_TRUE(waitFor([] { return sinkConfiguredLatency() >= 100000; })) << sinkConfiguredLatency();
    const std::uint32_t tag = audio.play({.id = sound});
    ASSERT_NE(tag, 0u);
    EXPECT_TRUE(waitFor([&] { return started(tag); }));
    // Playing, the sink is back at the few milliseconds the stream asks for.
    EXPECT_TRUE(waitFor([] {
        const long latency = sinkConfiguredLatency();
        return latency >= 0 && latency <= 10000;
    })) << sinkConfiguredLatency();
    // It woke at the smallest buffer (128 asked for, rounded up by the server).
    EXPECT_LE(audio.pulse()->bufferFrames(), 256);
}

TEST_F(PulseServerTest, ATunesNotesGoTheirLeadAfterTheirDueTimesOnTheClockOfTheFrameTheServerReads) {
    // The stream running, then a tune: each note 20 ms (960 frames) after
    // its due time on that clock, whatever is queued before it, so a buffer
    // that grows in the middle of a tune moves none of them.
    const std::uint32_t first = audio.play({.id = sound, .gain = 0.2f});
    ASSERT_TRUE(waitFor([&] { return started(first); }));
    playATunesNotesOnTheirLead();
}

TEST_F(PulseServerTest, ATunesNotesKeepTheirLeadWhenTheBufferHasGrownPastIt) {
    // A voice sounds throughout, and the server stops for a moment once a
    // second: each gap heard doubles the buffer, to 1024 frames or more,
    // where a request (512 frames) and what is queued before it reach past
    // a tune's note's 20 ms lead. Each note still goes its lead after its
    // due time (among the frames queued, written again, where need be).
    const std::uint32_t held = audio.play({.id = sound, .loop = true, .gain = 0.05f});
    ASSERT_TRUE(waitFor([&] { return started(held); }));
    for (int i = 0; i < 10 && audio.pulse()->bufferFrames() < 1024; ++i) {
        server.hang();
        sleepSeconds(0.05);
        server.carryOn();
        sleepSeconds(1.2);
    }
    ASSERT_GE(audio.pulse()->bufferFrames(), 1024) << "the buffer did not grow";
    playATunesNotesOnTheirLead();
}

// What sounds when a key's note comes on a running stream, and whether the
// note goes to the front of the queue (the queue holds only silence) or is
// mixed into the frames queued, which are written again.
struct Front {
    const char* name;
    const char* before;  // "": nothing; "voice": another voice sounds; "tune": a tune's note just ended
    bool atFront;
};
void PrintTo(const Front& f, std::ostream* os) { *os << f.name; }
class PulseFrontTest : public PulseServerTest, public ::testing::WithParamInterface<Front> {};

TEST_P(PulseFrontTest, AKeysNoteGoesToTheFrontOfSilenceOrIntoTheFramesQueued) {
    const std::string before = GetParam().before;
    if (before == "voice") {
        const std::uint32_t sounding = audio.play({.id = sound, .gain = 0.2f});
        ASSERT_TRUE(waitFor([&] { return started(sounding); }));
    } else if (before == "tune") {
        const std::uint32_t note = audio.play({.id = sound, .gain = 0.2f, .when = now(), .timed = true});
        ASSERT_TRUE(waitFor([&] { return started(note); }));
        // The quarter-second note has ended and its silence is queued.
        sleepSeconds(0.5);
    }
    if (before.empty()) {
        ASSERT_TRUE(waitFor([&] { return audio.pulse()->queueSilent(); }));
    }
    ASSERT_FALSE(audio.pulse()->corked());
    const int fronts = audio.pulse()->frontWrites();
    const int rewrites = audio.pulse()->queueRewrites();
    const double arrival = now();
    const std::int64_t read = audio.readFrame(arrival);
    const std::int64_t mixed = audio.mixer()->clock();
    const std::uint32_t tag = audio.playFrom({.id = sound}, arrival);
    const std::int64_t mixedAfter = audio.mixer()->clock();
    const std::int64_t readAfter = audio.readFrame(now());
    // The same arrival on the clock as a request may have moved it meanwhile.
    const std::int64_t readAgain = audio.readFrame(arrival);
    ASSERT_NE(tag, 0u);
    EXPECT_EQ(audio.pulse()->frontWrites(), fronts + (GetParam().atFront ? 1 : 0));
    EXPECT_TRUE(waitFor([&] { return started(tag); }));
    if (GetParam().atFront) {
        EXPECT_EQ(audio.pulse()->queueRewrites(), rewrites);
        return;
    }
    // 1.5 ms (72 frames) after its arrival on the clock of the frame the
    // server reads, or 1 ms after the call when handled later, however
    // much is queued after that: among the frames queued, which were
    // written again with it (a buffer at its floor may queue less). The
    // clock is smoothed on each request, and one may come during the call:
    // the arrival's frame before or after it, a frame or two either way.
    const auto s = std::find_if(starts.begin(), starts.end(), [&](const auto& x) { return x.tag == tag; });
    ASSERT_NE(s, starts.end());
    ASSERT_NE(read, engine::Mixer::kAsSoonAsPossible);
    EXPECT_FALSE(s->late);
    EXPECT_GE(s->frame, std::min(read, readAgain) + 72 - 2);
    EXPECT_LE(s->frame, std::max(std::max(read, readAgain) + 72, readAfter + 48) + 2);
    // Written again when it starts among the frames already mixed: surely
    // before the clock read before the call, surely not from the one after
    // it (a request may come in between).
    const int rewritten = audio.pulse()->queueRewrites() - rewrites;
    if (s->frame < mixed) {
        EXPECT_EQ(rewritten, 1);
    } else if (s->frame >= mixedAfter) {
        EXPECT_EQ(rewritten, 0);
    } else {
        EXPECT_LE(rewritten, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, PulseFrontTest,
                         ::testing::Values(Front{"IntoSilence", "", true},
                                           Front{"WhileAnotherVoiceSounds", "voice", false},
                                           Front{"AfterATunesNote", "tune", false}),
                         [](const auto& front) { return std::string(front.param.name); });

struct Loss {
    const char* name;
    int signal;
};
class PulseServerLossTest : public PulseServerTest, public ::testing::WithParamInterface<Loss> {};

TEST_P(PulseServerLossTest, SoundComesBackWhenAServerDoesAndATuneKeepsItsSchedule) {
    ASSERT_TRUE(waitFor([&] { return audio.pulse()->playing(); }));
    playTune(0.5);
    const int restartsBefore = log.count("the PulseAudio stream is held: the sink's clock was started afresh");
    server.stop(GetParam().signal);
    // A tune goes on while the server is gone and after it is back.
    std::thread tuneGoesOn([&] { playTune(3.0); });
    ASSERT_TRUE(waitFor([&] { return !audio.pulse()->playing(); }));
    // Silent, but the clock goes on with the wall clock.
    const std::int64_t lostAt = audio.mixer()->clock();
    sleepSeconds(1.0);
    EXPECT_GT(audio.mixer()->clock(), lostAt + 48000 / 2);
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(waitFor([&] { return audio.pulse()->playing(); }));
    tuneGoesOn.join();
    EXPECT_EQ(audio.pulse()->reopened(), 1);
    ASSERT_TRUE(waitFor([] { return PulseServer::sinkInputs().find("Melkey") != std::string::npos; }));
    // A note played now starts: the mixer renders for the new server.
    const std::uint32_t tag = audio.play({.id = sound});
    EXPECT_TRUE(waitFor([&] { return started(tag); }));
    // The audio clock kept time across the outage: the notes due meanwhile
    // passed unheard on their frames, and none waited to burst out late
    // when the stream came back.
    ASSERT_TRUE(waitFor([&] { return started(tune.back()); }));
    EXPECT_EQ(lateNotesOfTheTune(), 0);
    // The new server's idle null sink held the new stream behind the 2 s it
    // had rendered ahead: its clock was started afresh.
    EXPECT_TRUE(waitFor([&] {
        return log.count("the PulseAudio stream is held: the sink's clock was started afresh") > restartsBefore;
    })) << log.all();
    // One line for the loss, one for the return.
    EXPECT_EQ(log.count("the sound server went away"), 1);
    EXPECT_EQ(log.count("sound is back"), 1);
}

INSTANTIATE_TEST_SUITE_P(Losses, PulseServerLossTest,
                         ::testing::Values(Loss{"killed", SIGKILL}, Loss{"stopped", SIGTERM}),
                         [](const auto& loss) { return std::string(loss.param.name); });

TEST_F(PulseServerTest, AStreamWhoseSinkGoesPlaysOnTheNextOne) {
    ASSERT_TRUE(waitFor([&] { return audio.pulse()->playing(); }));
    audio.play({.id = sound, .loop = true, .gain = 0.1f});
    // A second sink becomes the default and the first one goes.
    ASSERT_EQ(std::system("pactl load-module module-null-sink sink_name=other >/dev/null 2>&1"), 0);
    ASSERT_EQ(std::system("pactl set-default-sink other"), 0);
    ASSERT_EQ(std::system("pactl list short modules | awk '/sink_name=record/ {print $1}' | xargs -r pactl "
                          "unload-module"),
              0);
    ASSERT_TRUE(waitFor([] {
        const std::string sinks = output("pactl list short sinks");
        return sinks.find("record") == std::string::npos;
    }));
    ASSERT_TRUE(waitFor([&] { return audio.pulse()->playing(); }));
    ASSERT_TRUE(waitFor([] { return PulseServer::sinkInputs().find("Melkey") != std::string::npos; }));
    const std::uint32_t tag = audio.play({.id = sound});
    EXPECT_TRUE(waitFor([&] { return started(tag); }));
}

// SDL's own drivers on the server: SDL_AUDIODRIVER names one and the
// server is named only in libpulse's client.conf, where the game does not
// look for a socket, so SDL's driver plays ("alsa" through ALSA's pulse
// plugin). After the server goes away (killed, stopped, or hung, which SDL
// does not report), one line says so, the mixer keeps time silently, and
// SDL's device is opened again when a server is back, without a restart.
struct SdlLoss {
    const char* name;
    const char* driver;
    int signal;  // 0: the server hangs, and is killed before a new one starts
};

void PrintTo(const SdlLoss& loss, std::ostream* os) { *os << loss.name << " (" << loss.driver << ")"; }

class SdlDriverLossTest : public PulseServerTest, public ::testing::WithParamInterface<SdlLoss> {
protected:
    void SetUp() override {
        if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs pulseaudio";
        const std::string dir = std::getenv("XDG_RUNTIME_DIR");
        std::ofstream(dir + "/client.conf")
            << "default-server = " << std::getenv("PULSE_SERVER") << "\nautospawn = no\n";
        setenv("PULSE_CLIENTCONFIG", (dir + "/client.conf").c_str(), 1);
        unsetenv("PULSE_SERVER");
        // A user's own server (~/.config/pulse) is no socket of this test's.
        if (const char* home = std::getenv("HOME")) home_ = home;
        setenv("HOME", dir.c_str(), 1);
        setenv("SDL_AUDIODRIVER", GetParam().driver, 1);
        ASSERT_TRUE(server.start()) << "PulseAudio did not start";
        ASSERT_TRUE(audio.open(clockStart, tick, &why)) << why;
        ASSERT_FALSE(audio.ownPulseStream());
        ASSERT_EQ(audio.driver(), GetParam().driver);
        sound = audio.load("beep.wav", beepWav());
        ASSERT_NE(sound, 0);
    }
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("PULSE_CLIENTCONFIG");
        setenv("HOME", home_.c_str(), 1);
    }
    void loseTheServer() {
        if (GetParam().signal) {
            server.stop(GetParam().signal);
        } else {
            server.hang();
        }
    }
    // The tune's notes on the audio clock: each started on the frame of its
    // due time by one mapping of wall time to frames, which a burst of notes
    // held back and let out together would break by a stall's length.
    double spreadOfTheTuneSeconds() {
        started(0);
        double least = 1e18, most = -1e18;
        for (const auto& s : starts) {
            const auto due = dueOf.find(s.tag);
            if (due == dueOf.end()) continue;
            const double offset = static_cast<double>(s.frame) - due->second * audio.obtainedRate();
            least = std::min(least, offset);
            most = std::max(most, offset);
        }
        return (most - least) / audio.obtainedRate();
    }
    std::string home_;
};

TEST_P(SdlDriverLossTest, SoundComesBackWhenAServerDoesAndATuneKeepsItsSchedule) {
    // A null sink asks a new stream for sound only at its next tick, up to 2 s on.
    ASSERT_TRUE(waitFor([&] { return audio.sdlPlaying(); }));
    playTune(0.5);
    const int restartsBefore = log.count("the sink's clock was started afresh");
    loseTheServer();
    // A tune goes on while the server is gone and after it is back.
    std::thread tuneGoesOn([&] { playTune(4.0); });
    ASSERT_TRUE(waitFor([&] { return !audio.sdlPlaying(); }));
    // Silent, but the clock goes on with the wall clock.
    const std::int64_t lostAt = audio.mixer()->clock();
    sleepSeconds(1.0);
    EXPECT_GT(audio.mixer()->clock(), lostAt + audio.obtainedRate() / 2);
    // A sound the game loads meanwhile is there once the device is back.
    const engine::SoundId loadedMeanwhile = audio.load("loaded-meanwhile.wav", beepWav());
    EXPECT_NE(loadedMeanwhile, 0);
    if (!GetParam().signal) server.stop(SIGKILL);
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(waitFor([&] { return audio.sdlPlaying(); }));
    tuneGoesOn.join();
    EXPECT_EQ(audio.sdlReopened(), 1);
    // A note played now starts: the reopened device renders the mixer.
    const std::uint32_t tag = audio.play({.id = sound});
    EXPECT_TRUE(waitFor([&] { return started(tag); }));
    const std::uint32_t meanwhileTag = audio.play({.id = loadedMeanwhile});
    EXPECT_NE(meanwhileTag, 0u);
    EXPECT_TRUE(waitFor([&] { return started(meanwhileTag); }));
    // The notes due meanwhile passed unheard on their frames: none late,
    // none held back to burst out when the device came back.
    ASSERT_TRUE(waitFor([&] { return started(tune.back()); }));
    EXPECT_EQ(lateNotesOfTheTune(), 0);
    EXPECT_LT(spreadOfTheTuneSeconds(), 0.1);
    // The new server's idle null sink held the reopened device behind the
    // 2 s it had rendered ahead: its clock was started afresh.
    EXPECT_GE(log.count("the sink's clock was started afresh"), restartsBefore + 1) << log.all();
    // One line for the loss, one for the return.
    EXPECT_EQ(log.count("the sound device went away"), 1) << log.all();
    EXPECT_EQ(log.count("sound is back"), 1) << log.all();
}

INSTANTIATE_TEST_SUITE_P(Losses, SdlDriverLossTest,
                         ::testing::Values(SdlLoss{"killed", "pulseaudio", SIGKILL},
                                           SdlLoss{"stopped", "pulseaudio", SIGTERM}, SdlLoss{"hung", "pulseaudio", 0},
                                           SdlLoss{"killedUnderAlsa", "alsa", SIGKILL}),
                         [](const auto& loss) { return std::string(loss.param.name); });

// SDL's ALSA driver writes "ALSA write failed" with stdio when the server
// goes: that line comes through the game's log, once, and nothing of it
// reaches the standard error itself.
class SdlDriverLinesTest : public SdlDriverLossTest {};

TEST_P(SdlDriverLinesTest, ALostDevicesLinesGoThroughTheGamesLog) {
    ASSERT_TRUE(waitFor([&] { return audio.sdlPlaying(); }));
    // What reaches file descriptor 2 meanwhile is kept in a file.
    const std::string caught = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/stderr.txt";
    std::fflush(nullptr);
    const int saved = dup(2);
    const int file = ::open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    ::close(file);
    loseTheServer();
    const bool lost = waitFor([&] { return !audio.sdlPlaying(); });
    // A moment for the driver's own line.
    sleepSeconds(0.5);
    std::fflush(nullptr);
    dup2(saved, 2);
    ::close(saved);
    ASSERT_TRUE(lost);
    std::ifstream in(caught);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, "");
    EXPECT_EQ(log.count("ALSA write failed"), 1) << log.all();
    EXPECT_EQ(log.count("the sound device went away"), 1) << log.all();
}

INSTANTIATE_TEST_SUITE_P(Losses, SdlDriverLinesTest, ::testing::Values(SdlLoss{"killedUnderAlsa", "alsa", SIGKILL}),
                         [](const auto& loss) { return std::string(loss.param.name); });

// A hung server holds SDL's close of its device for as long as it hangs:
// the game still ends, with one line, leaving that close behind.
TEST(SdlDriverHungServerTest, TheGameEndsWhileSdlWaitsOnAHungServer) {
    if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs pulseaudio";
    LogCatcher log;
    PulseServer server;
    const std::string dir = std::getenv("XDG_RUNTIME_DIR");
    std::ofstream(dir + "/client.conf") << "default-server = " << std::getenv("PULSE_SERVER") << "\nautospawn = no\n";
    setenv("PULSE_CLIENTCONFIG", (dir + "/client.conf").c_str(), 1);
    unsetenv("PULSE_SERVER");
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", dir.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    ASSERT_TRUE(server.start());
    auto audio = std::make_unique<engine::SdlAudio>();
    std::string why;
    ASSERT_TRUE(
        audio->open(SDL_GetPerformanceCounter(), 1.0 / static_cast<double>(SDL_GetPerformanceFrequency()), &why))
        << why;
    ASSERT_TRUE(waitFor([&] { return audio->sdlPlaying(); }));
    server.hang();
    ASSERT_TRUE(waitFor([&] { return !audio->sdlPlaying(); }));
    audio.reset();
    EXPECT_EQ(log.count("the sound device does not answer"), 1) << log.all();
    // The close left behind returns once the server is gone, touching
    // nothing of the audio that ended (the sanitizers would say so).
    server.stop(SIGKILL);
    EXPECT_TRUE(waitFor([] { return Mix_QuerySpec(nullptr, nullptr, nullptr) == 0; }));
    // What the game left to the process's end, so later tests here start
    // with SDL's audio as a new process has it.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("PULSE_CLIENTCONFIG");
    setenv("HOME", home.c_str(), 1);
}

// The server's default sink as pactl lists it: how far ahead it has
// rendered (its latency, in microseconds; -1 when not found) and its state.
long sinkRenderedAheadUsec() {
    const std::string sinks = output("pactl list sinks");
    const std::string key = "Latency: ";
    const std::size_t at = sinks.find(key);
    return at == std::string::npos ? -1 : std::atol(sinks.c_str() + at + key.size());
}

std::string sinkState() {
    const std::string sinks = output("pactl list sinks");
    const std::string key = "State: ";
    const std::size_t at = sinks.find(key);
    return at == std::string::npos ? "" : sinks.substr(at + key.size(), sinks.find('\n', at) - at - key.size());
}

// A stream that joins the freshly started server's idle null sink waits
// behind the 2 s of silence the sink rendered ahead; a restart of the
// sink's clock lets it play. A sink that holds no stream, is recorded from,
// or was suspended by the user is left as it is.
struct HeldSink {
    const char* name;
    int streams;
    bool suspendedByUser;
    bool recorded;
    // Its streams played past the 2 s it had rendered ahead.
    bool playing;
    bool restarted;
    const char* what;
};
class HeldSinkTest : public ::testing::TestWithParam<HeldSink> {};

// Clients of pulseaudio-utils, ended with the test: players fed silence
// from /dev/zero, a recorder writing to /dev/null.
struct Children {
    std::vector<pid_t> pids;
    bool spawn(std::vector<std::string> args) {
        const pid_t pid = spawnQuietly(std::move(args), {{0, "/dev/zero"}, {1, "/dev/null"}});
        if (pid > 0) pids.push_back(pid);
        return pid > 0;
    }
    ~Children() {
        for (pid_t pid : pids) kill(pid, SIGTERM);
        for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    }
};

int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST_P(HeldSinkTest, TheSinksClockIsStartedAfreshOnlyWhenItHoldsItsStreams) {
    if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs pulseaudio";
    PulseServer server;
    ASSERT_TRUE(server.start());
    Children children;
    for (int i = 0; i < GetParam().streams; ++i) {
        ASSERT_TRUE(children.spawn({"pacat", "--playback", "--raw", "--latency-msec=5"}));
    }
    // A recorder on the sink's monitor, as a harness that listens has.
    if (GetParam().recorded) {
        ASSERT_TRUE(children.spawn({"parec", "-d", "record.monitor", "--raw"}));
    }
    ASSERT_TRUE(waitFor([&] {
        return lines(output("pactl list short sink-inputs")) == GetParam().streams &&
               lines(output("pactl list short source-outputs")) == (GetParam().recorded ? 1 : 0);
    }));
    if (GetParam().suspendedByUser) {
        ASSERT_EQ(std::system("pactl suspend-sink record 1"), 0);
    } else if (GetParam().playing) {
        ASSERT_TRUE(waitFor([] { return sinkRenderedAheadUsec() >= 0 && sinkRenderedAheadUsec() <= 50000; }));
    } else {
        // Held: more than half a second of silence stands before the stream.
        ASSERT_GT(sinkRenderedAheadUsec(), 500000);
    }
    std::string what;
    EXPECT_EQ(engine::restartHeldSink(2.0, &what), GetParam().restarted);
    EXPECT_EQ(what, GetParam().what);
    if (GetParam().suspendedByUser) {
        EXPECT_EQ(sinkState(), "SUSPENDED");
    } else if (GetParam().restarted || GetParam().playing) {
        // What the stream asked for, a few milliseconds, not the 2 s.
        EXPECT_LE(sinkRenderedAheadUsec(), 50000);
    } else {
        EXPECT_GT(sinkRenderedAheadUsec(), 50000);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sinks, HeldSinkTest,
    ::testing::Values(HeldSink{"OneStream", 1, false, false, false, true, "the sink's clock was started afresh"},
                      HeldSink{"TwoStreams", 2, false, false, false, true, "the sink's clock was started afresh"},
                      HeldSink{"NoStream", 0, false, false, false, false,
                               "0 streams on the sink, not held, 0 recording it: left as it is"},
                      HeldSink{"SuspendedByTheUser", 1, true, false, false, false,
                               "1 streams on the sink, not held, 0 recording it: left as it is"},
                      HeldSink{"RecordedFromItsMonitor", 1, false, true, false, false,
                               "1 streams on the sink, held, 1 recording it: left as it is"},
                      HeldSink{"PlayingAsItsStreamAsks", 1, false, false, true, false,
                               "1 streams on the sink, not held, 0 recording it: left as it is"}),
    [](const auto& sink) { return std::string(sink.param.name); });

// Recorded from its monitor (a harness that listens to what the game plays),
// the idle null sink is left as it is, and a new stream waits behind the
// silence it rendered ahead. The clock of the frame the server reads runs
// on with the wall clock meanwhile: a key's note placed by it would sound
// as long after the sink reads on as the stream was held. It goes straight
// after the frames queued instead.
TEST(HeldStreamTest, AKeysNoteWhileTheSinkHoldsTheStreamGoesStraightAfterWhatIsQueued) {
    if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs pulseaudio";
    unsetenv("SDL_AUDIODRIVER");
    PulseServer server;
    ASSERT_TRUE(server.start());
    Children children;
    ASSERT_TRUE(children.spawn({"parec", "-d", "record.monitor", "--raw"}));
    ASSERT_TRUE(waitFor([] { return lines(output("pactl list short source-outputs")) == 1; }));
    ASSERT_GT(sinkRenderedAheadUsec(), 500000);
    const std::uint64_t clockStart = SDL_GetPerformanceCounter();
    const double tick = 1.0 / static_cast<double>(SDL_GetPerformanceFrequency());
    auto now = [&] { return static_cast<double>(SDL_GetPerformanceCounter() - clockStart) * tick; };
    engine::SdlAudio audio;
    std::string why;
    ASSERT_TRUE(audio.open(clockStart, tick, &why)) << why;
    ASSERT_TRUE(audio.ownPulseStream());
    const engine::SoundId sound = audio.load("beep.wav", beepWav());
    ASSERT_NE(sound, 0);
    // Held: nothing more is rendered while a quarter of a second passes.
    const std::int64_t queued = audio.mixer()->clock();
    sleepSeconds(0.25);
    ASSERT_EQ(audio.mixer()->clock(), queued) << "the stream was not held";
    ASSERT_GT(sinkRenderedAheadUsec(), 200000);
    const std::uint32_t tag = audio.playFrom({.id = sound, .gain = 0.2f}, now());
    ASSERT_NE(tag, 0u);
    engine::Mixer::Started started;
    bool found = false;
    ASSERT_TRUE(waitFor([&] {
        while (!found && audio.mixer()->takeStarted(started)) found = started.tag == tag;
        return found;
    }));
    EXPECT_FALSE(started.late);
    // Its first frame is the next one the server reads; placed by the
    // clock, it was a quarter of a second (12000 frames) on.
    EXPECT_LE(started.frame, queued + audio.pulse()->requestFrames());
}

// Whether a server answers, asked before SDL's drivers would wait on it.
TEST(ServerAnswerTest, ARunningServerAnswersAHungOneIsSilentNoneIsAbsent) {
    if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs pulseaudio";
    {
        PulseServer server;
        ASSERT_TRUE(server.start());
        EXPECT_EQ(engine::askPulseServer(2.0), engine::ServerAnswer::Answers);
        server.hang();
        EXPECT_EQ(engine::askPulseServer(0.3), engine::ServerAnswer::Silent);
        server.stop(SIGKILL);
        EXPECT_EQ(engine::askPulseServer(2.0), engine::ServerAnswer::Absent);
    }
    std::string what;
    setenv("PULSE_SERVER", "unix:/nonexistent/melkey/native", 1);
    EXPECT_FALSE(engine::restartHeldSink(1.0, &what));
    EXPECT_EQ(what, "no server");
    unsetenv("PULSE_SERVER");
}

// A server already hung when the game starts: the game opens its sound at
// once, silently, with one line, on our own stream and on SDL's drivers, and
// the sound comes when the server runs on.
struct HungStart {
    const char* name;
    const char* driver;  // empty: our own stream
};
class HungAtStartTest : public ::testing::TestWithParam<HungStart> {};

TEST_P(HungAtStartTest, TheGameStartsSilentlyAndSoundComesWhenTheServerRunsOn) {
    if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs pulseaudio";
    LogCatcher log;
    PulseServer server;
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const std::string driver = GetParam().driver;
    if (driver.empty()) {
        unsetenv("SDL_AUDIODRIVER");
    } else {
        // The server named only in client.conf, so SDL's driver plays.
        const std::string dir = std::getenv("XDG_RUNTIME_DIR");
        std::ofstream(dir + "/client.conf")
            << "default-server = " << std::getenv("PULSE_SERVER") << "\nautospawn = no\n";
        setenv("PULSE_CLIENTCONFIG", (dir + "/client.conf").c_str(), 1);
        unsetenv("PULSE_SERVER");
        setenv("HOME", dir.c_str(), 1);
        setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
    }
    ASSERT_TRUE(server.start());
    server.hang();
    const std::uint64_t clockStart = SDL_GetPerformanceCounter();
    const double tick = 1.0 / static_cast<double>(SDL_GetPerformanceFrequency());
    auto audio = std::make_unique<engine::SdlAudio>();
    std::atomic<bool> done{false};
    bool opened = false;
    std::string why;
    std::thread opener([&] {
        opened = audio->open(clockStart, tick, &why);
        done = true;
    });
    const bool returned = waitFor([&] { return done.load(); });
    // A start held by the server returns only once the server is gone.
    if (!returned) server.stop(SIGKILL);
    opener.join();
    ASSERT_TRUE(returned) << "the start waited on the hung server";
    ASSERT_TRUE(opened) << why;
    EXPECT_EQ(audio->ownPulseStream(), driver.empty());
    EXPECT_EQ(log.count("the sound server does not answer: the game goes on silently until it does"), 1) << log.all();
    auto playing = [&] { return driver.empty() ? audio->pulse()->playing() : audio->sdlPlaying(); };
    EXPECT_FALSE(playing());
    // Silent, but the clock goes on with the wall clock.
    const std::int64_t before = audio->mixer()->clock();
    sleepSeconds(0.5);
    EXPECT_GT(audio->mixer()->clock(), before + audio->obtainedRate() / 4);
    const engine::SoundId sound = audio->load("beep.wav", beepWav());
    EXPECT_NE(sound, 0);
    server.carryOn();
    ASSERT_TRUE(waitFor(playing)) << log.all();
    const std::uint32_t tag = audio->play({.id = sound});
    EXPECT_NE(tag, 0u);
    std::vector<engine::Mixer::Started> starts;
    EXPECT_TRUE(waitFor([&] {
        engine::Mixer::Started s;
        while (audio->mixer()->takeStarted(s)) starts.push_back(s);
        return std::any_of(starts.begin(), starts.end(), [&](const auto& x) { return x.tag == tag; });
    }));
    EXPECT_EQ(log.count("sound is back"), 1) << log.all();
    EXPECT_EQ(log.count("the sound server does not answer"), 1) << log.all();
    audio.reset();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("PULSE_CLIENTCONFIG");
    setenv("HOME", home.c_str(), 1);
}

INSTANTIATE_TEST_SUITE_P(Starts, HungAtStartTest,
                         ::testing::Values(HungStart{"OwnStream", ""}, HungStart{"SdlPulseAudio", "pulseaudio"},
                                           HungStart{"SdlAlsa", "alsa"}),
                         [](const auto& start) { return std::string(start.param.name); });

// The buffer's size second by second. Each letter is one second: '.'
// quiet, 'U' an underrun, '5' five underruns, 'T' quiet while a tune's
// timed notes play, 'X' an underrun while they play, 'R' the stream at rest.
struct Sizing {
    const char* name;
    const char* seconds;
    int frames;
};
class BufferSizingTest : public ::testing::TestWithParam<Sizing> {};

TEST_P(BufferSizingTest, TheBufferFollowsUnderrunsAndQuietSpells) {
    engine::BufferSizing sizing;
    for (const char* c = GetParam().seconds; *c; ++c) {
        if (*c == 'R') {
            sizing.rest();
        } else {
            const int underruns = *c == 'U' || *c == 'X' ? 1 : *c == '5' ? 5 : 0;
            sizing.second(underruns, *c == 'T' || *c == 'X');
        }
    }
    EXPECT_EQ(sizing.frames(), GetParam().frames) << GetParam().seconds;
}

INSTANTIATE_TEST_SUITE_P(
    Seconds, BufferSizingTest,
    ::testing::Values(Sizing{"StartsAtTheFloor", "", 128}, Sizing{"QuietStaysAtTheFloor", "....................", 128},
                      Sizing{"AnUnderrunDoubles", "U", 256}, Sizing{"ManyInOneSecondDoubleOnce", "5", 256},
                      Sizing{"EachSecondWithOneDoubles", "UUU", 1024}, Sizing{"NeverPastTheCeiling", "UUUUUUU", 2048},
                      Sizing{"TenQuietSecondsHalve", "U..........", 128}, Sizing{"NineDoNot", "U.........", 256},
                      Sizing{"HalvedStepByStep", "UU..........", 256},
                      Sizing{"HalvedStepByStepToTheFloor", "UU....................", 128},
                      Sizing{"GrowsWhileATunePlays", "XXT", 512},
                      Sizing{"NoHalvingWhileATunePlays", "UTTTTTTTTTTTT", 256},
                      Sizing{"HalvedOnceTheTuneIsDone", "UTTTTTTTTTTTT.", 128},
                      Sizing{"ASmallerBufferThatRunsDryWaitsTwiceAsLong", "U..........U..........", 256},
                      Sizing{"ThenItHalvesAfterTwentySeconds", "U..........U....................", 128},
                      Sizing{"AtRestBackToTheFloor", "UUUR", 128},
                      Sizing{"AfterRestTrustedAgain", "U..........UR.U..........", 128}),
    [](const auto& sizing) { return std::string(sizing.param.name); });

// A socket that takes the connection and never answers (a hung server):
// the stream gives up instead of holding the game's start for good.
TEST(SilentServerTest, AServerThatNeverAnswersIsGivenUp) {
    char pattern[] = "/tmp/melkey-silent-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const std::string path = std::string(pattern) + "/native";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);
    engine::PulseOutput output;
    std::string why;
    EXPECT_FALSE(output.open(48000, silentSource(), &why));
    EXPECT_EQ(why, "no PulseAudio server: it did not answer");
    EXPECT_FALSE(output.isOpen());
    unsetenv("PULSE_SERVER");
    close(listener);
    std::error_code error;
    std::filesystem::remove_all(pattern, error);
}

TEST(NoSoundTest, WithNoServerAndNoCardOneLineSaysSoInPlainWords) {
    std::error_code error;
    if (std::filesystem::exists("/dev/snd", error)) GTEST_SKIP() << "this machine has a sound card";
    setenv("PULSE_SERVER", "unix:/nonexistent/melkey/native", 1);
    unsetenv("SDL_AUDIODRIVER");
    engine::SdlAudio audio;
    std::string why;
    const bool opened = audio.open(SDL_GetPerformanceCounter(), 1e-9, &why);
    unsetenv("PULSE_SERVER");
    // A JACK server of another test may serve SDL's JACK driver.
    if (opened) GTEST_SKIP() << "a sound system was found: " << audio.driver();
    EXPECT_EQ(why, "no sound: no sound server or sound card was found");
}

}  // namespace
