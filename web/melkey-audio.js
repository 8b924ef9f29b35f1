// The game's sound in the browser: an AudioContext whose AudioWorklet
// (melkey-worklet.js) mixes the game's voices on the browser's audio thread.
// The game hands each decoded sound over once and sends play commands; a
// note from input starts on the worklet's next block, a timed note a fixed
// lead after its due time on the audio clock, so a tune keeps its spacing
// to the sample. The context sleeps a few seconds after the last voice ends
// (its audio thread then costs nothing) and wakes on the next note or touch.
// Without AudioWorklet, or when its module does not load, the game plays
// through SDL's web audio instead: the game's start waits until the module
// has loaded or failed, so the game opens its sound on the path that works.
"use strict";

(function () {
  var RATE = 48000;
  var IDLE_SECONDS = 3;
  // Beyond the context's own output latency, room for a timer that fires a
  // few milliseconds late on a busy machine.
  var LEAD_MARGIN_SECONDS = 0.015;
  // How fast the audio clock's place against the page's follows what the
  // browser reports: its reports swing by several milliseconds as its own
  // estimate of the output's delay moves, which the clock itself does not.
  // A jump of more than this many seconds (the context slept or stalled) is
  // taken at once.
  var CLOCK_FOLLOW = 0.01;
  var CLOCK_JUMP_SECONDS = 0.02;
  // A module that has neither loaded nor failed this long after the game
  // is ready to start is given up on.
  var MODULE_WAIT_SECONDS = 5;
  var context = null, node = null, pending = [], idleTimer = 0, lead = -1, failed = false, sounding = false;
  // Called once the module has loaded or failed; null until it is asked for.
  var settled = null, settling = false, moduleTimer = 0;
  // The audio clock as heard less the page's clock, in seconds; null until
  // the first timed note.
  var clockOffset = null;

  function available() {
    return !failed && typeof AudioWorkletNode !== "undefined" && window.isSecureContext &&
      typeof AudioContext !== "undefined";
  }

  function send(message, transfer) {
    if (node) node.port.postMessage(message, transfer || []);
    else pending.push([message, transfer || []]);
  }

  function sleepLater() {
    clearTimeout(idleTimer);
    idleTimer = setTimeout(function () {
      if (context && context.state === "running") context.suspend();
    }, IDLE_SECONDS * 1000);
  }

  function settle() {
    if (!settling) return;
    settling = false;
    clearTimeout(moduleTimer);
    if (settled) settled();
    settled = null;
  }

  // The worklet given up on: SDL's web audio plays instead, once the game
  // asks available() as it opens its sound.
  function giveUp(why) {
    if (failed) return;
    failed = true;
    console.warn("the sound worklet did not load (" + why + "): playing through SDL's web audio instead");
    clearTimeout(idleTimer);
    if (node) node.disconnect();
    if (context) context.close().catch(function () {});
    context = null;
    node = null;
    pending = [];
    settle();
  }

  function create() {
    if (context || !available()) return;
    try {
      // At the output's own rate: a rate of our choosing costs a resampler
      // and a longer output buffer in the browser.
      context = new AudioContext({ latencyHint: "interactive" });
    } catch (error) {
      console.warn("no sound: " + error);
      failed = true;
      return;
    }
    settling = true;
    context.audioWorklet.addModule("melkey-worklet.js").then(function () {
      // A module given up on that loads after all stays unused.
      if (failed) return;
      node = new AudioWorkletNode(context, "melkey-mixer", { numberOfInputs: 0, numberOfOutputs: 1,
                                                              outputChannelCount: [2] });
      node.port.onmessage = function (event) {
        var kind = event.data.kind;
        if (kind === "idle") {
          sounding = false;
          sleepLater();
        } else if (kind === "busy") {
          sounding = true;
          clearTimeout(idleTimer);
        }
      };
      node.connect(context.destination);
      pending.forEach(function (p) { node.port.postMessage(p[0], p[1]); });
      pending = [];
      // A browser that let the context start without a touch: asleep until
      // the first note, like after one.
      sleepLater();
      settle();
    }).catch(function (error) {
      giveUp(error && error.message ? error.message : String(error));
    });
  }

  // Inside a touch, click or key handler: the browser lets sound start
  // only there, so the first touch that may start it does.
  function wake() {
    create();
    if (!context) return;
    if (context.state !== "running") context.resume();
    // A touch keeps the sound awake a while, so the next key needs no wake.
    if (!sounding) sleepLater();
  }

  function leadSeconds() {
    // Fixed once the context runs, so every timed note waits as long.
    if (lead < 0 && context.state === "running") {
      lead = (context.baseLatency || 0) + (context.outputLatency || 0) + LEAD_MARGIN_SECONDS;
    }
    return lead < 0 ? LEAD_MARGIN_SECONDS : lead;
  }

  window.melkeyAudio = {
    available: available,
    rate: function () { return context ? context.sampleRate : RATE; },
    // Interleaved 16-bit stereo at `pointer` in the game's memory.
    load: function (id, pointer, frames) {
      create();
      var samples = new Int16Array(Module.HEAP16.buffer, pointer, frames * 2);
      var left = new Float32Array(frames), right = new Float32Array(frames);
      for (var i = 0; i < frames; i++) {
        left[i] = samples[i * 2];
        right[i] = samples[i * 2 + 1];
      }
      send({ kind: "sound", id: id, left: left, right: right }, [left.buffer, right.buffer]);
    },
    play: function (id, gainLeft, gainRight, loop, timed, fromNow, tag) {
      wake();
      if (!context) return;
      clearTimeout(idleTimer);
      var frame = -1;
      if (timed && context.state === "running") {
        // The audio clock as it is heard now, the due time on it, the lead after.
        var stamp = context.getOutputTimestamp();
        var now = performance.now();
        var seen = stamp.performanceTime > 0 ? stamp.contextTime - stamp.performanceTime / 1000
                                             : context.currentTime - now / 1000;
        if (clockOffset === null || Math.abs(seen - clockOffset) > CLOCK_JUMP_SECONDS) clockOffset = seen;
        else clockOffset += (seen - clockOffset) * CLOCK_FOLLOW;
        var heard = now / 1000 + clockOffset;
        frame = Math.round((heard + fromNow + leadSeconds()) * context.sampleRate);
        // A clock the browser has not filled in yet: at once, not never.
        if (frame > (context.currentTime + 1 + Math.max(0, fromNow)) * context.sampleRate) frame = -1;
      }
      send({ kind: "play", id: id, gainLeft: gainLeft, gainRight: gainRight, loop: !!loop, frame: frame, tag: tag });
    },
    halt: function () { send({ kind: "halt" }); },
    wake: wake,
    context: function () { return context; },
  };

  if (available()) create();
  // The game's main() waits for the module's outcome (emscripten runs
  // preRun before main, and main waits while a run dependency is open).
  if (typeof Module !== "undefined") {
    Module.preRun = [].concat(Module.preRun || [], [function () {
      if (!settling) return;
      Module.addRunDependency("melkey-audio");
      settled = function () { Module.removeRunDependency("melkey-audio"); };
      moduleTimer = setTimeout(function () { giveUp("no answer in " + MODULE_WAIT_SECONDS + " s"); },
                               MODULE_WAIT_SECONDS * 1000);
    }]);
  }
})();
