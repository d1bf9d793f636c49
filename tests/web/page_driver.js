// Drives a page in headless Chromium over the DevTools protocol, one JSON command a line on
// standard input, one JSON answer a line on standard output. Keys go in as real key events
// (Input.dispatchKeyEvent), downloads land in a directory of the caller's.
//
//   {"op": "open", "url": "file:///...", "width": 800, "height": 600, "downloads": "/tmp/d"}
//   {"op": "keys", "keys": ["PageDown", "Ctrl+Home", "q"]}    {"op": "type", "text": "word"}
//   {"op": "eval", "expr": "document.title"}                  {"op": "screen"}
//   {"op": "resize", "width": 800, "height": 900}             {"op": "downloads", "count": 1}
//   {"op": "wheel", "deltaY": 120}    {"op": "screenshot", "path": "/tmp/s.png"}    {"op": "quit"}
//   {"op": "ax"}: the accessibility tree's nodes     {"op": "copy"}: select all, copy, the clipboard
//   {"op": "click", "x": 10, "y": 20}   {"op": "targets"}: pages opened   {"op": "pdf", "path": "/tmp/p.pdf"}
//   {"op": "watch"}: from the next open on, every request the page makes (Network domain) and
//   every Content-Security-Policy violation it reports, read back with {"op": "watched"}
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const readline = require('readline');
const WebSocket = require('ws');

const chromiumFlags = [
  '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage', '--remote-debugging-port=0',
];

// Named keys: KeyboardEvent.key, .code and the Windows virtual key code that Chromium wants.
const namedKeys = {
  ArrowUp: ['ArrowUp', 38], ArrowDown: ['ArrowDown', 40], ArrowLeft: ['ArrowLeft', 37],
  ArrowRight: ['ArrowRight', 39], Home: ['Home', 36], End: ['End', 35], PageUp: ['PageUp', 33],
  PageDown: ['PageDown', 34], Insert: ['Insert', 45], Delete: ['Delete', 46], Enter: ['Enter', 13],
  Escape: ['Escape', 27], Backspace: ['Backspace', 8], Tab: ['Tab', 9], Pause: ['Pause', 19],
  Shift: ['ShiftLeft', 16], Control: ['ControlLeft', 17], Alt: ['AltLeft', 18],
};
for (let i = 1; i <= 12; ++i) namedKeys['F' + i] = ['F' + i, 111 + i];
const punctuation = {
  ' ': ['Space', 32], '-': ['Minus', 189], '=': ['Equal', 187], '[': ['BracketLeft', 219],
  ']': ['BracketRight', 221], ';': ['Semicolon', 186], "'": ['Quote', 222], '`': ['Backquote', 192],
  '\\': ['Backslash', 220], ',': ['Comma', 188], '.': ['Period', 190], '/': ['Slash', 191],
};
const shiftedPunctuation = {
  '!': '1', '@': '2', '#': '3', '$': '4', '%': '5', '^': '6', '&': '7', '*': '8', '(': '9', ')': '0',
  '_': '-', '+': '=', '{': '[', '}': ']', ':': ';', '"': "'", '~': '`', '|': '\\', '<': ',', '>': '.', '?': '/',
};
const cdpModifiers = { Alt: 1, Ctrl: 2, Meta: 4, Shift: 8 };

// "Ctrl+Home", "Shift+Tab", "q", "Q", "Alt+x": the key events of one press.
function keyEvents(spec) {
  const parts = spec.length > 1 ? spec.split('+') : [spec];
  let name = parts.pop();
  if (name === '' && spec.endsWith('+')) name = '+';
  let modifiers = 0;
  for (const m of parts) modifiers |= cdpModifiers[m];
  let key, code, keyCode, text = '';
  if (namedKeys[name]) {
    [code, keyCode] = namedKeys[name];
    key = name;
    if (name === 'Enter') text = '\r';
  } else {
    let base = name;
    if (shiftedPunctuation[name]) { base = shiftedPunctuation[name]; modifiers |= cdpModifiers.Shift; }
    if (/^[A-Z]$/.test(name)) modifiers |= cdpModifiers.Shift;
    if (/^[a-zA-Z]$/.test(base)) { code = 'Key' + base.toUpperCase(); keyCode = base.toUpperCase().charCodeAt(0); }
    else if (/^[0-9]$/.test(base)) { code = 'Digit' + base; keyCode = 48 + Number(base); }
    else if (punctuation[base]) [code, keyCode] = punctuation[base];
    else { code = ''; keyCode = 0; }
    key = name;
    if (/^[a-z]$/.test(name) && (modifiers & cdpModifiers.Shift)) key = name.toUpperCase();
    if (!(modifiers & (cdpModifiers.Ctrl | cdpModifiers.Alt))) text = key;
  }
  const down = { type: text ? 'keyDown' : 'rawKeyDown', key, code, windowsVirtualKeyCode: keyCode,
                 nativeVirtualKeyCode: keyCode, modifiers };
  if (text) { down.text = text; down.unmodifiedText = text; }
  return [down, { type: 'keyUp', key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode, modifiers }];
}

