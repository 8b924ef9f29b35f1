// The game's mixer on the browser's audio thread, by the same rules as the
// desktop's (engine/mix/Mixer): 32 voices, each a sound with a gain per
// side, a loop flag and the frame it starts on; the oldest gives way when
// all are busy; the sum goes through the same soft peak limiter, which
// leaves a lone note as the file's samples. Sounds arrive once, decoded, and
// play commands through the port; the page hears when the last voice ends.
"use strict";

var VOICES = 32;
// Full scale is 32767 in the decoded samples: the limiter's figures are
// the desktop's.
var THRESHOLD = 24576;
var CEILING = 32000;
var ATTACK_SECONDS = 0.001;
var RELEASE_SECONDS = 0.06;

class MelkeyMixer extends AudioWorkletProcessor {
  constructor() {
    super();
    this.sounds = new Map();
    this.voices = [];
    this.order = 0;
    this.envelope = 0;
    this.gain = 1;
    this.attack = 1 - Math.exp(-1 / (ATTACK_SECONDS * sampleRate));
    this.release = Math.exp(-1 / (RELEASE_SECONDS * sampleRate));
    this.sounding = false;
    this.port.onmessage = (event) => this.take(event.data);
  }

  take(m) {
    if (m.kind === "sound") {
      this.sounds.set(m.id, { left: m.left, right: m.right });
    } else if (m.kind === "play") {
      var sound = this.sounds.get(m.id);
      if (!sound || !sound.left.length) return;
      if (this.voices.length >= VOICES) {
        // The oldest gives way.
        var oldest = 0;
        for (var i = 1; i < this.voices.length; i++) {
          if (this.voices[i].order < this.voices[oldest].order) oldest = i;
        }
        this.voices.splice(oldest, 1);
        this.port.postMessage({ kind: "stolen" });
      }
      // A start already mixed (or none given) is the next frame.
      var start = m.frame >= 0 && m.frame > currentFrame ? m.frame : currentFrame;
      this.voices.push({ sound: sound, left: m.gainLeft, right: m.gainRight, loop: m.loop, start: start,
                         pos: 0, order: this.order++, tag: m.tag, late: m.frame >= 0 && m.frame < currentFrame });
    } else if (m.kind === "halt") {
      this.voices = [];
    }
  }

  process(inputs, outputs) {
    var out = outputs[0];
    var outL = out[0], outR = out.length > 1 ? out[1] : out[0];
    var frames = outL.length;
    outL.fill(0);
    if (outR !== outL) outR.fill(0);
    var kept = [];
    for (var v of this.voices) {
      var begin = Math.max(0, v.start - currentFrame);
      if (begin >= frames) {
        kept.push(v);
        continue;
      }
      if (v.pos === 0 && v.tag) {
        this.port.postMessage({ kind: "started", tag: v.tag, frame: currentFrame + begin, late: v.late });
      }
      var srcL = v.sound.left, srcR = v.sound.right, length = srcL.length;
      var ended = false;
      for (var i = begin; i < frames; i++) {
        if (v.pos >= length) {
          if (!v.loop) {
            ended = true;
            break;
          }
          v.pos = 0;
        }
        outL[i] += srcL[v.pos] * v.left;
        outR[i] += srcR[v.pos] * v.right;
        v.pos++;
      }
      if (!ended && (v.loop || v.pos < length)) kept.push(v);
    }
    this.voices = kept;
    this.limit(outL, outR, frames);
    var sounding = kept.length > 0;
    if (sounding !== this.sounding) {
      this.sounding = sounding;
      this.port.postMessage({ kind: sounding ? "busy" : "idle" });
    }
    return true;
  }

  limit(outL, outR, frames) {
    var envelope = this.envelope, gain = this.gain;
    var range = CEILING - THRESHOLD;
    for (var i = 0; i < frames; i++) {
      var l = outL[i], r = outR[i];
      var peak = Math.max(Math.abs(l), Math.abs(r));
      envelope = Math.max(peak, envelope * this.release);
      var target = envelope > THRESHOLD ? THRESHOLD / envelope : 1;
      // Down within about a millisecond; back up as the envelope releases.
      gain = target < gain ? gain + (target - gain) * this.attack : target;
      l *= gain;
      r *= gain;
      // What the attack lets through is bent softly under the ceiling.
      if (Math.abs(l) > THRESHOLD) l = Math.sign(l) * (THRESHOLD + range * Math.tanh((Math.abs(l) - THRESHOLD) / range));
      if (Math.abs(r) > THRESHOLD) r = Math.sign(r) * (THRESHOLD + range * Math.tanh((Math.abs(r) - THRESHOLD) / range));
      // Rounded to 16-bit steps as the desktop's output is.
      outL[i] = Math.round(l) / 32768;
      if (outR !== outL) outR[i] = Math.round(r) / 32768;
    }
    this.envelope = envelope;
    this.gain = gain;
  }
}

registerProcessor("melkey-mixer", MelkeyMixer);
