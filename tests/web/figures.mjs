// SPDX-License-Identifier: GPL-2.0-or-later
// Figures of the web build (a benchmark, not a test): the size of the .wasm
// (and of its gzip form, as the server of --web sends it), the time from
// loading the page to its first frame, and the cost of a frame in an
// unpaced frame test of the same universe, in the page and in the native
// headless game, by CPU time.
//
// Both sides are measured the same way: the CPU time of everything the run
// takes (the native process; every process of the browser, while the page
// loads and plays), for a long frame test and for a short one; the
// difference over the difference in frames is a frame's cost, with the
// start-up of the process, the page and its WebAssembly taken out on both
// sides. Min, median and max of 5 runs each. Run after scripts/test_web.sh
// (or scripts/web.sh and the native build) has built both:
//   node tests/web/figures.mjs [FRAMES]
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser } from './browser.js';
import { openPage, serveWebBuild, STARWAKE, waitFor, WEB_DIR } from './harness.js';

// The frame test counts in 16 bits.
const frames = Math.min(32767, Number(process.argv[2] || 30000));
const shortFrames = Math.max(1, Math.round(frames / 30));
const RUNS = Number(process.env.STARWAKE_FIGURE_RUNS || 5);
const UNIVERSE = '-R5';

const sorted = (values) => [...values].sort((a, b) => a - b);
const spread = (values, digits, unit) => {
  const s = sorted(values);
  return `min ${s[0].toFixed(digits)}${unit}, median ${s[s.length >> 1].toFixed(digits)}${unit}, ` +
         `max ${s[s.length - 1].toFixed(digits)}${unit}`;
};

// Seconds of CPU time the native game takes for a frame test: its user and
// system time as the shell counts its children.
function nativeCpu(count) {
  const home = mkdtempSync(join(tmpdir(), 'starwake-figures-'));
  try {
    const out = execFileSync('bash', ['-c', '"$@" >/dev/null 2>&1; times', 'figures', STARWAKE,
                                      '--headless', '--no-sound', UNIVERSE, `-*${count}`],
                             { cwd: home, env: { ...process.env, XDG_CONFIG_HOME: join(home, '.config') },
                               encoding: 'utf8' });
    const children = out.trim().split('\n').pop().trim().split(/\s+/);
    return children.map((t) => {
      const [, m, s] = /^(\d+)m([\d.]+)s$/.exec(t);
      return Number(m) * 60 + Number(s);
    }).reduce((a, b) => a + b, 0);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}

// Seconds of CPU time every process of the browser has taken so far.
async function browserCpu(cdp) {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  return processInfo.reduce((sum, p) => sum + p.cpuTime, 0);
}

// Seconds of CPU time the browser takes to load the page and run a frame
// test in it to the end.
async function pageCpu(browser, cdp, url, count) {
  const before = await browserCpu(cdp);
  const page = await openPage(browser, `${url}?args=${encodeURIComponent(`${UNIVERSE} -*${count}`)}`);
  await waitFor('the end of the frame test', async () => (await page.state())?.exitStatus === 0, 600000);
  const after = await browserCpu(cdp);
  await page.close();
  return after - before;
}

const browser = await launchBrowser();
const site = await serveWebBuild();
try {
  const wasm = statSync(join(WEB_DIR, 'starwake.wasm')).size;
  const packed = existsSync(join(WEB_DIR, 'starwake.wasm.gz'))
    ? ` (${statSync(join(WEB_DIR, 'starwake.wasm.gz')).size} bytes as sent with gzip)` : '';
  console.log(`starwake.wasm: ${(wasm / 1048576).toFixed(2)} MB (${wasm} bytes${packed}; at most 2 MB wanted)`);
  const wholePage = ['index.html', 'page.js', 'game_worker.js', 'starwake.js', 'starwake.wasm']
    .filter((name) => existsSync(join(WEB_DIR, name)));
  const size = (names, suffix) => names.reduce((sum, name) =>
    sum + (existsSync(join(WEB_DIR, name + suffix)) ? statSync(join(WEB_DIR, name + suffix)).size : 0), 0);
  console.log(`the page's files: ${size(wholePage, '')} bytes, ${size(wholePage, '.gz')} bytes with gzip`);

  const loads = [];
  for (let i = 0; i < RUNS; ++i) {
    const page = await openPage(browser, `${site.url}?args=${UNIVERSE}`);
    loads.push(await waitFor('the first frame', async () => (await page.state())?.firstFrameAt));
    await page.close();
  }
  console.log(`page load to first frame: ${spread(loads, 0, ' ms')} (at most 2000 ms wanted)`);

  const cdp = await browser.target().createCDPSession();
  const perFrame = (long, short) => ((long - short) * 1000) / (frames - shortFrames);
  const native = [];
  const web = [];
  for (let i = 0; i < RUNS; ++i) {
    native.push(perFrame(nativeCpu(frames), nativeCpu(shortFrames)));
    web.push(perFrame(await pageCpu(browser, cdp, site.url, frames),
                      await pageCpu(browser, cdp, site.url, shortFrames)));
  }
  const ratios = web.map((w, i) => w / native[i]);
  console.log(`frame test by CPU time, ${frames} frames less ${shortFrames}:`);
  console.log(`  native headless: ${spread(native, 4, ' ms')} a frame`);
  console.log(`  page:            ${spread(web, 4, ' ms')} a frame`);
  console.log(`  page / native:   ${spread(ratios, 2, '')} (at most 1.5 wanted)`);
} finally {
  site.close();
  await browser.close();
}
