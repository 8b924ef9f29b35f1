// The browser's mixer (web/melkey-worklet.js) in node: the worklet file runs
// as it does in the browser, with stand-ins for what the audio thread gives
// it (AudioWorkletProcessor and its port, registerProcessor, sampleRate,
// currentFrame), block after block of 128 frames. Each case states what the
// mixer's rules make of its steps; where the desktop's mixer is at hand
// (its path the first argument: tests/web/MixerReference.cpp), the same
// steps go through it too, and the two must agree to one 16-bit step.
//
// usage: node worklet_test.js [MIXER_REFERENCE]
"use strict";

const assert = require("assert");
const childProcess = require("child_process");
const fs = require("fs");
const path = require("path");
const vm = require("vm");

const RATE = 48000;
const BLOCK = 128;
const VOICES = 32;
const THRESHOLD = 24576;
const CEILING = 32000;
const WORKLET = path.join(__dirname, "..", "..", "web", "melkey-worklet.js");
const reference = process.argv[2] || "";

// The worklet file in a fresh global of its own: what it registers, and the
// messages it posts to the page.
function loadWorklet() {
  const posted = [];
  class AudioWorkletProcessor {
    constructor() {
      this.port = { onmessage: null, postMessage: (message) => posted.push(message) };
    }
  }
  const registered = {};
  const global = vm.createContext({
    AudioWorkletProcessor,
    registerProcessor: (name, processor) => { registered[name] = processor; },
    sampleRate: RATE,
    currentFrame: 0,
  });
  vm.runInContext(fs.readFileSync(WORKLET, "utf8"), global, { filename: WORKLET });
  assert.ok(registered["melkey-mixer"], "the worklet registers melkey-mixer");
  return { global, Mixer: registered["melkey-mixer"], posted };
}

// A step list both mixers take: ["sound", id, [l0, r0, l1, r1, ...]],
// ["play", id, gainLeft, gainRight, loop, startFrame, tag], ["halt"],
// ["render", frames] (a multiple of the 128-frame block).
function runWorklet(steps) {
  const { global, Mixer, posted } = loadWorklet();
  const mixer = new Mixer();
  const send = (data) => mixer.port.onmessage({ data });
  const out = [];
  const messages = [];
  let frame = 0;
  for (const step of steps) {
    const [kind] = step;
    if (kind === "sound") {
      const [, id, samples] = step;
      const frames = samples.length / 2;
      const left = new Float32Array(frames), right = new Float32Array(frames);
      for (let i = 0; i < frames; i++) {
        left[i] = samples[2 * i];
        right[i] = samples[2 * i + 1];
      }
      send({ kind: "sound", id, left, right });
    } else if (kind === "play") {
      const [, id, gainLeft, gainRight, loop, start, tag] = step;
      global.currentFrame = frame;
      send({ kind: "play", id, gainLeft, gainRight, loop, frame: start, tag });
    } else if (kind === "halt") {
      send({ kind: "halt" });
    } else if (kind === "render") {
      assert.strictEqual(step[1] % BLOCK, 0, "renders whole blocks");
      for (let done = 0; done < step[1]; done += BLOCK) {
        global.currentFrame = frame;
        const outputs = [[new Float32Array(BLOCK), new Float32Array(BLOCK)]];
        assert.strictEqual(mixer.process([], outputs, {}), true, "the processor keeps running");
        for (let i = 0; i < BLOCK; i++) out.push(outputs[0][0][i] * 32768, outputs[0][1][i] * 32768);
        // Each message with the block it came after.
        while (posted.length) messages.push(Object.assign({ block: frame }, posted.shift()));
        frame += BLOCK;
      }
    }
  }
  return { out, messages };
}

function runReference(steps) {
  const lines = [`rate ${RATE}`];
  for (const step of steps) {
    const [kind] = step;
    if (kind === "sound") lines.push(`sound ${step[1]} ${step[2].length / 2} ${step[2].join(" ")}`);
    else if (kind === "play") lines.push(`play ${step[1]} ${step[2]} ${step[3]} ${step[4] ? 1 : 0} ${step[5]} ${step[6]}`);
    else if (kind === "halt") lines.push("halt");
    else if (kind === "render") {
      for (let done = 0; done < step[1]; done += BLOCK) lines.push(`render ${BLOCK}`);
    }
  }
  const run = childProcess.spawnSync(reference, [], { input: lines.join("\n") + "\n", maxBuffer: 1 << 28 });
  if (run.status !== 0) throw new Error(`${reference} failed: ${run.stderr}`);
  return run.stdout.toString().trim().split("\n").map(Number);
}

