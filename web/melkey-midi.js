// MIDI keyboards through the browser's Web MIDI: asked for only once the
// page is used (the first touch, click or key), so nobody is asked on
// arrival. Without Web MIDI, or without permission, nothing is said and
// the game plays on with its other keys.
"use strict";

(function () {
  var asked = false;

  function hand(event) {
    if (!Module._melkey_midi || !event.data || !event.data.length) return;
    var bytes = Module._malloc(event.data.length);
    if (!bytes) return;
    Module.HEAPU8.set(event.data, bytes);
    Module._melkey_midi(bytes, event.data.length);
    Module._free(bytes);
  }

  function listen(access) {
    access.inputs.forEach(function (input) { input.onmidimessage = hand; });
    // A keyboard plugged in later plays too.
    access.onstatechange = function (event) {
      if (event.port && event.port.type === "input" && event.port.state === "connected") {
        event.port.onmidimessage = hand;
      }
    };
  }

  function ask() {
    if (asked) return;
    asked = true;
    if (!navigator.requestMIDIAccess) return;
    try {
      navigator.requestMIDIAccess().then(listen, function () {});
    } catch (error) {
      // Refused at once (an insecure page, a policy): no MIDI, no word.
    }
  }

  ["pointerdown", "touchstart", "keydown"].forEach(function (type) {
    window.addEventListener(type, ask, { capture: true, passive: true });
  });
})();