function findChromium() {
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    for (const dir of (process.env.PATH || '').split(':')) {
      const candidate = path.join(dir, name);
      try { fs.accessSync(candidate, fs.constants.X_OK); return candidate; } catch { /* next */ }
    }
  }
  return null;
}

class Browser {
  async start() {
    const chromium = findChromium();
    if (!chromium) throw new Error('no chromium on PATH');
    this.profile = fs.mkdtempSync(path.join(os.tmpdir(), 'docview-chromium-'));
    const flags = [...chromiumFlags, '--user-data-dir=' + this.profile, 'about:blank'];
    if (process.getuid && process.getuid() === 0) flags.unshift('--no-sandbox');
    this.process = spawn(chromium, flags, { stdio: ['ignore', 'ignore', 'pipe'] });
    const url = await new Promise((resolve, reject) => {
      let seen = '';
      this.process.stderr.on('data', (chunk) => {
        seen += chunk;
        const m = /DevTools listening on (ws:\/\/\S+)/.exec(seen);
        if (m) resolve(m[1]);
      });
      this.process.on('exit', (code) => reject(new Error('chromium ended (' + code + '): ' + seen)));
    });
    this.socket = new WebSocket(url, { perMessageDeflate: false, maxPayload: 256 * 1024 * 1024 });
    await new Promise((resolve, reject) => { this.socket.on('open', resolve); this.socket.on('error', reject); });
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.socket.on('message', (data) => {
      const message = JSON.parse(data);
      if (message.id && this.pending.has(message.id)) {
        const { resolve, reject } = this.pending.get(message.id);
        this.pending.delete(message.id);
        if (message.error) reject(new Error(JSON.stringify(message.error))); else resolve(message.result);
      } else if (message.method) {
        for (const listener of this.listeners) listener(message);
      }
    });
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    this.socket.send(JSON.stringify(message));
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject }));
  }

  async stop() {
    try { await this.send('Browser.close'); } catch { /* gone already */ }
    await new Promise((resolve) => { if (this.process.exitCode !== null) resolve(); else this.process.on('exit', resolve); });
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

const browser = new Browser();
let session = null;
let pageTarget = null;
const downloads = [];  // completed: { name, path }
const opened = new Map();  // the pages that the page opened: target id to address
const requests = [];  // { url, type } of every request since "watch"
let watching = false;
let downloadDir = os.tmpdir();
const guids = new Map();

function page(method, params) { return browser.send(method, params, session); }

async function evaluate(expr) {
  const r = await page('Runtime.evaluate', { expression: expr, returnByValue: true, awaitPromise: true });
  if (r.exceptionDetails) throw new Error('page: ' + JSON.stringify(r.exceptionDetails));
  return r.result.value;
}

async function waitFor(expr, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await evaluate(expr);
    if (value) return value;
    if (Date.now() > deadline) throw new Error('timed out waiting for ' + expr);
    await new Promise((r) => setTimeout(r, 10));
  }
}

