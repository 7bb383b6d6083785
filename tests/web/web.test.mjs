// The web build in a real browser (Debian's chromium, headless), played as a
// player plays it: in real time, by keys, against the native game started
// from its command line. Run by scripts/test_web.sh.
import assert from 'node:assert/strict';
import { connect } from 'node:net';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchBrowser } from './browser.js';
import {
  decodePng, freePortBase, openPage, serveWebBuild, shownPicture, sleep, startNative, waitFor,
} from './harness.js';

// Every test is bounded here rather than on node's command line, so that
// Debian's own node (18) runs them as a newer one does.
const BOUNDED = { timeout: 180000 };

let browser;
let site;
const natives = [];

before(async () => {
  browser = await launchBrowser();
  site = await serveWebBuild();
});

after(async () => {
  for (const game of natives) await game.stop();
  site.close();
  await browser.close();
});

function native(args) {
  const game = startNative(args);
  natives.push(game);
  return game;
}

// Pixels that differ between two pictures of 320 x 240.
function differing(a, b) {
  let n = 0;
  for (let i = 0; i < 320 * 240; ++i) {
    if (a[i * 3] !== b[i * 3] || a[i * 3 + 1] !== b[i * 3 + 1] || a[i * 3 + 2] !== b[i * 3 + 2]) ++n;
  }
  return n;
}

