// SPDX-License-Identifier: GPL-2.0-or-later
// The game's own thread: the WebAssembly game runs here, beside the page,
// so that a page in the background, throttled, or frozen for a while by the
// browser does not stop its frames or its exchange with the other machines.
// The page (page.js) starts it as a shared worker of its own (a shared
// worker goes on while its page is frozen, and ends when the page is
// closed), or as a dedicated worker where the browser has no shared ones.
// The page sends the command line and the keys; the worker sends the
// pictures, the console's bytes, the sound's MIDI messages and the end.
'use strict';

let page = null;  // the port to the page
let started = false;

// Pictures wait for the page: one is on its way at a time, and while the
// page draws none (frozen), only the newest is kept.
let pictureOut = false;
let pictureWaiting = null;

function sendPicture(picture) {
  if (pictureOut) {
    pictureWaiting = picture;
    return;
  }
  pictureOut = true;
  page.postMessage({ type: 'picture', ...picture }, [picture.rgba]);
}

// Console bytes: the game takes them back for its console in the picture,
// and they go to the page (which keeps them as text) in batches, one a turn.
let outBytes = [];
let printed = [];
function consoleByte(byte) {
  if (byte === null || byte === undefined) return;
  printed.push(byte);
  if (outBytes.length === 0) queueMicrotask(flushConsole);
  outBytes.push(byte);
}
const NOTHING_PRINTED = new Uint8Array(0);
function takeConsoleBytes(capacity) {
  if (printed.length === 0) return NOTHING_PRINTED;  // the usual case: no garbage
  const taken = printed.slice(0, capacity);
  printed = printed.slice(taken.length);
  return new Uint8Array(taken);
}
function flushConsole() {
  if (outBytes.length === 0) return;
  page.postMessage({ type: 'out', bytes: outBytes });
  outBytes = [];
}

function start(message) {
  started = true;
  self.Module = {
    arguments: message.args,
    page: {
      drawPicture(rgba, width, height, play) {
        const copy = rgba.slice();
        sendPicture({ rgba: copy.buffer, width, height, play });
      },
      takeConsoleBytes,
      midiMessage(status, data1, data2) {
        page.postMessage({ type: 'midi', message: [status, data1, data2] });
      },
      kitAddress() {
        return message.kitAddress;
      },
    },
    stdout: consoleByte,
    stderr: consoleByte,
    onExit(status) {
      flushConsole();
      page.postMessage({ type: 'exit', status });
    },
    onAbort(what) {
      flushConsole();
      page.postMessage({ type: 'abort', what: String(what) });
    },
  };
  importScripts('starwake.js');
}

function running() {
  return self.Module && self.Module.calledRun && self.Module._starwake_page_key;
}

// Hands a key to the game: its code and key, each ending in a zero byte, in
// the game's key buffer, then the call. (Not ccall: called while the game
// waits, it would hold the game's runtime alive past its end.)
const encoder = new TextEncoder();
function giveKey(message) {
  const M = self.Module;
  const at = M._starwake_page_key_buffer();
  const size = M._starwake_page_key_buffer_size();
  const code = encoder.encode(String(message.code));
  const key = encoder.encode(String(message.key));
  if (code.length + key.length + 2 > size) return;
  M.HEAPU8.set(code, at);
  M.HEAPU8[at + code.length] = 0;
  M.HEAPU8.set(key, at + code.length + 1);
  M.HEAPU8[at + code.length + 1 + key.length] = 0;
  M._starwake_page_key(message.down ? 1 : 0, message.modifier ? 1 : 0);
}

function fromPage(event) {
  const message = event.data;
  if (message.type === 'start') {
    if (!started) start(message);
  } else if (message.type === 'drawn') {
    pictureOut = false;
    if (pictureWaiting) {
      const picture = pictureWaiting;
      pictureWaiting = null;
      sendPicture(picture);
    }
  } else if (message.type === 'key') {
    if (running()) giveKey(message);
  } else if (message.type === 'blur') {
    if (running()) self.Module._starwake_page_blur();
  }
}

if (typeof SharedWorkerGlobalScope !== 'undefined' && self instanceof SharedWorkerGlobalScope) {
  self.onconnect = (event) => {
    if (page) return;  // one page to a game
    page = event.ports[0];
    page.onmessage = fromPage;
    page.start();
  };
} else {
  page = self;
  self.onmessage = fromPage;
}
