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

  // What the game prints, byte by byte: the game takes it back for its
  // console in the picture, and the page keeps it as text (for the tests and
  // for whoever looks at the page's state).
  const decoder = new TextDecoder('utf-8');
  let printed = [];
  let consoleText = '';
  const TEXT_LIMIT = 200000;  // characters kept

  function consoleByte(byte) {
    if (byte === null || byte === undefined) return;
    printed.push(byte);
    consoleText += decoder.decode(new Uint8Array([byte]), { stream: true });
    if (consoleText.length > TEXT_LIMIT) consoleText = consoleText.slice(-TEXT_LIMIT);
  }

  function takeConsoleBytes(capacity) {
    const taken = printed.slice(0, capacity);
    printed = printed.slice(taken.length);
    return new Uint8Array(taken);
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
    // A frame of play, or the console (play false).
    drawPicture(rgba, width, height, play) {
      context.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
      if (!play) return;
      page.framesDrawn += 1;
      if (page.firstFrameAt === null) page.firstFrameAt = performance.now();
    },
    takeConsoleBytes,
    consoleText: () => consoleText,
    midiMessage(status, data1, data2) {
      if (synth) synth.port.postMessage([status, data1, data2]);
    },
    kitAddress,
    framesDrawn: 0,
    soundPeak: 0,  // the loudest sample the synthesizer has played
    firstFrameAt: null,
    exitStatus: null,
    exitAt: null,
  };

  commandLine().then((args) => {
    window.Module = {
      arguments: args,
      page,
      stdout: consoleByte,
      stderr: consoleByte,
      onExit(status) {
        page.exitStatus = status;
        page.exitAt = performance.now();
        statusLabel.textContent = 'The game is over; reload the page to play again.';
      },
      onAbort(what) {
        page.exitStatus = -1;
        statusLabel.textContent = 'The game stopped: ' + what;
      },
    };
    window.starwakePage = page;
    const script = document.createElement('script');
    script.src = 'starwake.js';
    document.body.appendChild(script);
  });
})();
