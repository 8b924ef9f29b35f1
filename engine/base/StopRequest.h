// SIGINT, SIGTERM and SIGHUP asking a scripted or headless run to stop. The handler
// only notes the signal; the run looks at the note once a frame and ends the
// way it ends at the end of its script, so what it wrote is complete.
#pragma once

namespace engine {

// Installs the handlers (and ignores SIGXFSZ, so a file-size limit makes a
// write fail with a log line instead of killing the process).
void installStopSignals();
// Puts back the handlers that were there before installStopSignals.
void removeStopSignals();

// For the window game, whose SIGINT and SIGTERM SDL turns into a quit: a
// SIGHUP (its terminal closed) is passed on as SIGTERM, so the game ends as
// a closed window ends it, its settings saved. For the whole process.
void hangUpEndsAsTerminate();

// A write to a pipe nobody reads any more (a closed terminal's standard
// error) then fails with EPIPE instead of ending the process with SIGPIPE.
// For the whole process, from its start.
void ignoreBrokenPipes();

// The signal that asked the run to stop, or 0.
int stopSignal();
// As if that signal had arrived (tests); 0 clears the request.
void requestStop(int signal);

// The exit status of a run stopped by `signal`: 128 + its number, what a
// shell shows for a process the signal ended (130 for SIGINT, 129 for SIGHUP).
inline int stoppedExitStatus(int signal) { return 128 + signal; }

// "SIGINT", "SIGTERM", "SIGHUP" or "a signal".
const char* stopSignalName(int signal);

}  // namespace engine
