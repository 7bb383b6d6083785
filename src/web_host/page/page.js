// SPDX-License-Identifier: GPL-2.0-or-later
// The page around the game: the picture (which shows the console before and
// after play), the sound, and the command line the game starts with. Opened
// from a Starwake server (starwake --web=PORT) the page offers to join that
// server's game or to fly alone; opened anywhere else it plays a game of its
// own. ?args=... gives the game's options (space-separated, as on the
// command line), ?fps=N the frame cap.
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const screen = document.getElementById('screen');
  const canvas = document.getElementById('picture');
  const context = canvas.getContext('2d', { alpha: false });
  const soundLabel = document.getElementById('sound');
  const statusLabel = document.getElementById('status');

  // ------------------------------------------------------------ the picture

  // The largest whole scale that fits the screen area, never below 1.
  function fitPicture() {
    const scale = Math.max(1, Math.floor(Math.min(screen.clientWidth / 320,
                                                  screen.clientHeight / 240)));
    canvas.style.width = 320 * scale + 'px';
    canvas.style.height = 240 * scale + 'px';
  }
  window.addEventListener('resize', fitPicture);
  document.addEventListener('fullscreenchange', fitPicture);
  document.getElementById('fullscreen').addEventListener('click', () => {
    if (screen.requestFullscreen) screen.requestFullscreen().catch(() => {});
  });
  fitPicture();

  // ------------------------------------------------------------ the console

  // What the game prints: the game (in its worker) draws its console in the
  // picture, and the page keeps it as text (for the tests and for whoever
  // looks at the page's state).
  const decoder = new TextDecoder('utf-8');
  let consoleText = '';
  const TEXT_LIMIT = 200000;  // characters kept

  // ------------------------------------------------------------ the sound

  // The synthesizer runs in an audio worklet, started by the player's first
  // key or click as browsers require; notes before that are not heard.
  let audio = null;
  let synth = null;

  async function startSound() {
    if (audio) {
      if (audio.state === 'suspended') audio.resume();
      return;
    }
    try {
      audio = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
      await audio.audioWorklet.addModule('synth_worklet.js');
      const response = await fetch('starwake_synth.wasm');
      if (!response.ok) throw new Error('the synthesizer did not load');
      const bytes = await response.arrayBuffer();
      synth = new AudioWorkletNode(audio, 'starwake-synth', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1],
        processorOptions: { module: bytes } });
      synth.port.onmessage = (event) => {
        page.soundPeak = Math.max(page.soundPeak, event.data);
      };
      synth.connect(audio.destination);
      if (audio.state === 'suspended') await audio.resume();
      soundLabel.textContent = 'Sound on';
    } catch (error) {
      soundLabel.textContent = 'No sound: ' + error.message;
    }
  }
  window.addEventListener('keydown', startSound, true);
  window.addEventListener('pointerdown', startSound, true);

  // ------------------------------------------------------------ the game

  function kitAddress() {
    return (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/kit/';
  }

  // Whether the page came from a Starwake server, which has a game to join.
  async function fromGameServer() {
    if (location.protocol !== 'http:' && location.protocol !== 'https:') return false;
    try {
      const answer = await fetch('game-server', { cache: 'no-store' });
      return answer.ok && (await answer.text()).trim() === 'starwake';
    } catch (error) {
      return false;  // no server behind the page: a game of its own
    }
  }

  // The front: join the server's game or fly alone, chosen with the mouse
  // or the keyboard (Up and Down move between the two, Enter starts; J and A
  // choose at once). Resolves to true for joining.
  function chooseGame(serverName) {
    const front = document.getElementById('front');
    const join = document.getElementById('join');
    const alone = document.getElementById('alone');
    document.getElementById('server-name').textContent = serverName;
    front.hidden = false;
    join.focus();
    return new Promise((chosen) => {
      function choose(joining) {
        window.removeEventListener('keydown', onKey, true);
        front.hidden = true;
        chosen(joining);
      }
      function onKey(event) {
        if (event.code === 'ArrowUp' || event.code === 'ArrowDown') {
          (document.activeElement === join ? alone : join).focus();
        } else if (event.code === 'Enter' || event.code === 'NumpadEnter' || event.code === 'Space') {
          choose(document.activeElement !== alone);
        } else if (event.code === 'KeyJ') {
          choose(true);
        } else if (event.code === 'KeyA') {
          choose(false);
        } else {
          return;
        }
        event.preventDefault();
      }
      window.addEventListener('keydown', onKey, true);
      join.addEventListener('click', () => choose(true));
      alone.addEventListener('click', () => choose(false));
    });
  }

  // The game's command line: the options asked for, and the server's name
  // when the player joins the game of the server the page came from.
  async function commandLine() {
    const args = (params.get('args') || '').split(/\s+/).filter((word) => word !== '');
    if (params.has('fps')) args.push('--fps=' + params.get('fps'));
    if (await fromGameServer()) {
      const server = location.hostname || 'server';
      if (await chooseGame(server)) args.push(server);
    }
    return args;
  }

  const page = {
    framesDrawn: 0,
    soundPeak: 0,  // the loudest sample the synthesizer has played
    firstFrameAt: null,
    exitStatus: null,
    exitAt: null,
    consoleText: () => consoleText,
  };

  // A frame of play, or the console (play false). Hidden, the picture
  // pauses; the game goes on.
  function drawPicture(rgba, width, height, play) {
    if (!document.hidden) {
      context.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
    }
    if (!play) return;
    page.framesDrawn += 1;
    if (page.firstFrameAt === null) page.firstFrameAt = performance.now();
  }

  // What the game printed, kept as text (the game draws its console itself).
  function printedByte(byte) {
    consoleText += decoder.decode(new Uint8Array([byte]), { stream: true });
    if (consoleText.length > TEXT_LIMIT) consoleText = consoleText.slice(-TEXT_LIMIT);
  }

  // Opened as a file the browser will not load the game's WebAssembly: the
  // page says how to have it served instead of staying black.
  if (location.protocol === 'file:') {
    const advice = 'This page must be opened through a web server, not as a file. ' +
                   'Let the game serve it: starwake --web=8080, then open http://localhost:8080/ ' +
                   '(or serve its folder with any web server, for example ' +
                   'python3 -m http.server 8080 --directory build-web).';
    statusLabel.textContent = advice;
    consoleText = advice + '\n';
    page.exitStatus = -1;
    window.starwakePage = page;
    return;
  }

  // The game runs in a worker of the page's own (game_worker.js): a shared
  // worker, which the browser lets run on while the page is in the
  // background or frozen, or a dedicated one where there are none. Its
  // name is this page's alone, so that two pages never share a game.
  function startWorker() {
    const name = 'starwake-' + Date.now().toString(36) + '-' +
                 Math.random().toString(36).slice(2);
    if (typeof SharedWorker === 'function') {
      const shared = new SharedWorker('game_worker.js', { name });
      shared.port.start();
      return shared.port;
    }
    return new Worker('game_worker.js', { name });
  }

  function fromGame(event) {
    const message = event.data;
    if (message.type === 'picture') {
      drawPicture(message.rgba, message.width, message.height, message.play);
      game.postMessage({ type: 'drawn' });
    } else if (message.type === 'out') {
      for (const byte of message.bytes) printedByte(byte);
    } else if (message.type === 'midi') {
      if (synth) synth.port.postMessage(message.message);
    } else if (message.type === 'exit') {
      page.exitStatus = message.status;
      page.exitAt = performance.now();
      statusLabel.textContent = 'The game is over; reload the page to play again.';
    } else if (message.type === 'abort') {
      page.exitStatus = -1;
      statusLabel.textContent = 'The game stopped: ' + message.what;
    }
  }

  const game = startWorker();
  game.onmessage = fromGame;
  window.starwakePage = page;

  // The keys go to the game; the page keeps from the browser every key but
  // its own reload, full screen and developer keys, and Ctrl or meta
  // combinations. While the front is shown the keys are the front's.
  const BROWSER_KEYS = new Set(['F5', 'F11', 'F12']);
  let gameStarted = false;
  function key(event, down) {
    if (!gameStarted) return;
    const modifier = event.ctrlKey || event.metaKey;
    game.postMessage({ type: 'key', code: event.code, key: event.key, down, modifier });
    if (!modifier && !BROWSER_KEYS.has(event.code)) event.preventDefault();
  }
  window.addEventListener('keydown', (event) => key(event, true));
  window.addEventListener('keyup', (event) => key(event, false));
  window.addEventListener('blur', () => game.postMessage({ type: 'blur' }));

  commandLine().then((args) => {
    gameStarted = true;
    game.postMessage({ type: 'start', args, kitAddress: kitAddress() });
  });
})();
