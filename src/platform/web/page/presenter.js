// The page's side of docview: draws the emulated PC's text memory and cursor on the canvas
// (code page 437 glyphs from the PC font carried in the page, the PC's sixteen colours, whole
// device pixels per dot) with the screen's text over it (text_layer.js), follows the window's
// size, turns key and wheel events into calls of the PC's keyboard, and offers the files and
// print jobs that the program writes.
//
// The program waits through wait(): a promise that the next key, resize or its timeout settles
// (Asyncify resumes the program then). window.docview is the page's own view of what it shows,
// for a reader's scripts and for the tests.
/* global DocviewText */
'use strict';
var Module = (function () {
  const columns = 80;
  const glyphWidth = 8;
  const glyphRowsMax = 32;  // rows reserved for each glyph in the font table
  const preferredRows = 25;  // a larger scale is taken only while it leaves this many rows
  const minRows = 20, maxRows = 100;
  const cursorBlinkMs = 267;  // the PC's cursor blinks at about 1.9 Hz; text at half that
  const palette = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
  ];
  // Monochrome displays: black, normal, intense.
  const monoBlack = 0x000000, monoNormal = 0xAAAAAA, monoIntense = 0xFFFFFF;

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });

  const page = {
    rowsShown: 0, cellWidth: 0, cellHeight: 0, glyphs: null, glyphHeight: 16, unicode: null,
    cells: new Uint8Array(0), drawn: new Uint8Array(0), image: null, pixels: null,
    cursor: { x: 0, y: 0, start: 0, end: 0, visible: false },
    blinkEnabled: true, mono: false, blinkPhase: true, cursorPhase: true, ticks: 0,
    waiters: [], pendingKeys: [], ready: false, ended: false, exitCode: null,
    wheelLines: 0, inputsGiven: 0, idleInputs: -1, inIdle: false,
    presents: 0, firstScreenMs: null, lastPresentMs: null, lastInputMs: null,
    downloads: [], printPages: null,
  };

  // 0xRRGGBB as one pixel of ImageData read as little-endian words: R, G, B, A in memory order.
  function rgba(rgb) {
    return (0xFF000000 | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF)) >>> 0;
  }
  const colours = palette.map(rgba);
  const mono = { black: rgba(monoBlack), normal: rgba(monoNormal), intense: rgba(monoIntense) };

  // ---- Size -------------------------------------------------------------------------------

  // The cell in device pixels, and the rows. At the zoom the page opened with: the largest whole
  // number of device pixels per dot that fits 80 columns across and leaves 25 rows, and the rows
  // that then fit down, within what the viewer allows. The browser's zoom (the device pixel ratio
  // against the first one) scales the cell, so that zooming in makes the cells larger; each dot
  // still covers whole device pixels (a dot one pixel wider than its neighbour where the zoom is
  // not a whole number). Drawn at whole device pixels, nothing is resampled.
  //
  // A narrow screen (less than a CSS pixel a dot at the first zoom) or a touch screen gets cells
  // that fill its width, and at most 25 rows (a phone in portrait would hold a hundred rows of
  // letters too small to read), at least 20 (in landscape the cells are then a little flatter).
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    if (!page.firstRatio) page.firstRatio = ratio;
    const zoom = ratio / page.firstRatio;
    // The on-screen keys of a touch screen (touch.js) take the bottom of the window.
    const bar = document.getElementById('keys');
    const barHeight = bar && !bar.hidden ? bar.offsetHeight : 0;
    const width = Math.floor(window.innerWidth * ratio), height = Math.floor((window.innerHeight - barHeight) * ratio);
    const fills = (window.innerWidth * zoom) < columns * glyphWidth || coarsePointer();
    let cellWidth, cellHeight, rows;
    if (fills) {
      cellWidth = Math.max(1, Math.floor((width / columns) * Math.max(1, zoom)));
      cellHeight = Math.max(1, Math.round((cellWidth * page.glyphHeight) / glyphWidth));
      rows = Math.min(preferredRows, Math.floor(height / cellHeight));
      if (rows < minRows) {
        rows = minRows;
        cellHeight = Math.max(1, Math.floor(height / minRows));
      }
    } else {
      let scale = Math.max(1, Math.floor(width / (columns * glyphWidth)));
      while (scale > 1 && Math.floor(height / (page.glyphHeight * scale)) < preferredRows) --scale;
      cellWidth = Math.max(1, Math.round(glyphWidth * scale * zoom));
      cellHeight = Math.max(1, Math.round(page.glyphHeight * scale * zoom));
      rows = Math.min(maxRows, Math.max(minRows, Math.floor(height / cellHeight)));
    }
    return { cellWidth, cellHeight, rows, ratio, zoom };
  }

  function coarsePointer() {
    return !!(window.matchMedia && window.matchMedia('(pointer: coarse)').matches);
  }

  // For each device pixel of a cell, the dot (as a bit of the glyph's row) and the glyph row.
  function cellMaps(cellWidth, cellHeight) {
    page.dotBits = new Uint8Array(cellWidth);
    for (let x = 0; x < cellWidth; ++x) page.dotBits[x] = 0x80 >> Math.floor((x * glyphWidth) / cellWidth);
    page.glyphRowOf = new Uint8Array(cellHeight);
    for (let y = 0; y < cellHeight; ++y) page.glyphRowOf[y] = Math.floor((y * page.glyphHeight) / cellHeight);
  }

  function fitCanvas(rows) {
    const { cellWidth, cellHeight, ratio, zoom } = layout();
    const fittedTo = window.innerWidth + 'x' + window.innerHeight + '@' + ratio;
    if (rows === page.rowsShown && cellWidth === page.cellWidth && cellHeight === page.cellHeight &&
        page.fittedTo === fittedTo) return false;
    page.fittedTo = fittedTo;
    page.rowsShown = rows;
    page.cellWidth = cellWidth;
    page.cellHeight = cellHeight;
    cellMaps(cellWidth, cellHeight);
    canvas.width = columns * cellWidth;
    canvas.height = rows * cellHeight;
    // A window too small for 80 columns and 20 rows at one device pixel a dot gets the screen
    // shrunk to fit (no longer crisp, but whole) rather than cut off; zoomed in, the page
    // scrolls instead.
    const fit = zoom > 1 ? 1 : Math.min(1, (window.innerWidth * ratio) / canvas.width,
                                        (window.innerHeight * ratio) / canvas.height);
    canvas.style.width = (canvas.width * fit) / ratio + 'px';
    canvas.style.height = (canvas.height * fit) / ratio + 'px';
    page.image = context.createImageData(canvas.width, canvas.height);
    page.pixels = new Uint32Array(page.image.data.buffer);
    page.drawn = new Uint8Array(0);
    return true;
  }

  function wake() {
    const waiters = page.waiters;
    page.waiters = [];
    for (const resolve of waiters) resolve();
  }

  // A zoom may change the cells and not the rows: the screen is drawn again at once at its new
  // size (the program draws again when its rows change).
  function onResize() {
    if (!page.ready || page.ended) return;
    if (page.glyphs && page.rowsShown && fitCanvas(page.rowsShown)) {
      redraw(false);
      DocviewText.present(page, canvas, page.lastShown);  // the text layer over the new cells
    }
    Module._docview_resize(layout().rows);
    ++page.inputsGiven;
    wake();
  }

  // The device pixel ratio alone may change (a zoom that keeps the size, another screen).
  function watchRatio() {
    if (!window.matchMedia) return;
    const query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    query.addEventListener('change', () => { onResize(); watchRatio(); }, { once: true });
  }

  // ---- Drawing ----------------------------------------------------------------------------

  // Foreground, background and underline of an attribute byte as this display shows it.
  function cellLook(attr) {
    const blinking = page.blinkEnabled && (attr & 0x80) !== 0;
    let fg, bg, underline = false;
    if (page.mono) {
      const low = attr & 0x77;
      if (low === 0x00) { fg = bg = mono.black; }
      else if (low === 0x70) { fg = mono.black; bg = page.blinkEnabled || !(attr & 0x80) ? mono.normal : mono.intense; }
      else {
        fg = attr & 0x08 ? mono.intense : mono.normal;
        bg = !page.blinkEnabled && (attr & 0x80) ? mono.normal : mono.black;
        underline = (attr & 0x07) === 0x01;
      }
    } else {
      fg = colours[attr & 0x0F];
      bg = colours[page.blinkEnabled ? (attr >> 4) & 0x07 : attr >> 4];
    }
    if (blinking && !page.blinkPhase) fg = bg;
    return { fg, bg, underline };
  }

  function drawCell(index) {
    const ch = page.cells[index * 2], attr = page.cells[index * 2 + 1];
    const { fg, bg, underline } = cellLook(attr);
    const cellWidth = page.cellWidth, cellHeight = page.cellHeight, width = canvas.width;
    const x0 = (index % columns) * cellWidth;
    const y0 = Math.floor(index / columns) * cellHeight;
    const glyph = ch * glyphRowsMax, dotBits = page.dotBits;
    for (let y = 0; y < cellHeight; ++y) {
      const row = page.glyphRowOf[y];
      const bits = underline && row === page.glyphHeight - 2 ? 0xFF : page.glyphs[glyph + row];
      let at = (y0 + y) * width + x0;
      for (let x = 0; x < cellWidth; ++x) page.pixels[at++] = bits & dotBits[x] ? fg : bg;
    }
  }

  // The cursor's lines in the cell: the BIOS counts them in a cell of 8 lines on colour
  // displays and 14 on monochrome ones.
  function drawCursor() {
    const c = page.cursor;
    if (!c.visible || !page.cursorPhase || c.y >= page.rowsShown) return;
    const lines = page.mono ? 14 : 8;
    const cellHeight = page.cellHeight;
    const top = Math.floor((c.start * cellHeight) / lines);
    const bottom = Math.min(cellHeight, Math.floor(((c.end + 1) * cellHeight) / lines));
    const attr = page.cells[(c.y * columns + c.x) * 2 + 1];
    const fg = cellLook(attr & 0x7F).fg;
    context.fillStyle = '#' + ('00000' + ((fg & 0xFF) << 16 | (fg & 0xFF00) | ((fg >> 16) & 0xFF)).toString(16)).slice(-6);
    context.fillRect(c.x * page.cellWidth, c.y * cellHeight + top, page.cellWidth, Math.max(1, bottom - top));
  }

  function redraw(onlyBlinking) {
    const count = page.rowsShown * columns;
    const full = page.drawn.length !== page.cells.length;
    let changed = false;
    for (let i = 0; i < count; ++i) {
      const ch = page.cells[i * 2], attr = page.cells[i * 2 + 1];
      const stale = full || page.drawn[i * 2] !== ch || page.drawn[i * 2 + 1] !== attr;
      if (onlyBlinking ? (page.blinkEnabled && (attr & 0x80)) : stale) {
        drawCell(i);
        changed = true;
      }
    }
    if (full) page.drawn = new Uint8Array(page.cells.length);
    page.drawn.set(page.cells);
    context.putImageData(page.image, 0, 0);
    drawCursor();
    return changed;
  }

  function present(cells, rows, x, y, start, end, visible, blinkEnabled, isMono, shown) {
    if (!page.glyphs) return;
    const resized = fitCanvas(rows);
    if (blinkEnabled !== page.blinkEnabled || isMono !== page.mono) page.drawn = new Uint8Array(0);
    page.blinkEnabled = blinkEnabled;
    page.mono = isMono;
    page.cells = new Uint8Array(cells);
    page.cursor = { x, y, start, end, visible };
    page.cursorPhase = true;
    redraw(false);
    page.lastShown = shown;
    DocviewText.present(page, canvas, shown);
    ++page.presents;
    page.lastPresentMs = performance.now();
    if (page.firstScreenMs === null) page.firstScreenMs = page.lastPresentMs;
    if (resized) canvas.focus();
  }

  function tick() {
    if (!page.glyphs || page.rowsShown === 0 || page.ended) return;
    page.cursorPhase = !page.cursorPhase;
    if (++page.ticks % 2 === 0) {
      page.blinkPhase = !page.blinkPhase;
      redraw(true);
    } else {
      context.putImageData(page.image, 0, 0);
      drawCursor();
    }
  }

  // ---- Keys and the wheel -----------------------------------------------------------------

  function modifiers(event) {
    let m = 0;
    if (event.shiftKey) m |= 1;
    if (event.ctrlKey) m |= 2;
    if (event.altKey) m |= 4;
    if (event.getModifierState && event.getModifierState('AltGraph')) m |= 8;
    if (event.metaKey) m |= 16;
    return m;
  }

  function cString(text) {
    const size = lengthBytesUTF8(text) + 1, at = Module._malloc(size);
    stringToUTF8(text, at, size);
    return at;
  }

  // The export is called directly: ccall would take the program's own wait (Asyncify's saved
  // state) for this call having unwound, and answer with a promise.
  function giveKey(key, code, mods) {
    const keyAt = cString(key), codeAt = cString(code);
    const taken = Module._docview_key(keyAt, codeAt, mods) !== 0;
    Module._free(keyAt);
    Module._free(codeAt);
    if (taken) {
      ++page.inputsGiven;
      page.lastInputMs = performance.now();
    }
    return taken;
  }

  // Keys reach the PC only while the screen has the focus: on the notice bar's buttons (or any
  // other control) Enter and Space act on the control, Tab moves on. Tab is the viewer's key
  // (sideways), but Tab right after Esc leaves the screen for the browser's next control, so that
  // the keyboard reaches the rest of the page and the browser.
  function screenHasFocus() {
    const at = document.activeElement;
    return !at || at === canvas || at === document.body || at === document.documentElement ||
      at.id === 'type-in';  // the field that raises a touch screen's keyboard (touch.js)
  }

  function leavesScreen(event, mods) {
    const leaves = event.key === 'Tab' && (mods & ~1) === 0 && page.lastKey === 'Escape';
    page.lastKey = event.key;
    return leaves;
  }

  function onKeyDown(event) {
    if (page.ended || event.isComposing || DocviewText.ownsKey(event) || !screenHasFocus()) return;
    const mods = modifiers(event);
    if (leavesScreen(event, mods)) return;
    if (!page.ready) {
      // Until the program runs, keys wait for it; those with Ctrl, Alt or Meta and the function
      // keys that browsers take may be the browser's and are not held back from it.
      page.pendingKeys.push([event.key, event.code, mods]);
      if (!(mods & (2 | 4 | 16)) && !/^F(5|11|12)$/.test(event.key)) event.preventDefault();
      return;
    }
    if (giveKey(event.key, event.code, mods)) {
      event.preventDefault();
      wake();
    } else if (event.key === 'Alt') {
      event.preventDefault();  // a menu bar would take the focus from the page
    }
  }

  function onWheel(event) {
    if (event.ctrlKey || event.metaKey) return;  // the browser's zoom
    event.preventDefault();
    if (!page.ready || page.ended) return;
    const lineHeight = page.cellHeight / (window.devicePixelRatio || 1);
    const perLine = event.deltaMode === 1 ? 1 : event.deltaMode === 2 ? page.rowsShown : 1 / lineHeight;
    page.wheelLines += event.deltaY * perLine;
    const lines = Math.trunc(page.wheelLines);
    if (lines === 0) return;
    page.wheelLines -= lines;
    Module._docview_wheel(lines);
    ++page.inputsGiven;
    wake();
  }

  // ---- Files and printing -----------------------------------------------------------------

  function notice(text, printPages) {
    document.getElementById('notice-text').textContent = text;
    const print = document.getElementById('notice-print');
    print.hidden = !printPages;
    print.onclick = () => printAsText(printPages);
    document.getElementById('notice').hidden = false;
  }

  function offerFile(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    page.downloads.push({ name, size: bytes.length });
  }

  function printAsText(pages) {
    const area = document.getElementById('print-text');
    area.textContent = '';
    for (const text of pages) {
      const pre = document.createElement('pre');
      pre.textContent = text;
      area.appendChild(pre);
    }
    document.body.classList.add('printing-job');
    window.print();
    document.body.classList.remove('printing-job');
    canvas.focus();
  }

  function offerPrint(name, bytes, pages) {
    offerFile(name, bytes);
    page.printPages = pages;
    notice('The printer output is downloaded as ' + name + '.', pages);
  }

  // ---- The reader's place -----------------------------------------------------------------

  // The address keeps the reader's place, so that a reload, back and a shared link open at it:
  // "#L123", the line at the top of the page (none while the reader is at line 1 of an address
  // that named none), and the colour scheme as the query's first part ("?4") once the reader
  // has changed it (until then the query stays as it was given). It is brought up to date
  // whenever the program waits for the reader, and at the end.
  const place = { startScheme: null };

  function startLine() {
    const m = /^#L(\d+)$/.exec(location.hash);
    return m ? Math.min(Number(m[1]), 65535) : 0;
  }

  function placeAddress(line, scheme) {
    let parts = location.search.replace(/^\?/, '').split('&').filter((part) => part !== '');
    if (scheme !== place.startScheme) {
      if (/^\d+$/.test(parts[0] || '')) parts[0] = String(scheme); else parts = [String(scheme), ...parts];
    }
    const search = parts.length ? '?' + parts.join('&') : '';
    return search + (line > 1 || location.hash ? '#L' + line : '');
  }

  // Browsers refuse a page that rewrites its address too often (a held key repeats 30 times a
  // second): at most every placeMinMs, the last place always written.
  const placeMinMs = 150;

  function followPlace(now) {
    if (!page.ready || page.ended) return;
    const at = Module._malloc(8);
    Module._docview_place(at, at + 4);
    const line = HEAP32[at >> 2], scheme = HEAP32[(at >> 2) + 1];
    Module._free(at);
    if (scheme < 0) return;
    if (place.startScheme === null) place.startScheme = scheme;
    place.address = placeAddress(line, scheme);
    const wait = (place.writtenMs || -Infinity) + placeMinMs - performance.now();
    if (now || wait <= 0) writePlace();
    else if (!place.timer) place.timer = setTimeout(writePlace, wait);
  }

  function writePlace() {
    clearTimeout(place.timer);
    place.timer = null;
    const address = place.address;
    if (address === undefined || address === location.search + location.hash) return;
    place.writtenMs = performance.now();
    try {
      history.replaceState(history.state, '', address || location.pathname);
    } catch {
      location.replace(address.replace(/^[^#]*/, '') || '#');  // a browser that keeps file: addresses whole
    }
  }

  // After the end: the page says the document is closed and offers to open it again, at the
  // place the address keeps.
  function showClosed() {
    const message = document.getElementById('message');
    message.textContent = '';
    const text = document.createElement('p');
    text.textContent = 'The document is closed.';
    const reopen = document.createElement('button');
    reopen.type = 'button';
    reopen.id = 'reopen';
    reopen.textContent = 'Open it again';
    reopen.addEventListener('click', () => location.reload());
    message.append(text, reopen);
    message.hidden = false;
    (document.getElementById('display') || canvas).hidden = true;
    reopen.focus();
  }

  // ---- The program's calls ----------------------------------------------------------------

  page.present = present;
  page.rows = () => layout().rows;
  // idle: the program waits for a key with every key given so far taken (the tests' sign that
  // the screen has settled).
  page.wait = (ms, idle) => new Promise((resolve) => {
    if (idle) {
      followPlace();
      page.idleInputs = page.inputsGiven;
      page.inIdle = true;
    }
    page.waiters.push(() => { page.inIdle = false; resolve(); });
    setTimeout(wake, Math.max(0, ms));
  });
  page.offerFile = offerFile;
  page.notice = (text) => notice(text, null);
  // The PC speaker's bell: a short tone, where the browser lets a page make a sound.
  page.beeps = 0;
  page.beep = () => {
    ++page.beeps;
    try {
      page.audio = page.audio || new AudioContext();
      const tone = page.audio.createOscillator(), volume = page.audio.createGain();
      tone.type = 'square';
      tone.frequency.value = 800;
      volume.gain.value = 0.05;
      tone.connect(volume).connect(page.audio.destination);
      tone.start();
      tone.stop(page.audio.currentTime + 0.12);
    } catch { /* no sound here */ }
  };
  page.offerPrint = offerPrint;
  page.setTitle = (title) => { if (title.trim()) document.title = title.trim(); };
  page.startLine = startLine;
  page.finish = (code) => {
    followPlace(true);
    page.ended = true;
    page.exitCode = code;
    showClosed();
  };

  // ---- Start ------------------------------------------------------------------------------

  function loadFont() {
    const font = page.fontBytes;
    const data = Module._malloc(font.length), height = Module._malloc(4);
    HEAPU8.set(font, data);
    const rows = Module._docview_font(data, font.length, height);
    Module._free(data);
    Module._free(height);
    if (!rows) return false;
    page.glyphHeight = HEAP32[height >> 2];
    page.glyphs = HEAPU8.slice(rows, rows + 256 * glyphRowsMax);
    return true;
  }

  // The page's own disk: a current directory (where sent files go), drive C: and the printer's
  // file. No HELP.DOC is on it: F1 shows the help text that docpack wrote into the module.
  function setUpFiles() {
    FS.mkdirTree('/home/web_user/doc');
    FS.mkdirTree('/home/web_user/c');
    FS.mkdirTree('/dev/shm');
    FS.chdir('/home/web_user/doc');
    ENV.PATH = '';
    ENV.DOCVIEW_DRIVE_C = '/home/web_user/c';
    const query = new URLSearchParams(location.search);
    if (query.get('adapter')) ENV.DOCVIEW_ADAPTER = query.get('adapter');
  }

  window.addEventListener('keydown', onKeyDown, true);
  window.addEventListener('resize', onResize);
  watchRatio();
  document.getElementById('display').addEventListener('wheel', onWheel, { passive: false });
  canvas.addEventListener('mousedown', () => canvas.focus());
  document.getElementById('notice-close').addEventListener('click', () => {
    document.getElementById('notice').hidden = true;
    canvas.focus();
  });
  setInterval(tick, cursorBlinkMs);

  // The command line: a colour scheme number as the page's query ("doc.html?4").
  const argument = decodeURIComponent(location.search.replace(/^\?/, '').split('&')[0] || '');
  const args = /^\d+$/.test(argument) ? [argument] : [];

  // What other parts of the page (touch.js) give the program: a key by its KeyboardEvent names,
  // lines of scrolling (positive down), a tap on a screen cell (1-based). Each says whether the
  // program took it.
  function given(taken) {
    if (taken) {
      ++page.inputsGiven;
      page.lastInputMs = performance.now();
      wake();
    }
    return taken;
  }
  const input = {
    key(key, code, mods) {
      if (!page.ready || page.ended) return false;
      const taken = giveKey(key, code || '', mods || 0);
      if (taken) wake();
      return taken;
    },
    lines(count) {
      if (!page.ready || page.ended || count === 0) return false;
      Module._docview_wheel(count);
      return given(true);
    },
    tap(x, y) {
      if (!page.ready || page.ended) return false;
      return given(Module._docview_tap(x, y) !== 0);
    },
  };

  window.docview = {
    page,
    input,
    // The screen as text rows (Unicode) and attribute rows (numbers), as last drawn.
    screen() {
      const text = [], attrs = [];
      for (let y = 0; y < page.rowsShown; ++y) {
        let line = '';
        const row = [];
        for (let x = 0; x < columns; ++x) {
          const i = (y * columns + x) * 2;
          line += page.unicode[page.cells[i]];
          row.push(page.cells[i + 1]);
        }
        text.push(line);
        attrs.push(row);
      }
      return { rows: page.rowsShown, text, attrs, cursor: page.cursor, blinkEnabled: page.blinkEnabled };
    },
  };

  return {
    arguments: args,
    preRun: [setUpFiles],
    // The module and the font are carried compressed in the page (loading.js); the program starts
    // once both are unpacked and the module is compiled. Nothing is fetched, whatever fails.
    instantiateWasm(imports, done) {
      window.docviewLoading.loadCarried(imports).then(({ instance, module, font }) => {
        page.fontBytes = font;
        done(instance, module);
      }, (failure) => window.docviewLoading.damaged(failure.what, failure.cause));
      return {};
    },
    onRuntimeInitialized() {
      if (!loadFont()) {
        window.docviewLoading.damaged('font', 'the PSF font does not hold the PC\'s glyphs');
        throw new Error('the page\'s font cannot be read');
      }
      page.unicode = [];
      for (let b = 0; b < 256; ++b) page.unicode.push(String.fromCodePoint(Module._docview_glyph_unicode(b)));
      page.ready = true;
      DocviewText.start(page, () => UTF8ToString(Module._docview_document_lines()));
      canvas.focus();
      for (const [key, code, mods] of page.pendingKeys) giveKey(key, code, mods);
      page.pendingKeys = [];
    },
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
    docviewPage: page,
  };
})();
