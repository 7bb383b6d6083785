// Figures of the web build (a benchmark, not a test): the size of the
// .wasm, the time from loading the page to its first frame, and a time demo
// (an unpaced frame test of the same universe) in the page against the
// native game. Run after scripts/test_web.sh has built both:
//   node tests/web/figures.mjs [FRAMES]
import { statSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser } from './browser.js';
import { openPage, serveWebBuild, startNative, waitFor, WEB_DIR } from './harness.js';

const frames = Number(process.argv[2] || 3000);
const RATE = /(\d+) frames in ([\d.]+) seconds = ([\d.]+) frames\/second/;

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

  const game = startNative(['--headless', '--no-sound', '-R5', `-*${frames}`]);
  await game.ended;
  const native = RATE.exec(game.out);
  const page = await openPage(browser, `${site.url}?args=${encodeURIComponent(`-R5 -*${frames}`)}`);
  await waitFor('the end of the time demo', async () => (await page.state())?.exitStatus === 0, 600000);
  const web = RATE.exec(await page.consoleText());
  const nativeMs = 1000 / Number(native[3]);
  const webMs = 1000 / Number(web[3]);
  console.log(`time demo, ${frames} frames: native ${nativeMs.toFixed(3)} ms a frame, page ` +
              `${webMs.toFixed(3)} ms a frame = ${(webMs / nativeMs).toFixed(2)} times ` +
              '(at most 3 times wanted)');
} finally {
  site.close();
  await browser.close();
}
