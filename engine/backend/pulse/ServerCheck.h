// Short, bounded conversations with the PulseAudio server that libpulse
// finds (PULSE_SERVER, client.conf, the usual sockets; never one started),
// for the times SDL's own drivers play on it and cannot be asked:
// - whether a server answers at all, before SDL's driver connects (SDL's
//   PulseAudio driver, and ALSA's pulse plugin, wait without end on a server
//   that hangs);
// - restarting the clock of a sink that holds a new stream. An idle null
//   sink (PulseAudio 16's, the one test servers and headless machines have)
//   renders 2 s of silence ahead, and when a stream joins it can rewind only
//   as far as that stream's latency, so the stream waits until the 2 s run
//   out. A sink resumed from suspend starts its clock afresh at the
//   latency its streams ask for, so a suspend and resume lets it play at
//   once. Only a sink rendered further ahead than its streams let it (so
//   every stream on it is held), and that nobody records from its monitor,
//   is touched.
// Each call takes its own connection and its own main loop, and returns by
// its deadline whatever the server does.
#pragma once

#include <string>

namespace engine {

enum class ServerAnswer { Answers, Absent, Silent };

// Whether a server answers within `seconds`: Absent when none is there
// (nothing listens), Silent when one took the connection and said nothing.
ServerAnswer askPulseServer(double seconds);

// Suspends and resumes the default sink when it holds its streams (it has
// rendered more than 0.2 s beyond the latency they ask for), nothing
// records its monitor and the sink is not suspended. True when it was done; `what` says what was
// found (for the log).
bool restartHeldSink(double seconds, std::string* what);

}  // namespace engine
