// SPDX-License-Identifier: GPL-2.0-or-later
// The page's game alone: the web build's starwake.js and starwake.wasm run
// by node, in a stand-in for the page's worker, with no browser and no page
// (the pictures, the sound and the console go nowhere). The figures tool
// measures a frame test here beside the page and the native game, to show
// what WebAssembly itself costs apart from the browser around it.
//   node tests/web/wasm_alone.cjs WEB_DIR [GAME OPTIONS...]
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const dir = path.resolve(process.argv[2]);
globalThis.self = globalThis;
globalThis.location = { href: `file://${dir}/starwake.js` };
globalThis.importScripts = () => {};
const nothing = new Uint8Array(0);
globalThis.Module = {
  arguments: process.argv.slice(3),
  wasmBinary: fs.readFileSync(path.join(dir, 'starwake.wasm')),
  page: {
    drawPicture() {},
    takeConsoleBytes: () => nothing,
    midiMessage() {},
    kitAddress: () => 'ws://127.0.0.1/kit/',
  },
  stdout() {},
  stderr() {},
  onExit(status) {
    process.exitCode = status;
  },
  onAbort(what) {
    console.error(`starwake: ${what}`);
    process.exitCode = 1;
  },
};
vm.runInThisContext(fs.readFileSync(path.join(dir, 'starwake.js'), 'utf8'), { filename: 'starwake.js' });
