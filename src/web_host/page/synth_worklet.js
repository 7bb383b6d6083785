// SPDX-License-Identifier: GPL-2.0-or-later
// The built-in percussion synthesizer in the audio worklet: the same code as
// the native game's, compiled to WebAssembly, fed the game's MIDI messages
// through the port and asked for each block of samples.
'use strict';

class StarwakeSynth extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const module = new WebAssembly.Module(options.processorOptions.module);
    this.synth = new WebAssembly.Instance(module, {}).exports;
    if (this.synth._initialize) this.synth._initialize();
    this.synth.synth_start();
    // The loudest sample of each tenth of a second goes back to the page,
    // which shows whether sound plays.
    this.peak = 0;
    this.sinceReport = 0;
    this.port.onmessage = (event) => {
      const [status, data1, data2] = event.data;
      this.synth.synth_message(status, data1, data2);
    };
  }

  process(inputs, outputs) {
    const channels = outputs[0];
    const frames = channels[0].length;
    const at = this.synth.synth_render(frames);
    const samples = new Float32Array(this.synth.memory.buffer, at, frames);
    for (const channel of channels) channel.set(samples);
    for (let i = 0; i < frames; ++i) this.peak = Math.max(this.peak, Math.abs(samples[i]));
    this.sinceReport += frames;
    if (this.sinceReport >= sampleRate / 10) {
      this.port.postMessage(this.peak);
      this.peak = 0;
      this.sinceReport = 0;
    }
    return true;
  }
}

registerProcessor('starwake-synth', StarwakeSynth);