// A sound of `frames` frames whose samples differ from frame to frame and
// side to side, at most `peak` from zero.
function pattern(frames, peak, seed) {
  const samples = [];
  for (let i = 0; i < frames; i++) {
    const a = ((i * 7919 + seed * 104729) % 2001) - 1000;
    const b = ((i * 6271 + seed * 3571) % 2001) - 1000;
    samples.push(Math.round((a * peak) / 1000), Math.round((b * peak) / 1000));
  }
  return samples;
}

function constant(frames, left, right) {
  const samples = [];
  for (let i = 0; i < frames; i++) samples.push(left, right);
  return samples;
}

// What the rules say a sum of voices is, below the limiter's threshold:
// each voice's samples times its side's gain, rounded, from its start frame.
function expectedSum(totalFrames, voices) {
  const out = new Array(totalFrames * 2).fill(0);
  for (const { samples, start, gainLeft = 1, gainRight = 1, loop = false } of voices) {
    const frames = samples.length / 2;
    for (let f = start; f < totalFrames; f++) {
      const at = f - start;
      if (at >= frames && !loop) break;
      const i = at % frames;
      out[2 * f] += Math.floor(samples[2 * i] * gainLeft + 0.5);
      out[2 * f + 1] += Math.floor(samples[2 * i + 1] * gainRight + 0.5);
    }
  }
  return out;
}

function assertSamples(actual, expected, what) {
  assert.strictEqual(actual.length, expected.length, `${what}: length`);
  for (let i = 0; i < expected.length; i++) {
    if (actual[i] !== expected[i]) {
      assert.fail(`${what}: frame ${i >> 1} ${i & 1 ? "right" : "left"} is ${actual[i]}, not ${expected[i]}`);
    }
  }
}

function started(messages) {
  return messages.filter((m) => m.kind === "started").map((m) => ({ tag: m.tag, frame: m.frame, late: m.late }));
}

const A = pattern(300, 8000, 1);
const B = pattern(517, 6000, 2);
const C = pattern(90, 9000, 3);

