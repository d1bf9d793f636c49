// The page's boot script, the one script in its markup: what the page carries, unpacked. The
// page's other scripts (the presenter, the Emscripten loader), the WebAssembly module and the PC
// font lie in their script elements compressed (zlib) and written as page text
// (cmake/make_page.py says how; docpack writes the module the same way). The scripts run as
// inline scripts, which the page's Content-Security-Policy knows by their hashes. Whatever cannot
// be read is named on the page, with what the reader can do about it; nothing is ever fetched in
// its place.
'use strict';
window.docviewLoading = (function () {
  // The digits of page text: 0x01 to 0x7F without CR and "<", in order; 255 for the rest.
  const digitValue = new Uint8Array(128).fill(255);
  for (let c = 1, d = 0; c < 128; ++c) if (c !== 0x0D && c !== 0x3C) digitValue[c] = d++;

  // The bytes of page text, or null when it is not page text.
  function pageTextBytes(text) {
    const rest = text.length % 7;
    if (rest === 1) return null;
    const out = new Uint8Array(Math.floor(text.length / 7) * 6 + (rest ? rest - 1 : 0));
    let o = 0;
    for (let at = 0; at < text.length; at += 7) {
      const digits = Math.min(7, text.length - at), bytes = digits - 1;
      let value = 0;  // below 125 ** 7 < 2 ** 53: exact
      for (let k = 0; k < digits; ++k) {
        const c = text.charCodeAt(at + k), d = c < 128 ? digitValue[c] : 255;
        if (d === 255) return null;
        value = value * 125 + d;
      }
      if (value >= 2 ** (8 * bytes)) return null;
      for (let k = bytes - 1; k >= 0; --k) {
        out[o + k] = value % 256;
        value = Math.floor(value / 256);
      }
      o += bytes;
    }
    return out;
  }

  // A failure names the part of the page that is damaged.
  function failure(what, cause) { return { what, cause: String(cause && cause.message || cause) }; }

  // The element's bytes, still compressed, as a stream of the unpacked bytes.
  function unpacked(id, what) {
    const element = document.getElementById(id);
    if (!element) throw failure(what, 'the page holds no ' + what);
    const bytes = pageTextBytes(element.textContent);
    if (!bytes || bytes.length === 0) throw failure(what, 'the ' + what + ' is not page text');
    return new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
  }

  // The module compiled while it is unpacked, and the font's bytes: begun as the page boots,
  // beside the unpacking of the scripts, so that the first screen waits for neither in turn.
  function compiledModule() {
    try {
      const wasm = new Response(unpacked('docview-wasm', 'viewer module'),
                                { headers: { 'Content-Type': 'application/wasm' } });
      return WebAssembly.compileStreaming(wasm).catch((e) => { throw failure('viewer module', e); });
    } catch (e) {
      return Promise.reject(e && e.what ? e : failure('viewer module', e));
    }
  }

  function fontBytes() {
    try {
      return new Response(unpacked('docview-font', 'font')).arrayBuffer()
        .then((bytes) => new Uint8Array(bytes), (e) => { throw failure('font', e); });
    } catch (e) {
      return Promise.reject(e && e.what ? e : failure('font', e));
    }
  }

  const carried = { module: compiledModule(), font: fontBytes() };
  carried.module.catch(() => {});  // reported when the loader asks for them
  carried.font.catch(() => {});

  // The module instantiated with the loader's imports, and the font: { instance, module, font }.
  async function loadCarried(imports) {
    const [module, font] = await Promise.all([carried.module, carried.font]);
    let instance;
    try {
      instance = await WebAssembly.instantiate(module, imports);
    } catch (e) {
      throw failure('viewer module', e);
    }
    return { instance, module, font };
  }

  // The page says what is damaged, in place of the screen, and stays still.
  function damaged(what, cause) {
    const message = document.getElementById('message');
    message.textContent = '';
    const head = document.createElement('p');
    head.textContent = 'This page is damaged: its ' + what + ' cannot be read.';
    const advice = document.createElement('p');
    advice.textContent = 'The page must be made again (docpack --html) from the document.';
    message.append(head, advice);
    message.hidden = false;
    const screen = document.getElementById('display') || document.getElementById('screen');
    if (screen) screen.hidden = true;
    console.error('docview: the ' + what + ' cannot be read: ' + cause);
    window.docviewLoading.damage = { what, cause };
  }

  // The page's scripts, in order; they part at NUL.
  async function runScripts() {
    let text;
    try {
      text = await new Response(unpacked('docview-scripts', 'scripts')).text();
    } catch (e) {
      throw e && e.what ? e : failure('scripts', e);
    }
    for (const source of text.split('\0')) {
      const script = document.createElement('script');
      script.textContent = source;
      document.body.append(script);
    }
  }

  runScripts().catch((f) => damaged(f.what, f.cause));
  return { pageTextBytes, loadCarried, damaged, damage: null };
})();
