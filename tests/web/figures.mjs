// SPDX-License-Identifier: GPL-2.0-or-later
// Figures of the web build (a benchmark, not a test): the size of the
// .wasm, the time from loading the page to its first frame, and a time demo
// (an unpaced frame test of the same universe) in the page against the
// native game. Run after scripts/test_web.sh has built both:
//   node tests/web/figures.mjs [FRAMES]
import { statSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser } from './browser.js';
import { openPage, serveWebBuild, startNative, waitFor, WEB_DIR } from './harness.js';

// The frame test counts in 16 bits.
const frames = Math.min(32767, Number(process.argv[2] || 30000));

const browser = await launchBrowser();
const site = await serveWebBuild();
try {
  const wasm = statSync(join(WEB_DIR, 'starwake.wasm')).size;
  console.log(`starwake.wasm: ${(wasm / 1048576).toFixed(2)} MB (${wasm} bytes; at most 2 MB wanted)`);

  const loads = [];
  for (let i = 0; i < 5; ++i) {
    const page = await openPage(browser, `${site.url}?args=-R5`);
    loads.push(await waitFor('the first frame', async () => (await page.state())?.firstFrameAt));
    await page.close();
  }
  loads.sort((a, b) => a - b);
  console.log(`page load to first frame: min ${loads[0].toFixed(0)} ms, median ` +
              `${loads[2].toFixed(0)} ms, max ${loads[4].toFixed(0)} ms (at most 2000 ms wanted)`);

  // Wall-clock time: the game's own statistics count whole ticks, and skip
  // a game of a second or less.
  const started = process.hrtime.bigint();
  const game = startNative(['--headless', '--no-sound', '-R5', `-*${frames}`]);
  await game.ended;
  const nativeMs = Number(process.hrtime.bigint() - started) / 1e6 / frames;
  const page = await openPage(browser, `${site.url}?args=${encodeURIComponent(`-R5 -*${frames}`)}`);
  await waitFor('the end of the time demo', async () => (await page.state())?.exitStatus === 0, 600000);
  const times = await page.evaluate(() => [window.starwakePage.firstFrameAt, window.starwakePage.exitAt]);
  const webMs = (times[1] - times[0]) / frames;
  console.log(`time demo, ${frames} frames: native ${nativeMs.toFixed(3)} ms a frame, page ` +
              `${webMs.toFixed(3)} ms a frame = ${(webMs / nativeMs).toFixed(2)} times ` +
              '(at most 3 times wanted)');
} finally {
  site.close();
  await browser.close();
}
