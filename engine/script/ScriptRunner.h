// Plays a script (engine/script/Script.h) against the running game, either
// on the headless backend on virtual time or on a real window in real time,
// and writes what a person would have seen and heard: outDir/NAME.png for
// each screenshot and outDir/sound.wav, written as the run goes (its header
// at most a second behind) and complete at the end.
#pragma once

#include <string>

#include "engine/backend/sdl/SdlBackend.h"
#include "engine/run/HeadlessRunner.h"
#include "engine/script/Script.h"

namespace engine {

// On virtual time: input is handled at once, a wait runs frames of the
// runner's frame interval (60 Hz by default), and a screenshot runs one more
// frame and draws it (a change made by input shows from the next frame on,
// as on the window). The sound track covers the runner's whole run from time
// 0. The game must have been launched. Returns 0 when every command ran and
// every file was written.
int runScriptHeadless(const Script& script, HeadlessRunner& runner, const std::string& outDir);

// On the window, through runApplication (which launches the game: the
// director must exist on `backend` and the application be registered).
// Input is pushed into SDL's event queue as mouse, finger, key and app
// events, so it takes the same way as a person's; a wait waits in real time;
// a screenshot is the next frame read back from the window before it is
// shown; after the last command the game is ended. frameInterval 0 means the
// display's refresh interval. The sound track is the mixdown of what was
// played, from the start of the run, mixed a second behind the run as it
// goes. Returns 0 when every command ran and
// every file was written.
int runScriptLive(const Script& script, SdlBackend& backend, const std::string& outDir, double frameInterval = 0);

}  // namespace engine
