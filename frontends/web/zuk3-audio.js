// The music's player on the audio thread (an AudioWorklet, platform/music_web.cpp). The page's
// main thread mixes the module ahead of time and sends the mixed blocks through the node's
// message port, about 300 ms of them; this plays them in order, reports the frames it has played
// (so the page mixes as many more) and counts its underruns: the gaps, one or more 128-frame
// quanta in a row that it had to fill with silence after the first block, nothing mixed having
// arrived in time.
"use strict";

class ZukMusic extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];   // {left, right}: Float32Arrays of one length, in playing order
    this.at = 0;        // the frames of blocks[0] already played
    this.played = 0;    // frames played since the last report
    this.underruns = 0;
    this.started = false;
    this.starved = false;  // the last quantum ran short
    this.port.onmessage = (event) => {
      this.blocks.push(event.data);
      this.started = true;
    };
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1];
    let done = 0;
    while (done < left.length && this.blocks.length) {
      const block = this.blocks[0];
      const count = Math.min(left.length - done, block.left.length - this.at);
      left.set(block.left.subarray(this.at, this.at + count), done);
      right.set(block.right.subarray(this.at, this.at + count), done);
      done += count;
      this.at += count;
      if (this.at === block.left.length) {
        this.blocks.shift();
        this.at = 0;
      }
    }
    const short = done < left.length;
    if (short) {
      left.fill(0, done);
      right.fill(0, done);
      if (this.started && !this.starved) ++this.underruns;
    }
    this.starved = short && this.started;
    this.played += done;
    if (this.played >= 1024 || (short && this.started)) {
      this.port.postMessage({played: this.played, underruns: this.underruns});
      this.played = 0;
    }
    return true;
  }
}

registerProcessor("zuk3-music", ZukMusic);
