// How large the sound stream's buffer is asked to be, decided once a second
// from what that second brought. Plain code (no sound server), so its rules
// are checked on their own:
// - an underrun doubles the buffer (up to kCeiling): a gap is heard;
// - a quiet spell with no underrun halves it again (down to kFloor), so a
//   busy moment does not slow every later key; when the smaller buffer
//   runs dry within the spell, the next spell is twice as long;
// - while timed notes play (a demonstration), it is not halved: a smaller
//   buffer runs dry more easily in the middle of a tune (the notes
//   themselves keep their place at any buffer: they go on the clock of the
//   frame the server reads, among the frames queued where need be,
//   SdlAudio::timedFrame);
// - at rest the next stream starts again from the floor.
#pragma once

#include <algorithm>

namespace engine {

class BufferSizing {
public:
    static constexpr int kFloor = 128;
    static constexpr int kCeiling = 2048;
    static constexpr int kQuietSeconds = 10;
    static constexpr int kLongestQuietSeconds = 160;

    int frames() const { return frames_; }
    int quietSecondsNeeded() const { return quietNeeded_; }

    // One second went by with `underruns` in it; `timedNotes`: a tune's
    // notes are playing. The frames to ask for from now on.
    int second(int underruns, bool timedNotes) {
        if (underruns > 0) {
            pending_ += underruns;
            quiet_ = 0;
        } else {
            ++quiet_;
        }
        if (sinceShrink_ >= 0) ++sinceShrink_;
        if (pending_ > 0) {
            pending_ = 0;
            // The smaller buffer did not hold: trust it later next time.
            if (sinceShrink_ >= 0 && sinceShrink_ <= quietNeeded_) {
                quietNeeded_ = std::min(quietNeeded_ * 2, kLongestQuietSeconds);
            }
            sinceShrink_ = -1;
            frames_ = std::min(frames_ * 2, kCeiling);
        } else if (frames_ > kFloor && quiet_ >= quietNeeded_ && !timedNotes) {
            frames_ = std::max(frames_ / 2, kFloor);
            quiet_ = 0;
            sinceShrink_ = 0;
        }
        return frames_;
    }

    // The stream went to rest: it wakes at the floor.
    void rest() { *this = BufferSizing(); }

private:
    int frames_ = kFloor;
    int quiet_ = 0;
    int pending_ = 0;
    int quietNeeded_ = kQuietSeconds;
    // Seconds since the last halving (-1: none since the last growth).
    int sinceShrink_ = -1;
};

}  // namespace engine