// The window's size; a phone's pixel ratio, mobile layout and touch with "scale", "mobile", "touch".
async function setSize(width, height, c = {}) {
  await page('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: c.scale || 1, mobile: !!c.mobile });
  await page('Emulation.setTouchEmulationEnabled', { enabled: !!c.touch, maxTouchPoints: c.touch ? 5 : 1 });
}

const ops = {
  // As open, without waiting for a first screen (a page that never draws one).
  async open_only(c) {
    return await ops.open({ ...c, noScreen: true });
  },
  async open(c) {
    if (!session) {
      await browser.start();
      const { targetId } = await browser.send('Target.createTarget', { url: 'about:blank' });
      pageTarget = targetId;
      ({ sessionId: session } = await browser.send('Target.attachToTarget', { targetId, flatten: true }));
      await page('Page.enable');
      await page('Runtime.enable');
      await browser.send('Target.setDiscoverTargets', { discover: true });
      await browser.send('Browser.grantPermissions', { permissions: ['clipboardReadWrite', 'clipboardSanitizedWrite'] });
      browser.listeners.push((m) => {
        if (m.method === 'Browser.downloadWillBegin') guids.set(m.params.guid, m.params.suggestedFilename);
        if (m.method === 'Browser.downloadProgress' && m.params.state === 'completed') {
          const name = guids.get(m.params.guid);
          downloads.push({ name, path: path.join(downloadDir, m.params.guid) });
        }
        if ((m.method === 'Target.targetCreated' || m.method === 'Target.targetInfoChanged') &&
            m.params.targetInfo.type === 'page' && m.params.targetInfo.targetId !== pageTarget)
          opened.set(m.params.targetInfo.targetId, m.params.targetInfo.url);
        if (m.method === 'Network.requestWillBeSent' && watching)
          requests.push({ url: m.params.request.url, type: m.params.type || '' });
        if (m.method === 'Runtime.consoleAPICalled' && process.env.DOCVIEW_PAGE_CONSOLE)
          process.stderr.write('console: ' + m.params.args.map((a) => a.value).join(' ') + '\n');
      });
    }
    if (c.downloads) {
      downloadDir = c.downloads;
      await browser.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: c.downloads, eventsEnabled: true });
    }
    await setSize(c.width || 1024, c.height || 768, c);
    const started = Date.now();
    await page('Page.navigate', { url: c.url });
    if (c.noScreen) return {};
    await waitFor('window.docview && window.docview.page.presents > 0', c.timeout || 30000);
    const timing = await evaluate('({ first: window.docview.page.firstScreenMs, start: performance.timing.navigationStart, now: performance.now() })');
    return { loadToFirstScreenMs: timing.first, wallMs: Date.now() - started };
  },
  async keys(c) {
    for (const spec of c.keys) for (const event of keyEvents(spec)) await page('Input.dispatchKeyEvent', event);
    return {};
  },
  async type(c) {
    for (const ch of c.text) for (const event of keyEvents(ch)) await page('Input.dispatchKeyEvent', event);
    return {};
  },
  async watch() {
    await ops.open_only({ url: 'about:blank' });
    watching = true;
    await page('Network.enable');
    // Before any of the page's own scripts: violations are events on the document.
    await page('Page.addScriptToEvaluateOnNewDocument', {
      source: "window.docviewViolations = []; document.addEventListener('securitypolicyviolation', (e) =>" +
        " window.docviewViolations.push(e.violatedDirective + ' ' + e.blockedURI));",
    });
    return {};
  },
  async watched() {
    const violations = await evaluate('window.docviewViolations || null');
    return { requests, violations };
  },
  // The page loaded again (reload, or a step back in its history), until its first screen.
  async reload(c) {
    await page('Page.reload', {});
    await waitFor('window.docview && window.docview.page.presents > 0', c.timeout || 30000);
    return {};
  },
  async back(c) {
    const { currentIndex, entries } = await page('Page.getNavigationHistory');
    await page('Page.navigateToHistoryEntry', { entryId: entries[currentIndex - 1].id });
    await waitFor('window.docview && window.docview.page.presents > 0', c.timeout || 30000);
    return {};
  },
  async eval(c) { return { value: await evaluate(c.expr) }; },
  async wait(c) { return { value: await waitFor(c.expr, c.timeout || 10000) }; },
  // Until the program waits for a key with every key, wheel step and resize taken.
  async settle(c) {
    await waitFor('docview.page.ended || (docview.page.inIdle && docview.page.idleInputs === docview.page.inputsGiven)',
                  c.timeout || 10000);
    return {};
  },
  async screen() { return await evaluate('window.docview.screen()'); },
  // Wheel and resize events reach the page after the command returns: each waits until the
  // page has given the event to the program.
  async resize(c) {
    const before = await evaluate('[innerWidth, innerHeight, docview.page.inputsGiven]');
    await setSize(c.width, c.height);
    if (before[0] !== c.width || before[1] !== c.height) await waitFor('docview.page.inputsGiven > ' + before[2], 10000);
    return {};
  },
  // Device metrics as a zoom or a phone would set them: CSS size, device pixel ratio, touch.
  async metrics(c) {
    await setSize(c.width, c.height, c);
    await waitFor('innerWidth === ' + c.width + ' && Math.abs(devicePixelRatio - ' + (c.scale || 1) + ') < 1e-3', 10000);
    // Until the page has laid its screen out for them.
    await waitFor("!window.docview || !docview.page.ready || docview.page.fittedTo === innerWidth + 'x' + innerHeight + '@' +" +
                  ' devicePixelRatio', 10000);
    return {};
  },
  // One finger from `from` to `to` ([x, y], CSS pixels) in `steps` moves over `ms`; a tap when
  // they are the same and steps is 0.
  async touch(c) {
    const [x0, y0] = c.from, [x1, y1] = c.to || c.from, steps = c.steps || 0, ms = c.ms || 0;
    await page('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: x0, y: y0 }] });
    for (let i = 1; i <= steps; ++i) {
      await new Promise((r) => setTimeout(r, ms / steps));
      await page('Input.dispatchTouchEvent', { type: 'touchMove',
        touchPoints: [{ x: x0 + ((x1 - x0) * i) / steps, y: y0 + ((y1 - y0) * i) / steps }] });
    }
    await page('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    return {};
  },
  // Text as a touch screen's keyboard puts it into the focused field.
  async insert(c) {
    await page('Input.insertText', { text: c.text });
    return {};
  },
  async wheel(c) {
    const before = await evaluate('docview.page.inputsGiven');
    await page('Input.dispatchMouseEvent', { type: 'mouseWheel', x: c.x || 100, y: c.y || 100, deltaX: 0, deltaY: c.deltaY,
                                             modifiers: c.modifiers || 0 });
    if (!c.modifiers) await waitFor('docview.page.inputsGiven > ' + before, 10000);
    return {};
  },
  async downloads(c) {
    const deadline = Date.now() + (c.timeout || 10000);
    while (downloads.length < (c.count || 0) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
    return { downloads };
  },
  // clip: { x, y, width, height } in CSS pixels, for a part of the page.
  async screenshot(c) {
    const { data } = await page('Page.captureScreenshot', { format: 'png', ...(c.clip ? { clip: { ...c.clip, scale: 1 } } : {}) });
    fs.writeFileSync(c.path, Buffer.from(data, 'base64'));
    return {};
  },
  // Each node of the accessibility tree: its id, role, name, properties, children's ids and
  // whether it is ignored (left out of what a screen reader gets; its children may not be).
  async ax() {
    const { nodes } = await page('Accessibility.getFullAXTree');
    const value = (v) => (v && v.value !== undefined ? String(v.value) : '');
    return {
      nodes: nodes.map((n) => ({
        id: n.nodeId, role: value(n.role), name: value(n.name), ignored: !!n.ignored, children: n.childIds || [],
        properties: Object.fromEntries((n.properties || []).map((p) => [p.name, value(p.value)])),
      })),
    };
  },
  // The browser's own select-all and copy, as its menu gives them; what the clipboard then holds.
  async copy() {
    await page('Input.dispatchKeyEvent', { type: 'rawKeyDown', commands: ['selectAll'] });
    await page('Input.dispatchKeyEvent', { type: 'keyUp' });
    await evaluate("document.execCommand('copy')");
    return { text: await evaluate('navigator.clipboard.readText()') };
  },
  async click(c) {
    for (const type of ['mousePressed', 'mouseReleased'])
      await page('Input.dispatchMouseEvent', { type, x: c.x, y: c.y, button: 'left', clickCount: 1 });
    return {};
  },
  // The addresses of the pages opened, once `count` of them have one (or the timeout ends).
  async targets(c) {
    const deadline = Date.now() + (c.timeout || 10000);
    const urls = () => [...opened.values()].filter((u) => u && u !== 'about:blank');
    while (urls().length < (c.count || 0) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
    return { targets: urls() };
  },
  async pdf(c) {
    const { data } = await page('Page.printToPDF', {});
    fs.writeFileSync(c.path, Buffer.from(data, 'base64'));
    return {};
  },
  async quit() { await browser.stop(); return {}; },
};

// However the driver ends, its browser and profile go with it.
process.on('exit', () => {
  if (browser.process && browser.process.exitCode === null) browser.process.kill('SIGKILL');
  if (browser.profile) fs.rmSync(browser.profile, { recursive: true, force: true });
});
for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) process.on(signal, () => process.exit(1));

const lines = readline.createInterface({ input: process.stdin });
let queue = Promise.resolve();
lines.on('line', (line) => {
  queue = queue.then(async () => {
    let answer;
    try {
      const command = JSON.parse(line);
      answer = { ok: true, ...(await ops[command.op](command)) };
      if (command.op === 'quit') { process.stdout.write(JSON.stringify(answer) + '\n'); process.exit(0); }
    } catch (e) {
      answer = { ok: false, error: String(e && e.stack || e) };
    }
    process.stdout.write(JSON.stringify(answer) + '\n');
  });
});
lines.on('close', () => { queue.then(() => browser.process && browser.stop()).then(() => process.exit(0)); });