const cases = [
  {
    name: "a lone note is its file's samples from its start frame, inside a block",
    steps: [["sound", 1, A], ["play", 1, 1, 1, false, 200, 1], ["render", 768]],
    check: ({ out, messages }) => {
      assertSamples(out, expectedSum(768, [{ samples: A, start: 200 }]), "the note");
      assert.deepStrictEqual(started(messages), [{ tag: 1, frame: 200, late: false }]);
    },
  },
  {
    name: "voices are summed sample-exact from each one's start frame",
    steps: [["sound", 1, A], ["sound", 2, B], ["sound", 3, C], ["play", 1, 1, 1, false, 130, 1],
            ["play", 2, 1, 1, false, 131, 2], ["play", 3, 1, 1, false, 383, 3], ["render", 1024]],
    check: ({ out, messages }) => {
      assertSamples(out, expectedSum(1024, [{ samples: A, start: 130 }, { samples: B, start: 131 },
                                            { samples: C, start: 383 }]), "the sum");
      assert.deepStrictEqual(started(messages).map((s) => s.frame), [130, 131, 383]);
    },
  },
  {
    name: "timed notes sent in one block start on their own frames of later blocks",
    steps: [["sound", 1, C], ["render", 256], ["play", 1, 1, 1, false, 257, 1], ["play", 1, 1, 1, false, 511, 2],
            ["play", 1, 1, 1, false, 640, 3], ["render", 1024]],
    check: ({ out }) => {
      assertSamples(out, expectedSum(1280, [{ samples: C, start: 257 }, { samples: C, start: 511 },
                                            { samples: C, start: 640 }]), "the notes");
    },
  },
  {
    name: "a note at once starts on the first frame of the next block",
    steps: [["sound", 1, A], ["render", 256], ["play", 1, 1, 1, false, -1, 7], ["render", 512]],
    check: ({ out, messages }) => {
      assertSamples(out, expectedSum(768, [{ samples: A, start: 256 }]), "the note");
      assert.deepStrictEqual(started(messages), [{ tag: 7, frame: 256, late: false }]);
    },
  },
  {
    name: "a start already mixed plays at once and is reported late",
    steps: [["sound", 1, A], ["render", 384], ["play", 1, 1, 1, false, 100, 4], ["render", 512]],
    check: ({ out, messages }) => {
      assertSamples(out, expectedSum(896, [{ samples: A, start: 384 }]), "the note");
      assert.deepStrictEqual(started(messages), [{ tag: 4, frame: 384, late: true }]);
    },
  },
  {
    name: "each side has its own gain",
    steps: [["sound", 1, A], ["play", 1, 0.5, 0.25, false, 10, 1], ["render", 384]],
    check: ({ out }) => {
      assertSamples(out, expectedSum(384, [{ samples: A, start: 10, gainLeft: 0.5, gainRight: 0.25 }]), "the note");
    },
  },
  {
    name: "a looping sound starts again on its first frame",
    steps: [["sound", 1, C], ["play", 1, 1, 1, true, 5, 1], ["render", 640]],
    check: ({ out }) => {
      assertSamples(out, expectedSum(640, [{ samples: C, start: 5, loop: true }]), "the loop");
    },
  },
  {
    name: "the 33rd voice takes the oldest one's place, and the 34th the next oldest",
    // Voice k holds the level k on both sides: the sum says who sounds.
    steps: [].concat(
      Array.from({ length: VOICES + 2 }, (_, k) => ["sound", k + 1, constant(1, k + 1, k + 1)]),
      Array.from({ length: VOICES }, (_, k) => ["play", k + 1, 1, 1, true, -1, k + 1]),
      [["render", 128], ["play", 33, 1, 1, true, -1, 33], ["render", 128], ["play", 34, 1, 1, true, -1, 34],
       ["render", 128]]),
    check: ({ out, messages }) => {
      const level = (block) => out[block * BLOCK * 2];
      // 1 + 2 + ... + 32; then without 1, with 33; then without 2, with 34.
      assert.deepStrictEqual([level(0), level(1), level(2)], [528, 560, 592]);
      assert.strictEqual(messages.filter((m) => m.kind === "stolen").length, 2);
    },
  },
  {
    name: "halt silences every voice, those still waiting for their start too",
    steps: [["sound", 1, C], ["sound", 2, A], ["play", 1, 1, 1, true, -1, 1], ["play", 2, 1, 1, false, 700, 2],
            ["render", 256], ["halt"], ["render", 1024], ["play", 2, 1, 1, false, -1, 3], ["render", 384]],
    check: ({ out, messages }) => {
      // The loop until the halt at frame 256, then the note played after it.
      const expected = expectedSum(1664, [{ samples: A, start: 1280 }]);
      expectedSum(256, [{ samples: C, start: 0, loop: true }]).forEach((s, i) => { expected[i] = s; });
      assertSamples(out, expected, "before and after the halt");
      assert.deepStrictEqual(started(messages).map((s) => s.tag), [1, 3]);
    },
  },
  {
    name: "a sound the mixer was never given plays nothing",
    steps: [["sound", 1, []], ["play", 9, 1, 1, false, -1, 1], ["play", 1, 1, 1, false, -1, 2], ["render", 256]],
    check: ({ out, messages }) => {
      assertSamples(out, new Array(512).fill(0), "silence");
      assert.deepStrictEqual(started(messages), []);
    },
  },
  {
    name: "a lone note at the threshold passes bit for bit",
    steps: [["sound", 1, [THRESHOLD, -THRESHOLD, -THRESHOLD, THRESHOLD, 12000, -32]],
            ["play", 1, 1, 1, false, 3, 1], ["render", 128]],
    check: ({ out }) => {
      assertSamples(out.slice(0, 12), [0, 0, 0, 0, 0, 0, THRESHOLD, -THRESHOLD, -THRESHOLD, THRESHOLD, 12000, -32],
                    "the note");
    },
  },
  {
    name: "a loud sum never passes the ceiling and settles at the threshold within milliseconds",
    steps: [["sound", 1, constant(1, 20000, -20000)], ["play", 1, 1, 1, true, 0, 1], ["play", 1, 1, 1, true, 0, 2],
            ["render", 4864]],
    check: ({ out }) => {
      for (const s of out) assert.ok(Math.abs(s) <= CEILING, `${s} passes the ceiling`);
      // Ten attack times after the start, the gain is the threshold's.
      const settled = out.slice(RATE / 100 * 2);
      for (let i = 0; i < settled.length; i += 2) {
        assert.ok(Math.abs(settled[i] - THRESHOLD) <= 1, `left ${settled[i]} at frame ${i / 2 + RATE / 100}`);
        assert.ok(Math.abs(settled[i + 1] + THRESHOLD) <= 1, `right ${settled[i + 1]}`);
      }
    },
  },
  {
    name: "one gain for both sides: a loud chord keeps its balance",
    steps: [["sound", 1, constant(1, 20000, 10000)], ["play", 1, 1, 1, true, 0, 1], ["play", 1, 1, 1, true, 0, 2],
            ["render", 2048]],
    check: ({ out }) => {
      const end = out.length - 2;
      assert.ok(Math.abs(out[end] - THRESHOLD) <= 1, `left ${out[end]}`);
      assert.ok(Math.abs(out[end + 1] - THRESHOLD / 2) <= 1, `right ${out[end + 1]}`);
    },
  },
  {
    name: "after a loud passage has released, a quiet note is its samples again",
    // The envelope falls from 40000 to the threshold in 0.06 s × ln(40000 / 24576) = 29 ms.
    steps: [["sound", 1, constant(1, 20000, 20000)], ["sound", 2, A], ["play", 1, 1, 1, true, 0, 1],
            ["play", 1, 1, 1, true, 0, 2], ["render", 2048], ["halt"], ["play", 2, 1, 1, false, 2048 + 1920, 3],
            ["render", 2432]],
    check: ({ out }) => {
      const quiet = out.slice(2048 * 2);
      const expected = expectedSum(2432, [{ samples: A, start: 1920 }]);
      assertSamples(quiet.slice(1920 * 2), expected.slice(1920 * 2), "the quiet note");
    },
  },
  {
    name: "the page hears when the first voice starts and when the last one ends",
    steps: [["sound", 1, C], ["render", 128], ["play", 1, 1, 1, false, 300, 1], ["render", 640]],
    check: ({ messages }) => {
      // Waiting for its start counts as busy; it ends inside the block at 384.
      const changes = messages.filter((m) => m.kind === "busy" || m.kind === "idle");
      assert.deepStrictEqual(changes.map((m) => [m.kind, m.block]), [["busy", 128], ["idle", 384]]);
    },
  },
  {
    name: "many voices with uneven gains, loud enough to be limited",
    steps: [].concat(
      [["sound", 1, A], ["sound", 2, B], ["sound", 3, C]],
      Array.from({ length: 12 }, (_, k) => ["play", (k % 3) + 1, 0.7 + k * 0.02, 0.9 - k * 0.03, k % 2 === 0,
                                              k * 37, k + 1]),
      [["render", 2560]]),
    // Only the desktop's mixer says what this gives: each voice rounds its
    // own product there, so twelve voices may differ by a step or two.
    tolerance: 6,
    check: ({ out }) => {
      for (const s of out) assert.ok(Math.abs(s) <= CEILING, `${s} passes the ceiling`);
    },
  },
];

let failed = 0;
for (const c of cases) {
  try {
    const result = runWorklet(c.steps);
    c.check(result);
    let note = "";
    if (reference) {
      const desktop = runReference(c.steps);
      assert.strictEqual(desktop.length, result.out.length, "the desktop mixer's length");
      let worst = 0, at = 0;
      for (let i = 0; i < desktop.length; i++) {
        const d = Math.abs(desktop[i] - result.out[i]);
        if (d > worst) [worst, at] = [d, i];
      }
      const tolerance = c.tolerance || 1;
      assert.ok(worst <= tolerance, `the desktop mixer differs by ${worst} at frame ${at >> 1} ` +
                `(${desktop[at]} there, ${result.out[at]} here)`);
      note = worst ? ` (the desktop mixer within ${worst})` : " (the desktop mixer the same)";
    }
    console.log(`ok: ${c.name}${note}`);
  } catch (error) {
    failed++;
    console.log(`FAIL: ${c.name}: ${error.message}`);
  }
}
if (!reference) console.log("(no desktop mixer given: the worklet checked on its own rules only)");
process.exit(failed ? 1 : 0);
