// Touch screens: gestures on the screen and a bar of on-screen keys, given to the program through
// window.docview.input (presenter.js). A swipe up or down scrolls lines, a fling pages, a swipe
// left or right scrolls sideways; a tap on an entry of the section menu chooses it, a tap on a
// line that runs a program runs it (the program decides both, docview_tap), a tap on a
// key hint of the status rows (<M>enu, <F>ind, PgUp/Dn, <Q>uit...) acts as that key. Cells are
// found from the screen element's box, whatever draws in it. One finger only: pinching and, once
// zoomed in, panning are the browser's.
'use strict';
(function () {
  const screen = document.getElementById('screen');
  // What the finger touches: the screen with the text layer over it.
  const surface = document.getElementById('display') || screen;
  const bar = document.getElementById('keys');
  const typeIn = document.getElementById('type-in');
  const columns = 80;
  const moveSlopPx = 10;  // a touch that moves less is a tap
  const flingPxPerMs = 0.5;  // a swipe that leaves faster pages (a slow one moves at a tenth of it)
  const input = () => window.docview && window.docview.input;

  // The cell under a point of the viewport: { x, y } 1-based, or null off the screen.
  function cellAt(clientX, clientY) {
    const box = screen.getBoundingClientRect(), rows = window.docview.page.rowsShown;
    if (!rows || box.width === 0 || box.height === 0) return null;
    const x = Math.floor(((clientX - box.left) * columns) / box.width) + 1;
    const y = Math.floor(((clientY - box.top) * rows) / box.height) + 1;
    return x >= 1 && x <= columns && y >= 1 && y <= rows ? { x, y } : null;
  }

  function cellSize() {
    const box = screen.getBoundingClientRect();
    return { width: box.width / columns, height: box.height / window.docview.page.rowsShown };
  }

  // The key that the status rows' hint at column x (1-based) of `text` stands for, or null.
  function hintKey(text, x) {
    const at = x - 1;
    if (at < 0 || at >= text.length || text[at] === ' ' || text[at] === ',') return null;
    let start = at, end = at + 1;
    while (start > 0 && text[start - 1] !== ' ' && text[start - 1] !== ',') --start;
    while (end < text.length && text[end] !== ' ' && text[end] !== ',') ++end;
    const word = text.slice(start, end), within = at - start;
    const letter = /^<(.)>/.exec(word);
    if (letter) return letter[1].toLowerCase();
    const halves = { 'PgUp/Dn': ['PageUp', 'PageDown'], '\u2191/\u2193': ['ArrowUp', 'ArrowDown'] }[word];
    if (halves) return within < word.indexOf('/') ? halves[0] : within > word.indexOf('/') ? halves[1] : null;
    return { F1: 'F1', Hm: 'Home', End: 'End' }[word] || null;
  }

  function tap(clientX, clientY) {
    const cell = cellAt(clientX, clientY), give = input();
    if (!cell || !give) return;
    if (give.tap(cell.x, cell.y)) return;
    const shown = window.docview.screen();
    if (cell.y !== 1 && cell.y !== shown.rows) return;
    const key = hintKey(shown.text[cell.y - 1], cell.x);
    if (key) give.key(key, '', 0);
  }

  // The gesture of one finger: where it began, what it has given, and its last moves (for the
  // speed at the end). Pointer events: once the finger moves, the screen captures it, so that its
  // moves reach the screen whatever is drawn anew under it; a second finger (a pinch) ends it.
  let touch = null;

  function onPointerDown(event) {
    if (event.pointerType !== 'touch' || !input()) return;
    if (touch) {
      touch = null;
      return;
    }
    touch = { id: event.pointerId, x0: event.clientX, y0: event.clientY, axis: null, givenX: 0, givenY: 0,
              onLink: !!(event.target.closest && event.target.closest('a')),
              moves: [{ y: event.clientY, ms: event.timeStamp }] };
    showKeys();
  }

  function onPointerMove(event) {
    if (!touch || event.pointerId !== touch.id) return;
    touch.moves.push({ y: event.clientY, ms: event.timeStamp });
    if (touch.moves.length > 6) touch.moves.shift();
    if (!touch.axis) {
      const ax = Math.abs(event.clientX - touch.x0), ay = Math.abs(event.clientY - touch.y0);
      if (Math.max(ax, ay) < moveSlopPx) return;
      touch.axis = ay >= ax ? 'y' : 'x';
      try { surface.setPointerCapture(event.pointerId); } catch { /* gone already */ }
    }
    // The text follows the finger, a line or a column for each cell it has moved since it
    // touched: a finger moving up brings later lines, one moving left the text to the right.
    const size = cellSize(), give = input();
    if (touch.axis === 'y') {
      const lines = Math.trunc((touch.y0 - event.clientY) / size.height);
      if (lines !== touch.givenY) give.lines(lines - touch.givenY);
      touch.givenY = lines;
    } else {
      const steps = Math.trunc((touch.x0 - event.clientX) / size.width);
      for (let i = touch.givenX; i < steps; ++i) give.key('ArrowRight', '', 0);
      for (let i = touch.givenX; i > steps; --i) give.key('ArrowLeft', '', 0);
      touch.givenX = steps;
    }
  }

  function onPointerUp(event) {
    if (!touch || event.pointerId !== touch.id) return;
    const ended = touch;
    touch = null;
    if (!ended.axis) {
      if (!ended.onLink) tap(ended.x0, ended.y0);  // a link's tap is the link's
      return;
    }
    if (ended.axis !== 'y' || ended.moves.length < 2) return;
    const first = ended.moves[0], last = ended.moves[ended.moves.length - 1];
    const speed = (last.y - first.y) / Math.max(1, last.ms - first.ms);
    if (Math.abs(speed) >= flingPxPerMs) input().key(speed < 0 ? 'PageDown' : 'PageUp', '', 0);
  }

  // Zoomed in by a pinch, one finger pans the page, as the browser does it.
  function followPinch() {
    const zoomed = window.visualViewport && window.visualViewport.scale > 1.01;
    surface.style.touchAction = zoomed ? 'auto' : 'pinch-zoom';
  }

  // ---- The on-screen keys -----------------------------------------------------------------

  // Shown on a touch screen, from the start or from the first touch; the screen is laid out
  // again above them.
  function showKeys() {
    if (!bar.hidden) return;
    bar.hidden = false;
    document.body.style.paddingBottom = bar.offsetHeight + 'px';
    window.dispatchEvent(new Event('resize'));
  }

  bar.addEventListener('click', (event) => {
    const button = event.target.closest('button');
    if (!button || !input()) return;
    if (button.id === 'keyboard') {
      typeIn.focus();  // raises the touch screen's keyboard; what it types goes to the program
      return;
    }
    input().key(button.dataset.key, '', 0);
    if (document.activeElement === button) button.blur();
  });

  // A touch keyboard types into the field; its characters go to the program as keys (keys that
  // the field's key events name, a desktop keyboard's, reach the program there already).
  typeIn.addEventListener('beforeinput', (event) => {
    const give = input();
    event.preventDefault();
    if (!give) return;
    if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') give.key('Enter', 'Enter', 0);
    else if (event.inputType === 'deleteContentBackward') give.key('Backspace', 'Backspace', 0);
    else if (event.data) for (const c of event.data) give.key(c, '', 0);
  });

  surface.addEventListener('pointerdown', onPointerDown);
  surface.addEventListener('pointermove', onPointerMove);
  surface.addEventListener('pointerup', onPointerUp);
  surface.addEventListener('pointercancel', () => { touch = null; });
  // The browser takes no scroll (nor fling, whose stop would eat the next tap) from a gesture of
  // the viewer's.
  surface.addEventListener('touchmove', (event) => { if (touch && event.touches.length === 1) event.preventDefault(); },
                           { passive: false });
  if (window.visualViewport) window.visualViewport.addEventListener('resize', followPinch);
  if (window.matchMedia && window.matchMedia('(pointer: coarse)').matches) showKeys();
  window.docviewTouch = { hintKey };
})();
