// Sound effects: each file decoded once, played once (or looped) with pitch,
// pan and gain; pause all.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio/MasterVolume.h"
#include "engine/backend/Backend.h"
#include "engine/io/AssetStore.h"

namespace engine {

class SoundEffectPlayer {
public:
    // When a sound asked for now is due, in backend time, and whether a
    // timer made it due (then the backend may place it on its sample).
    struct Due {
        double when = 0;
        bool timed = false;
    };
    SoundEffectPlayer(Backend& backend, const AssetStore& assets, std::function<Due()> dueTime);
    SoundEffectPlayer(const SoundEffectPlayer&) = delete;
    SoundEffectPlayer& operator=(const SoundEffectPlayer&) = delete;

    // Plays the file; a missing or broken file is logged once and is silent.
    void playEffect(const std::string& file, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                    float gain = 1.0f);
    void pauseAllEffects();
    // Every effect plays at the master volume's factor times its own gain.
    MasterVolume& masterVolume() { return volume_; }

    // While one lives, every effect plays at `gain` times its own gain: a
    // key struck softly on a MIDI keyboard asks its handler's sound through
    // this, and the handler stays as it is. At 0 nothing plays (a note
    // heard from the child's own instrument).
    class StrengthScope {
    public:
        StrengthScope(SoundEffectPlayer& player, float gain) : player_(player), previous_(player.strength_) {
            player_.strength_ = gain;
        }
        ~StrengthScope() { player_.strength_ = previous_; }
        StrengthScope(const StrengthScope&) = delete;
        StrengthScope& operator=(const StrengthScope&) = delete;

    private:
        SoundEffectPlayer& player_;
        float previous_;
    };
    // Decodes a file ahead of its first use.
    void preloadEffect(const std::string& file);
    // Decodes the files ahead of their first use, one each time
    // preloadNext() is called (the director calls it after every frame), so
    // neither the start nor any one frame waits for all of them.
    void preloadOverFrames(const std::vector<std::string>& files);
    // Decodes the next file waiting, if any.
    void preloadNext();
    std::size_t preloadsWaiting() const { return waiting_.size(); }

    std::size_t cachedCount() const { return sounds_.size(); }

    // A sound started: when it is due (backend time), its pitch as a MIDI
    // number if the game gave one (0: none) and its length (0: unknown).
    struct Started {
        double when = 0;
        int midi = 0;
        double seconds = 0;
    };
    // Told of every sound started from now on: listening through a
    // microphone ignores what the game itself plays.
    void setStartedObserver(std::function<void(const Started&)> started) { started_ = std::move(started); }
    // The pitch (a MIDI number) the file sounds, for the observer: the game
    // knows which of its files are notes.
    void setPitchOf(const std::string& file, int midi) { pitches_[file] = midi; }

private:
    SoundId load(const std::string& file);

    Backend& backend_;
    const AssetStore& assets_;
    std::function<Due()> dueTime_;
    std::unordered_map<std::string, SoundId> sounds_;
    std::deque<std::string> waiting_;
    float strength_ = 1.0f;
    MasterVolume volume_;
    std::function<void(const Started&)> started_;
    std::unordered_map<std::string, int> pitches_;
    std::unordered_map<std::string, double> lengths_;
};

}  // namespace engine
