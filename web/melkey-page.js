// The page's side of the game: the emscripten module's settings, a step of
// the game right after each input event, and the service worker that keeps
// the game playable offline.
"use strict";

var canvas = document.getElementById("canvas");

var Module = {
  canvas: canvas,
  print: function (text) { console.log(text); },
  printErr: function (text) { console.warn(text); },
  // SDL sizes the canvas's pixels to its window; the style keeps the shape.
  onRuntimeInitialized: function () { canvas.focus(); },
};

// SDL queues a touch, click, key or window change in its own listener on
// the canvas, the document or the window; these run after it and let the
// game take it at once. The game asks for animation frames only while its
// picture changes, so without these nothing would wake it at rest.
// A browser lets sound start only in an event that counts as the person's
// (a touch counts when it ends, not when it begins). SDL tries once, on the
// first touchstart, and a touch screen's first try is refused; this tries
// again on every such event until the sound runs, so the first touch that
// may start it does, and its note (keys act on release) is heard. Once
// allowed, the sound asleep at rest wakes as the finger comes down, so it is
// running by the release that plays the note.
function resumeSound() {
  if (window.melkeyAudio && window.melkeyAudio.available()) {
    window.melkeyAudio.wake();
    return;
  }
  var context = Module.SDL2 && Module.SDL2.audioContext;
  if (context && context.state === "suspended") context.resume();
}
["pointerdown", "mousedown", "mouseup", "touchstart", "touchend", "keydown", "keyup", "click"].forEach(function (type) {
  window.addEventListener(type, resumeSound, true);
});

// Added once the game has started, so after SDL's own listeners on the
// window (keys, focus, size): a window's listeners run in the order they
// were added, and one added before SDL's would step the game before the key
// was queued, leaving it for the next event (a key would sound on its release).
function stepOnInput() {
  ["mousedown", "mouseup", "mousemove", "touchstart", "touchmove", "touchend", "touchcancel", "keydown", "keyup",
   "resize", "focus", "blur", "visibilitychange"].forEach(function (type) {
    window.addEventListener(type, function () { Module._melkey_step(); });
  });
}
Module.postRun = [stepOnInput];

if ("serviceWorker" in navigator && location.protocol !== "file:") {
  navigator.serviceWorker.register("sw.js").catch(function (error) {
    console.warn("no offline copy: " + error);
  });
}
