// The screen as text for the reader's browser, over the canvas that draws its pixels: one row
// element a screen row, a span a run of cells of one attribute, in a font whose every glyph is
// one cell wide, so that each character lies exactly over its cell. The text itself is not
// painted (the canvas shows the PC's glyphs and colours); selecting, copying, the browser's find
// and links act on it. The layer blends by difference, so that the browser's highlights over it
// show the cells beneath inverted, as a selection on a text screen does.
//
// From what the program says its screen shows (the page, the section menu, its quit box, the
// help, the information screen; whether the bottom row asks something), the same elements are a
// reading for screen readers: the page's lines as a labelled region, the menu as a list box of
// its entries, a question or message as an alert, the help and the information screen as
// dialogs, and a polite status (in the canvas's fallback content, which is read but not shown,
// found or selected) that says what changed. The document's text, line by line, fills a copy
// that only printing shows, and gives the links their whole addresses.
/* exported DocviewText */
'use strict';
var DocviewText = (function () {
  const columns = 80;
  const fontFamily = 'docview cells';
  const maxLinkSearchLines = 500;  // how far below a reference "[n]" its address is looked for
  const names = { help: 'Help', information: 'Information', quit_box: 'Quit' };

  const text = {
    started: false, unicode: null, cellWidth: 0, cellHeight: 0, rows: 0,
    cells: new Uint8Array(0), shownJson: '', shown: { shown: 'page' }, lines: null,
    rowElements: [], announced: '', fitted: '', printFilled: false, printPending: false, renders: 0,
    lastPresent: null, linesJson: null,
  };
  let layer = null, topPart = null, middlePart = null, bottomPart = null, status = null;

  // ---- The cell font ----------------------------------------------------------------------

  // A TrueType font of empty glyphs, each as wide as a cell is high times 8 over the glyph
  // height, for every character the screen can hold: laid out in it at a font size of one cell
  // height, character n of a row starts exactly at cell n.
  function cellFont(codePoints, glyphHeight) {
    const unitsPerEm = glyphHeight * 128, advance = 8 * 128;
    const ascent = Math.round(unitsPerEm * 0.8), descent = unitsPerEm - ascent;
    const points = [...new Set(codePoints)].filter((c) => c > 0 && c < 0xFFFF).sort((a, b) => a - b);
    const tables = {};
    const table = (size, fill) => {
      const view = new DataView(new ArrayBuffer(size));
      fill(view);
      return view;
    };
    tables['OS/2'] = table(96, (v) => {
      v.setUint16(0, 4); v.setInt16(2, advance); v.setUint16(4, 400); v.setUint16(6, 5);
      v.setUint16(62, 0x40); v.setUint16(64, points[0]); v.setUint16(66, points[points.length - 1]);
      v.setInt16(68, ascent); v.setInt16(70, -descent); v.setUint16(74, ascent); v.setUint16(76, descent);
      v.setUint32(78, 1); v.setInt16(86, ascent); v.setInt16(88, ascent); v.setUint16(94, 1);
    });
    // cmap: one format 4 segment for each character, all to glyph 1.
    const segments = points.length + 1;
    tables.cmap = table(12 + 16 + 8 * segments, (v) => {
      v.setUint16(2, 1); v.setUint16(4, 3); v.setUint16(6, 1); v.setUint32(8, 12);
      const s = 12;
      v.setUint16(s, 4); v.setUint16(s + 2, 16 + 8 * segments);
      v.setUint16(s + 6, segments * 2);
      let power = 1, log = 0;
      while (power * 2 <= segments) { power *= 2; ++log; }
      v.setUint16(s + 8, power * 2); v.setUint16(s + 10, log); v.setUint16(s + 12, segments * 2 - power * 2);
      const ends = s + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments;
      points.forEach((c, i) => {
        v.setUint16(ends + 2 * i, c); v.setUint16(starts + 2 * i, c); v.setUint16(deltas + 2 * i, (1 - c) & 0xFFFF);
      });
      v.setUint16(ends + 2 * points.length, 0xFFFF); v.setUint16(starts + 2 * points.length, 0xFFFF);
      v.setUint16(deltas + 2 * points.length, 1);
    });
    tables.glyf = table(4, () => {});
    tables.head = table(54, (v) => {
      v.setUint32(0, 0x00010000); v.setUint32(12, 0x5F0F3CF5); v.setUint16(16, 0x000B);
      v.setUint16(18, unitsPerEm); v.setInt16(38, -descent); v.setInt16(40, advance); v.setInt16(42, ascent);
      v.setUint16(46, 8); v.setInt16(48, 2);
    });
    tables.hhea = table(36, (v) => {
      v.setUint32(0, 0x00010000); v.setInt16(4, ascent); v.setInt16(6, -descent); v.setUint16(10, advance);
      v.setInt16(16, advance); v.setInt16(18, 1); v.setUint16(34, 2);
    });
    tables.hmtx = table(8, (v) => { v.setUint16(0, advance); v.setUint16(4, advance); });
    tables.loca = table(6, () => {});
    tables.maxp = table(32, (v) => { v.setUint32(0, 0x00010000); v.setUint16(4, 2); v.setUint16(14, 1); });
    const family = [...fontFamily].map((c) => c.charCodeAt(0));
    tables.name = table(6 + 12 * 2 + 4 * family.length, (v) => {
      v.setUint16(2, 2); v.setUint16(4, 6 + 12 * 2);
      [1, 4].forEach((id, i) => {
        const r = 6 + 12 * i;
        v.setUint16(r, 3); v.setUint16(r + 2, 1); v.setUint16(r + 4, 0x409); v.setUint16(r + 6, id);
        v.setUint16(r + 8, 2 * family.length); v.setUint16(r + 10, 2 * family.length * i);
      });
      family.concat(family).forEach((c, i) => v.setUint16(6 + 12 * 2 + 2 * i, c));
    });
    tables.post = table(32, (v) => { v.setUint32(0, 0x00030000); v.setUint32(12, 1); });

    const tags = Object.keys(tables).sort();
    let size = 12 + 16 * tags.length;
    const offsets = tags.map((tag) => { const at = size; size += (tables[tag].byteLength + 3) & ~3; return at; });
    const out = new DataView(new ArrayBuffer(size));
    out.setUint32(0, 0x00010000); out.setUint16(4, tags.length);
    let power = 1, log = 0;
    while (power * 2 <= tags.length) { power *= 2; ++log; }
    out.setUint16(6, power * 16); out.setUint16(8, log); out.setUint16(10, tags.length * 16 - power * 16);
    tags.forEach((tag, i) => {
      const bytes = new Uint8Array(tables[tag].buffer);
      let sum = 0;
      for (let k = 0; k < bytes.length; k += 4)
        sum = (sum + ((bytes[k] << 24) | ((bytes[k + 1] || 0) << 16) | ((bytes[k + 2] || 0) << 8) | (bytes[k + 3] || 0))) >>> 0;
      const entry = 12 + 16 * i;
      for (let k = 0; k < 4; ++k) out.setUint8(entry + k, tag.charCodeAt(k));
      out.setUint32(entry + 4, sum); out.setUint32(entry + 8, offsets[i]); out.setUint32(entry + 12, bytes.length);
      new Uint8Array(out.buffer, offsets[i], bytes.length).set(bytes);
    });
    return out.buffer;
  }

  // ---- Rows -------------------------------------------------------------------------------

  function element(tag, id, parent) {
    const e = document.createElement(tag);
    if (id) e.id = id;
    if (parent) parent.appendChild(e);
    return e;
  }

  // Frames, rules and shading say nothing to a screen reader.
  const onlyFrames = /^[\s\u2500-\u259F]*$/u;
  const frameGlyph = /[\u2500-\u259F]/u;
  const address = /\bhttps?:\/\/[^\s"'<>`\u00AB\u00BB]*[^\s"'<>`\u00AB\u00BB.,;:!?)\]}]/g;
  const reference = /\[(\d{1,3})\]/g;

  // The address that reference n on document line `line` names: the first "[n] address" that
  // the document lists from there on (a section lists its addresses at its end).
  function listedAddress(n, line) {
    if (!text.lines) return null;
    const listed = new RegExp('^\\s*\\[' + n + '\\]\\s+(https?:\\/\\/[^\\s"\'<>`]+)');
    const last = Math.min(text.lines.length, line + maxLinkSearchLines);
    for (let i = Math.max(0, line - 1); i < last; ++i) {
      const m = text.lines[i] && listed.exec(text.lines[i]);
      if (m) return m[1];
    }
    return null;
  }

  // The links of a row of the page that shows document line `line`: [start, end, address].
  function rowLinks(rowText, line) {
    const links = [];
    const whole = text.lines && line >= 1 && line <= text.lines.length ? text.lines[line - 1] || '' : '';
    for (const m of rowText.matchAll(address)) {
      let target = m[0];
      // An address cut by the screen's edge: the whole one from the document's line.
      if (whole) {
        const at = whole.indexOf(target);
        if (at >= 0) target = whole.slice(at).match(/^[^\s"'<>`]+/)[0].replace(/[.,;:!?)\]}]+$/, '');
      }
      links.push([m.index, m.index + m[0].length, target]);
    }
    for (const m of rowText.matchAll(reference)) {
      if (links.some(([a, b]) => m.index < b && m.index + m[0].length > a)) continue;
      const target = listedAddress(m[1], line);
      if (target) links.push([m.index, m.index + m[0].length, target]);
    }
    return links.sort((a, b) => a[0] - b[0]);
  }

  // Row y (0-based) as spans: cut where the attribute changes, at links, at menu entries and at
  // the edges of a dialog's box.
  function renderRow(y) {
    const shown = text.shown, kind = shown.shown || 'page';
    const row = text.rowElements[y];
    const base = y * columns * 2;
    let rowText = '';
    for (let x = 0; x < columns; ++x) rowText += text.unicode[text.cells[base + 2 * x]];
    const inPage = kind === 'page' && y > 0 && y < text.rows - 1;
    const links = inPage ? rowLinks(rowText, (shown.top || 0) + y) : [];
    const entries = [];
    if (shown.entries) {
      shown.entries.forEach(([ex, ey], i) => {
        if (ey - 1 === y) entries.push([ex - 1, ex - 1 + (shown.width || 0), i + 1]);
      });
    }
    const box = shown.box || [1, 1, columns, text.rows];
    const boxed = kind === 'help' || kind === 'information' || kind === 'quit_box';
    const inBoxRow = y + 1 >= box[1] && y + 1 <= box[3];
    const cuts = new Set([0, columns]);
    // Frames and shading are spans of their own too, which a screen reader does not hear.
    for (let x = 1; x < columns; ++x) {
      if (text.cells[base + 2 * x + 1] !== text.cells[base + 2 * x - 1] ||
          frameGlyph.test(rowText[x]) !== frameGlyph.test(rowText[x - 1])) cuts.add(x);
    }
    for (const [a, b] of links) { cuts.add(a); cuts.add(b); }
    for (const [a, b] of entries) { cuts.add(a); cuts.add(Math.min(columns, b)); }
    // The box's frame columns too, so that its frame is spans of its own.
    if (boxed && inBoxRow) for (const x of [box[0] - 1, box[0], box[2] - 1, box[2]]) cuts.add(Math.min(columns, x));
    const at = [...cuts].filter((x) => x >= 0 && x <= columns).sort((a, b) => a - b);

    row.textContent = '';
    for (let i = 0; i + 1 < at.length; ++i) {
      const a = at[i], b = at[i + 1], piece = rowText.slice(a, b);
      const link = links.find(([la, lb]) => la === a && lb === b);
      const entry = entries.find(([ea]) => ea === a);
      let span;
      if (link) {
        span = element('a', null, row);
        span.href = link[2];
        span.target = '_blank';
        span.rel = 'noopener';
      } else {
        span = element('span', null, row);
      }
      span.textContent = piece;
      if (entry && kind === 'section_menu') {
        span.id = 'docview-entry-' + entry[2];
        span.setAttribute('role', 'option');
        span.setAttribute('aria-selected', entry[2] === shown.selected ? 'true' : 'false');
        span.setAttribute('aria-label', piece.trim());
        span.setAttribute('aria-posinset', entry[2]);
        span.setAttribute('aria-setsize', shown.entries.length);
      } else if (onlyFrames.test(piece) || (kind === 'section_menu' && y > 0 && y < text.rows - 1) ||
                 (boxed && (!inBoxRow || a < box[0] - 1 || b > box[2]))) {
        span.setAttribute('aria-hidden', 'true');
      }
    }
  }

  function pageLines() {
    const top = text.shown.top || 0, count = text.shown.lines || 0;
    return [top + 1, Math.min(count, top + text.rows - 2), count];
  }

  function rowText(y) { return text.rowElements[y].textContent.trimEnd(); }

  // The parts' roles for the screen now shown.
  function label() {
    const kind = text.shown.shown || 'page';
    const dialog = names[kind];
    layer.setAttribute('role', dialog ? (kind === 'quit_box' ? 'alertdialog' : 'dialog') : 'none');
    if (dialog) layer.setAttribute('aria-label', dialog); else layer.removeAttribute('aria-label');
    if (kind === 'section_menu') {
      middlePart.setAttribute('role', 'listbox');
      middlePart.setAttribute('aria-label', 'Sections');
      middlePart.setAttribute('aria-activedescendant', 'docview-entry-' + text.shown.selected);
    } else if (kind === 'page') {
      const [first, last, count] = pageLines();
      middlePart.setAttribute('role', 'region');
      middlePart.setAttribute('aria-label', 'Page, lines ' + first + ' to ' + last + ' of ' + count);
      middlePart.removeAttribute('aria-activedescendant');
    } else {
      middlePart.setAttribute('role', 'none');
      middlePart.removeAttribute('aria-label');
      middlePart.removeAttribute('aria-activedescendant');
    }
    if (kind === 'page' && text.shown.message) bottomPart.setAttribute('role', 'alert');
    else bottomPart.removeAttribute('role');
  }

  // What the status says after this presentation: a new page's lines (only those that came into
  // view when it moved by less than a page), the menu's chosen entry, a dialog's text.
  function announcement(before, beforeRows) {
    const kind = text.shown.shown || 'page';
    if (kind === 'page') {
      const [first, last, count] = pageLines();
      const top = text.shown.top || 0, shift = before.shown === 'page' ? top - (before.top || 0) : Infinity;
      const key = 'page ' + first + ' ' + last + ' ' + (text.shown.offset || 0);
      if (key === text.announced.split('\n')[0]) return null;
      let from = 1, to = text.rows - 2;
      if (Math.abs(shift) < text.rows - 2 && beforeRows === text.rows) {
        if (shift > 0) from = text.rows - 1 - shift; else if (shift < 0) to = -shift;
      }
      const said = [];
      for (let y = from; y <= to; ++y) if (rowText(y)) said.push(rowText(y));
      return [key, 'Lines ' + first + ' to ' + last + ' of ' + count + '.'].concat(said).join('\n');
    }
    if (kind === 'section_menu') {
      const k = text.shown.selected, entry = document.getElementById('docview-entry-' + k);
      const name = entry ? entry.textContent.trim() : '';
      const key = 'menu ' + k + ' ' + name;
      if (key === text.announced.split('\n')[0]) return null;
      const opening = before.shown !== 'section_menu' && before.shown !== 'quit_box' ? 'Section menu. ' : '';
      return key + '\n' + opening + name + ', ' + k + ' of ' + text.shown.entries.length;
    }
    const box = text.shown.box || [1, 1, columns, text.rows];
    const said = [];
    for (let y = box[1] - 1; y < Math.min(text.rows, box[3]); ++y) {
      const line = rowText(y).slice(box[0] - 1, box[2]).replace(/[\u2500-\u259F]/gu, ' ').trim();
      if (line) said.push(line);
    }
    const key = kind + ' ' + said.join(' ');
    if (key === text.announced.split('\n')[0]) return null;
    return key + '\n' + names[kind] + '. ' + said.join('\n');
  }

  // ---- The page's calls -------------------------------------------------------------------

  // Lays the layer exactly over the canvas as it stands now.
  function fit(canvas, rows) {
    const width = parseFloat(canvas.style.width), height = parseFloat(canvas.style.height);
    const key = width + 'x' + height + 'x' + rows;
    if (key === text.fitted) return false;
    text.fitted = key;
    text.cellWidth = width / columns;
    text.cellHeight = height / rows;
    layer.style.width = width + 'px';
    layer.style.height = height + 'px';
    layer.style.fontSize = text.cellHeight + 'px';
    layer.style.lineHeight = text.cellHeight + 'px';
    // Cells of another shape than the font's (a phone in landscape has flatter ones): the
    // characters keep to their cells.
    layer.style.letterSpacing = text.cellWidth - (text.cellHeight * 8) / (text.glyphHeight || 16) + 'px';
    return true;
  }

  function setRows(rows) {
    if (rows === text.rows) return false;
    text.rows = rows;
    for (const e of text.rowElements) e.remove();
    text.rowElements = [];
    for (let y = 0; y < rows; ++y) {
      const parent = y === 0 ? topPart : y === rows - 1 ? bottomPart : middlePart;
      const row = element('div', null, parent);
      row.className = 'row';
      text.rowElements.push(row);
    }
    return true;
  }

  function present(page, canvas, shownJson) {
    if (!text.started) return;
    text.lastPresent = [page, canvas, shownJson];
    // The program has set its document up by its first screen: its text can be read from then.
    if (!text.printFilled && !text.printPending) {
      text.printPending = true;
      setTimeout(() => fillPrintCopy(), 0);
    }
    const rows = page.rowsShown;
    const before = text.shown, beforeRows = text.rows;
    const described = shownJson !== text.shownJson;
    if (described) {
      text.shownJson = shownJson;
      try { text.shown = JSON.parse(shownJson); } catch { text.shown = { shown: 'page' }; }
    }
    fit(canvas, rows);
    const all = setRows(rows) || described || text.cells.length !== page.cells.length;
    let changed = false;
    for (let y = 0; y < rows; ++y) {
      let same = !all;
      for (let i = y * columns * 2, end = i + columns * 2; same && i < end; ++i) same = text.cells[i] === page.cells[i];
      if (same) continue;
      if (!changed) { text.cells = new Uint8Array(page.cells); changed = true; }
      renderRow(y);
    }
    if (!changed && !described) return;
    ++text.renders;
    label();
    const said = announcement(before, beforeRows);
    if (said !== null) {
      text.announced = said;
      status.textContent = said.slice(said.indexOf('\n') + 1);
    }
  }

  // The document's text for its printed copy and its links' addresses, once.
  function fillPrintCopy() {
    if (text.printFilled || !text.lastPresent) return;
    text.printFilled = true;
    try { text.lines = JSON.parse(text.linesJson()); } catch { text.lines = []; }
    if (!Array.isArray(text.lines)) text.lines = [];
    const copy = document.getElementById('print-document');
    const pre = element('pre', null, null);
    pre.textContent = text.lines.filter((l) => l !== null).join('\n');
    copy.textContent = '';
    copy.appendChild(pre);
    // The screen again, its links now with their whole addresses.
    text.shownJson = '';
    if (text.lastPresent) present(...text.lastPresent);
  }

  // Copying a selection on the screen gives its rows as plain text, without their trailing
  // blanks (not the layer's markup, whose text is not painted).
  function onCopy(event) {
    const selection = document.getSelection();
    if (!selection || selection.isCollapsed || !selection.containsNode(layer, true)) return;
    const copied = selection.toString().split('\n').map((l) => l.trimEnd()).join('\n').replace(/\n+$/, '');
    event.clipboardData.setData('text/plain', copied);
    event.preventDefault();
  }

  // Whether a key event is the page's own rather than the viewer's, acting on it then: keys on a
  // link are the link's (Enter opens it, Tab moves on; Esc goes back to the screen); Ctrl-C and
  // Ctrl-Insert copy a selection on the screen, Ctrl-A selects the screen's text.
  function ownsKey(event) {
    const canvas = document.getElementById('screen');
    const onLink = event.target && event.target.closest && event.target.closest('#text a');
    if (onLink) {
      if (event.key === 'Escape') {
        event.preventDefault();
        canvas.focus();
      }
      if (['Enter', 'Tab', 'Escape', 'Shift', 'Control', 'Alt', 'Meta'].includes(event.key)) return true;
      canvas.focus();
    }
    if (!layer || !event.ctrlKey || event.altKey || event.metaKey) return false;
    const selection = document.getSelection();
    const key = event.key.toLowerCase();
    if ((key === 'c' || event.key === 'Insert') && selection && !selection.isCollapsed &&
        selection.containsNode(layer, true))
      return true;
    if (key === 'a' && !event.shiftKey) {
      selection.selectAllChildren(layer);
      event.preventDefault();
      return true;
    }
    return false;
  }

  function start(page, linesJson) {
    layer = document.getElementById('text');
    status = document.getElementById('announce');
    topPart = element('div', 'text-top', layer);
    middlePart = element('div', 'text-page', layer);
    bottomPart = element('div', 'text-bottom', layer);
    text.unicode = page.unicode;
    text.glyphHeight = page.glyphHeight;
    text.started = true;
    try {
      const face = new FontFace(fontFamily, cellFont(page.unicode.map((c) => c.codePointAt(0)), page.glyphHeight));
      document.fonts.add(face);
      face.load().catch(() => {});
    } catch { /* the layer keeps a font of the browser's: the text is still there */ }
    document.addEventListener('copy', onCopy);
    // A click on the screen that selects nothing gives the keys back to the screen.
    layer.addEventListener('mouseup', (event) => {
      const selection = document.getSelection();
      if ((!selection || selection.isCollapsed) && !event.target.closest('a'))
        document.getElementById('screen').focus({ preventScroll: true });
    });
    text.linesJson = linesJson;
    window.addEventListener('beforeprint', fillPrintCopy);
  }

  return { start, present, ownsKey, state: text };
})();
