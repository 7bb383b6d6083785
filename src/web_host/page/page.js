// The page around the game: the picture, the console pane, the sound, and
// the command line the game starts with. Opened from a Starwake server
// (starwake --web=PORT) the page joins that server's game; opened anywhere
// else it plays a game of its own. ?args=... gives the game's options
// (space-separated, as on the command line), ?fps=N the frame cap.
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const screen = document.getElementById('screen');
  const canvas = document.getElementById('picture');
  const context = canvas.getContext('2d', { alpha: false });
  const pane = document.getElementById('console');
  const soundLabel = document.getElementById('sound');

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

  const decoder = new TextDecoder('utf-8');
  let pending = [];
  let flushQueued = false;
  const PANE_LIMIT = 200000;  // characters kept in the pane

  function flushConsole() {
    flushQueued = false;
    let text = pane.textContent;
    for (const byte of pending) {
      if (byte === 8) {  // backspace: the last character typed is taken back
        text += decoder.decode();
        if (text.length > 0 && !text.endsWith('\n')) text = text.slice(0, -1);
      } else if (byte !== 13) {
        text += decoder.decode(new Uint8Array([byte]), { stream: true });
      }
    }
    pending = [];
    if (text.length > PANE_LIMIT) text = text.slice(text.length - PANE_LIMIT);
    pane.textContent = text;
    pane.scrollTop = pane.scrollHeight;
  }

  function consoleByte(byte) {
    if (byte === null || byte === undefined) return;
    pending.push(byte);
    if (!flushQueued) {
      flushQueued = true;
      queueMicrotask(flushConsole);
    }
  }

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

  // The game's command line: the options asked for, and the server's name
  // when the page came from a Starwake server.
  async function commandLine() {
    const args = (params.get('args') || '').split(/\s+/).filter((word) => word !== '');
    if (params.has('fps')) args.push('--fps=' + params.get('fps'));
    if (location.protocol === 'http:' || location.protocol === 'https:') {
      try {
        const answer = await fetch('game-server', { cache: 'no-store' });
        if (answer.ok && (await answer.text()).trim() === 'starwake') {
          args.push(location.hostname || 'server');
        }
      } catch (error) {
        // No server behind the page: a game of its own.
      }
    }
    return args;
  }

  const page = {
    framesDrawn: 0,
    soundPeak: 0,  // the loudest sample the synthesizer has played
    firstFrameAt: null,
    exitStatus: null,
    exitAt: null,
  };

  function drawPicture(rgba, width, height) {
    // Hidden, the picture pauses; the game goes on.
    if (!document.hidden) {
      context.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
    }
    page.framesDrawn += 1;
    if (page.firstFrameAt === null) page.firstFrameAt = performance.now();
  }

  function consoleText(text) {
    for (const byte of new TextEncoder().encode(text)) consoleByte(byte);
  }

  // Opened as a file the browser will not load the game's WebAssembly: the
  // page says how to have it served instead of staying black.
  if (location.protocol === 'file:') {
    consoleText('This page must be opened through a web server, not as a file.\n\n' +
                'Let the game serve it:\n  starwake --web=8080\nthen open http://localhost:8080/\n\n' +
                'Or serve its folder with any web server, for example:\n' +
                '  python3 -m http.server 8080 --directory build-web\n' +
                'then open http://localhost:8080/\n');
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
      drawPicture(message.rgba, message.width, message.height);
      game.postMessage({ type: 'drawn' });
    } else if (message.type === 'out') {
      for (const byte of message.bytes) consoleByte(byte);
    } else if (message.type === 'midi') {
      if (synth) synth.port.postMessage(message.message);
    } else if (message.type === 'exit') {
      page.exitStatus = message.status;
      page.exitAt = performance.now();
      flushConsole();
      consoleText('\n[the game is over; reload the page to play again]\n');
    } else if (message.type === 'abort') {
      page.exitStatus = -1;
      consoleText('\n[the game stopped: ' + message.what + ']\n');
    }
  }

  const game = startWorker();
  game.onmessage = fromGame;
  window.starwakePage = page;

  // The keys go to the game; the page keeps from the browser every key but
  // its own reload, full screen and developer keys, and Ctrl or meta
  // combinations.
  const BROWSER_KEYS = new Set(['F5', 'F11', 'F12']);
  function key(event, down) {
    const modifier = event.ctrlKey || event.metaKey;
    game.postMessage({ type: 'key', code: event.code, key: event.key, down, modifier });
    if (!modifier && !BROWSER_KEYS.has(event.code)) event.preventDefault();
  }
  window.addEventListener('keydown', (event) => key(event, true));
  window.addEventListener('keyup', (event) => key(event, false));
  window.addEventListener('blur', () => game.postMessage({ type: 'blur' }));

  commandLine().then((args) => {
    game.postMessage({ type: 'start', args, kitAddress: kitAddress() });
  });
})();