test('the page shows the same first frame as the native game, scaled by a whole number and letterboxed', BOUNDED, async () => {
  const seed = '-R4242';
  const scratch = mkdtempSync(join(tmpdir(), 'starwake-web-shot-'));
  try {
    const shot = join(scratch, 'first.png');
    const game = native(['--headless', '--no-sound', `--screenshot=1:${shot}`, seed, '-*1']);
    assert.equal(await game.ended, 0, game.out);
    const expected = decodePng(readFileSync(shot)).rgb;

    const page = await openPage(browser, `${site.url}?args=${encodeURIComponent(`${seed} -*1`)}`);
    await waitFor('the end of the one-frame game', async () => (await page.state())?.exitStatus === 0);
    const shown = await shownPicture(page);
    assert.ok(Number.isInteger(shown.scale) && shown.scale >= 1);
    assert.equal(shown.width, 320 * shown.scale);
    assert.equal(shown.height, 240 * shown.scale);
    assert.equal(differing(shown.rgb, expected), 0);

    const layout = await page.evaluate(() => {
      const canvas = document.getElementById('picture').getBoundingClientRect();
      const screen = document.getElementById('screen').getBoundingClientRect();
      return { rendering: getComputedStyle(document.getElementById('picture')).imageRendering,
               left: canvas.left - screen.left, right: screen.right - canvas.right,
               top: canvas.top - screen.top, bottom: screen.bottom - canvas.bottom };
    });
    assert.equal(layout.rendering, 'pixelated');
    assert.ok(Math.abs(layout.left - layout.right) <= 1 && Math.abs(layout.top - layout.bottom) <= 1,
              `centred in its black bars: ${JSON.stringify(layout)}`);
    assert.deepEqual(page.starwakeErrors, []);
    await page.close();
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
});

// Pixels of the view (inside its frame) lit in both pictures: stars and
// planets that stayed where they were.
function stayedLit(a, b) {
  let n = 0;
  for (let y = 4; y < 160; ++y) {
    for (let x = 4; x < 316; ++x) {
      const i = (y * 320 + x) * 3;
      if (a[i] + a[i + 1] + a[i + 2] > 0 && b[i] + b[i + 1] + b[i + 2] > 0) ++n;
    }
  }
  return n;
}

test('held keys steer the ship, and letting go stops the turn', BOUNDED, async () => {
  const page = await openPage(browser, `${site.url}?args=-R77`);
  await waitFor('play', async () => (await page.state())?.frames >= 30);
  const a = (await shownPicture(page)).rgb;
  await sleep(1000);
  const b = (await shownPicture(page)).rgb;
  await page.keyboard.down('ArrowLeft');
  await sleep(1000);
  const c = (await shownPicture(page)).rgb;
  await page.keyboard.up('ArrowLeft');
  await sleep(600);
  const d = (await shownPicture(page)).rgb;
  await sleep(1000);
  const e = (await shownPicture(page)).rgb;
  // Flying straight on, most of the sky stays put; while the key is held
  // hardly a star does; once it is let go the sky stays put again.
  const drifting = stayedLit(a, b);
  const turning = stayedLit(b, c);
  const afterwards = stayedLit(d, e);
  assert.ok(drifting > 100, `a sky to see (${drifting})`);
  assert.ok(turning < drifting / 4, `the held key turns the ship (${turning} vs ${drifting})`);
  assert.ok(afterwards > drifting / 2, `the turn stops when the key is let go (${afterwards} vs ${drifting})`);
  await page.keyboard.press('Escape');
  await waitFor('the end of the game', async () => (await page.state())?.exitStatus === 0);
  assert.match(await page.consoleText(), /Local Information:\n\d+ frames in/);
  assert.deepEqual(page.starwakeErrors, []);
  await page.close();
});

test("the player's first key starts the sound, and a shot is heard", BOUNDED, async () => {
  const page = await openPage(browser, `${site.url}?args=-R5`);
  await waitFor('play', async () => (await page.state())?.frames >= 10);
  assert.equal((await page.state()).soundPeak, 0);
  await page.keyboard.press('ShiftLeft');
  await waitFor('the sound to start', () => page.evaluate(
    () => document.getElementById('sound').textContent === 'Sound on'));
  await page.keyboard.down('Space');
  await waitFor('a shot to be heard', async () => (await page.state()).soundPeak > 0.05, 5000);
  await page.keyboard.up('Space');
  await page.close();
});

// A native server with --web and a browser pilot who opened its link, both
// in play.
async function twoMachineGame(serverArgs = []) {
  const base = await freePortBase();
  const web = base + 10;
  const server = native(['--headless', '--no-sound', `--port-base=${base}`, `--web=${web}`,
                         ...serverArgs, '-#2']);
  server.type('Native\n');
  await waitFor('the server to wait for players', () => server.out.includes('Waiting for players'));
  const page = await openPage(browser, `http://127.0.0.1:${web}/`);
  await page.choose('join');
  await waitFor('the name prompt', async () => (await page.consoleText()).includes('Enter your name'));
  await page.keyboard.type('Webby');
  await page.keyboard.press('Enter');
  await waitFor('the lobby to finish', async () => (await page.consoleText()).includes('Press any key')
                                                   && server.out.includes('Press any key'));
  await page.keyboard.press('KeyG');
  server.type('g');
  const start = (await page.state()).frames;
  await waitFor('play on both machines', async () => (await page.state()).frames > start + 60);
  return { server, page };
}

const SCOREBOARD = /Player\t\tDeaths[^\n]*\n[^\n]*\nNative[^\n]*\nWebby/;

test('a browser pilot and a native pilot play one game to one scoreboard', BOUNDED, async () => {
  // The server's pilot presses Esc at its frame 150 (five seconds in),
  // which ends the game for everyone.
  const scratch = mkdtempSync(join(tmpdir(), 'starwake-web-keys-'));
  const keys = join(scratch, 'esc.keys');
  writeFileSync(keys, '150 0x01\n151 0x81\n');
  const { server, page } = await twoMachineGame([`--keys=${keys}`]);
  rmSync(scratch, { recursive: true, force: true });
  await waitFor('the end on the page', async () => (await page.state()).exitStatus === 0);
  assert.equal(await waitFor('the end on the server', () => server.status), 0, server.out);
  assert.match(await page.consoleText(), SCOREBOARD, server.out);
  assert.match(server.out, SCOREBOARD);
  await expectConsoleInPicture(page);
  assert.deepEqual(page.starwakeErrors, []);
  await page.close();
});

// The picture shows the console as the text screen shows it: light grey on
// black, 25 rows of 9 pixels from pixel row 7, each row inked exactly when
// its line of the last 25 printed (and typed) holds a character, so that no
// line is wrapped: the scoreboard's columns stand on one row each. Nothing of the
// page stands beside the picture, which is what full screen shows.
async function expectConsoleInPicture(page) {
  const shown = (await shownPicture(page)).rgb;
  const colours = new Set();
  for (let i = 0; i < 320 * 240; ++i) colours.add(shown.readUIntBE(i * 3, 3));
  assert.deepEqual([...colours].sort((a, b) => a - b), [0x000000, 0xaaaaaa]);
  // The typed name is echoed on the screen, not printed.
  const lines = (await page.consoleText()).replace('Enter your name: ', 'Enter your name: Webby\n')
    .split('\n').slice(-25);
  for (let row = 0; row < lines.length; ++row) {
    let ink = 0;
    for (let y = 7 + 9 * row; y < 7 + 9 * row + 6; ++y) {
      for (let x = 0; x < 320; ++x) ink += shown[(y * 320 + x) * 3] > 0 ? 1 : 0;
    }
    assert.equal(ink > 0, lines[row].trim() !== '', `row ${row}: ${JSON.stringify(lines[row])}`);
  }
  const beside = await page.evaluate(() => {
    const screen = document.getElementById('screen');
    return { holds: screen.contains(document.getElementById('picture')),
             panes: document.querySelectorAll('aside, #side, #console').length };
  });
  assert.deepEqual(beside, { holds: true, panes: 0 });
}

test("a page from a game's server offers to fly alone, and a pilot who does plays his own game", BOUNDED, async () => {
  const base = await freePortBase();
  const web = base + 10;
  const server = native(['--headless', '--no-sound', `--port-base=${base}`, `--web=${web}`, '-#2']);
  server.type('Native\n');
  await waitFor('the server to wait for players', () => server.out.includes('Waiting for players'));
  const page = await openPage(browser, `http://127.0.0.1:${web}/`);
  await page.waitForSelector('#front:not([hidden])', { timeout: 20000 });
  const offered = await page.evaluate(() => [...document.querySelectorAll('#front button')]
    .map((b) => b.textContent));
  assert.deepEqual(offered, ['Join the game at 127.0.0.1', 'Fly alone']);
  await page.choose('alone');
  // Two seconds of play, so that the end has statistics to print.
  await waitFor('play alone', async () => (await page.state())?.frames >= 60);
  assert.equal(await page.consoleText(), '', 'no name asked for, no lobby');
  assert.doesNotMatch(server.out, /player connected/);
  await page.keyboard.press('Escape');
  await waitFor('the end of the game', async () => (await page.state())?.exitStatus === 0);
  assert.match(await page.consoleText(), /Local Information:/);
  assert.deepEqual(page.starwakeErrors, []);
  await page.close();
});

test('a page closed mid-game ends the others as a lost pilot does', BOUNDED, async () => {
  const { server, page } = await twoMachineGame();
  await page.close();
  assert.equal(await waitFor('the end on the server', () => server.status, 30000), 0, server.out);
  assert.match(server.out, /Local Information:\n\d+ frames in/);
});

test('a page whose server has no game waiting says so and keeps trying', BOUNDED, async () => {
  // A single-player game serves the page but opens no lobby.
  const base = await freePortBase();
  const web = base + 10;
  native(['--headless', '--no-sound', `--port-base=${base}`, `--web=${web}`]);
  const page = await openPage(browser, `http://127.0.0.1:${web}/`);
  await page.choose('join');
  await waitFor('the name prompt', async () => (await page.consoleText()).includes('Enter your name'));
  await page.keyboard.type('Webby');
  await page.keyboard.press('Enter');
  await waitFor('the page to say there is no game', async () =>
    (await page.consoleText()).includes('No game server answers at'));
  assert.match(await page.consoleText(), /No game server answers at \S+ \(TCP port 300\) yet/);
  assert.deepEqual(page.starwakeErrors, []);
  assert.equal((await page.state()).exitStatus ?? null, null, 'the page keeps trying');
  await page.close();
});

// One raw exchange with the web server: what it answers to these bytes.
function rawAnswer(port, bytes) {
  return new Promise((done, fail) => {
    const socket = connect(port, '127.0.0.1', () => socket.end(bytes));
    let answer = '';
    socket.on('data', (d) => { answer += d; });
    socket.on('close', () => done(answer));
    socket.on('error', fail);
    socket.setTimeout(10000, () => { socket.destroy(); fail(new Error('no answer')); });
  });
}

test('the web server answers files, and every bad request with an HTTP error', BOUNDED, async () => {
  const base = await freePortBase();
  const web = base + 10;
  const server = native(['--headless', '--no-sound', `--port-base=${base}`, `--web=${web}`, '-#2']);
  server.type('Native\n');
  await waitFor('the server to wait for players', () => server.out.includes('Waiting for players'));
  const upgrade = 'Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n' +
                  'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n';
  const cases = [
    ['GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n', /^HTTP\/1\.1 200 [^]*text\/html/],
    ['GET /starwake.wasm HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n', /^HTTP\/1\.1 200 [^]*application\/wasm/],
    ['GET /game-server HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n', /^HTTP\/1\.1 200 [^]*\r\n\r\nstarwake\n$/],
    ['GET /../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n', /^HTTP\/1\.1 404 /],
    ['POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n', /^HTTP\/1\.1 405 /],
    ['GET /kit/300 HTTP/1.1\r\nHost: x\r\n\r\n', /^HTTP\/1\.1 426 /],
    [`GET /kit/22 HTTP/1.1\r\nHost: x\r\n${upgrade}\r\n`, /^HTTP\/1\.1 404 /],
    [`GET /kit/305 HTTP/1.1\r\nHost: x\r\n${upgrade}\r\n`, /^HTTP\/1\.1 502 /],
    ['\x00\x01\x02 nonsense\r\n\r\n', /^HTTP\/1\.1 400 /],
    [`GET / HTTP/1.1\r\nHost: x\r\nX-Long: ${'a'.repeat(20000)}\r\n\r\n`, /^HTTP\/1\.1 (413|400) /],
  ];
  for (const [bytes, expected] of cases) {
    assert.match(await rawAnswer(web, bytes), expected, JSON.stringify(bytes.slice(0, 60)));
  }
  assert.equal(server.status, undefined, 'the game goes on');
  // The lobby's port, which the server listens on, is joined.
  assert.match(await rawAnswer(web, `GET /kit/300 HTTP/1.1\r\nHost: x\r\n${upgrade}\r\n`),
               /^HTTP\/1\.1 101 /);
});
