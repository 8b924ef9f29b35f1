// What SDL and the libraries it loads write about themselves goes through
// the game's log, in its format, instead of straight to the standard error:
// SDL's own messages (SDL_Log), and lines written to stderr with stdio, as
// SDL 2.26's ALSA driver writes "ALSA write failed (unrecoverable)" when a
// device is lost. Both are Debug lines (SDL's non-sound warnings and errors
// keep their weight): the game says in its own line what a lost or missing
// device means. A line the same as the one just before it (within a
// second of it) is dropped, so a driver failing in a loop is one line.
//
// stderr is re-pointed (glibc lets a program set it) at a stream whose
// lines are logged, on the writer's own thread; the log itself writes to
// the stream stderr was. What writes to file descriptor 2 directly (the
// sanitizers' reports, a crash's last words) is left as it is.
#pragma once

namespace engine {

// Installs both routes once; calling it again changes nothing.
void routeSdlLog();

}  // namespace engine
