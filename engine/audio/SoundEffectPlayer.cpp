#include "engine/audio/SoundEffectPlayer.h"

#include <cstdio>

#include "engine/backend/common/SoundChecks.h"
#include "engine/base/Log.h"

namespace engine {

SoundEffectPlayer::SoundEffectPlayer(Backend& backend, const AssetStore& assets, std::function<Due()> dueTime)
    : backend_(backend), assets_(assets), dueTime_(std::move(dueTime)) {}

SoundId SoundEffectPlayer::load(const std::string& file) {
    auto it = sounds_.find(file);
    if (it != sounds_.end()) return it->second;
    SoundId id = 0;
    if (auto bytes = assets_.read(file)) {
        // An MP3 or WAV cut off plays the part that is there, said once.
        if (auto whole = wholePartOfCutSound(*bytes)) {
            char length[32];
            std::snprintf(length, sizeof length, "%.1f s", soundSeconds(*whole).value_or(0));
            logWarn("audio", "sound cut off: \"" + file + "\" plays the " + length + " that are there");
            *bytes = std::move(*whole);
        }
        // A file far longer than any note is not decoded at all: decoded,
        // an hour would take gigabytes.
        std::optional<double> seconds = soundSeconds(*bytes);
        if (seconds && *seconds > kMaxSoundSeconds) {
            char length[32];
            std::snprintf(length, sizeof length, "%.0f s", *seconds);
            logError("audio", "sound too long: \"" + file + "\" lasts " + length + ", more than the " +
                                  std::to_string(static_cast<int>(kMaxSoundSeconds)) + " s a sound may");
        } else {
            if (seconds) lengths_[file] = *seconds;
            id = backend_.loadSound(file, *bytes);
            if (!id) logError("audio", "not a sound: \"" + file + "\"");
        }
    }
    // A failure is remembered so a broken file is reported once.
    sounds_.emplace(file, id);
    return id;
}

void SoundEffectPlayer::preloadEffect(const std::string& file) { load(file); }

void SoundEffectPlayer::preloadOverFrames(const std::vector<std::string>& files) {
    waiting_.insert(waiting_.end(), files.begin(), files.end());
}

void SoundEffectPlayer::preloadNext() {
    // Files played meanwhile are already decoded: skip them.
    while (!waiting_.empty() && sounds_.count(waiting_.front())) waiting_.pop_front();
    if (waiting_.empty()) return;
    std::string file = std::move(waiting_.front());
    waiting_.pop_front();
    load(file);
}

void SoundEffectPlayer::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) {
    // A note the child's own instrument has sounded already (heard through
    // the microphone) is not played again.
    if (strength_ <= 0) return;
    SoundId id = load(file);
    if (!id) return;
    const Due due = dueTime_();
    if (started_) {
        Started started;
        started.when = due.when;
        if (auto known = pitches_.find(file); known != pitches_.end()) started.midi = known->second;
        if (auto length = lengths_.find(file); length != lengths_.end()) started.seconds = length->second;
        started_(started);
    }
    SoundStart start;
    start.id = id;
    start.loop = loop;
    start.pitch = pitch;
    start.pan = pan;
    start.gain = gain * strength_ * volume_.factor();
    start.when = due.when;
    start.timed = due.timed;
    backend_.playSound(start);
}

void SoundEffectPlayer::pauseAllEffects() { backend_.pauseAllSounds(); }

}  // namespace engine
