// SPDX-License-Identifier: MIT
// The page around the simulated PC: the machine's choice, its screen drawn
// from video memory with the console font and the 16 text colours (or in
// greys with marks), the status line, the keys, the trace and the results.
'use strict';

const KEYS = {
  enter: [13, 0], esc: [27, 0], space: [32, 0], tab: [9, 0], backspace: [8, 0],
  up: [0, 0x48], down: [0, 0x50], left: [0, 0x4B], right: [0, 0x4D],
};
for (let f = 1; f <= 10; f++) KEYS['f' + f] = [0, 0x3A + f];
const BROWSER_KEYS = {
  Enter: 'enter', Escape: 'esc', Tab: 'tab', Backspace: 'backspace',
  ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right',
};
// A VGA text screen blinks at about 1.9 Hz.
const BLINK_HALF_PERIOD_MS = 267;
const TRACE_EVERY_MS = 500;

const $ = (id) => document.getElementById(id);
// A text the module hands back. Called straight, not through ccall: while a
// run waits (Asyncify), ccall would take over the run's own promise.
const textOf = (name) => page.module.UTF8ToString(page.module['_' + name]());
const page = { module: null, font: null, colours: [], plain: [], running: false, drawn: -1, blinkShown: null };

// The console font, PSF version 1 or 2, its glyphs put in CP437 order
// through its Unicode table (or taken in file order without one).
function parsePsf(bytes, cp437) {
  let width, height, count, glyphBytes, at, hasTable, psf2 = false;
  const le32 = (i) => bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | bytes[i + 3] << 24;
  if (bytes[0] === 0x36 && bytes[1] === 0x04) {
    width = 8; height = bytes[3]; glyphBytes = bytes[3];
    count = (bytes[2] & 1) ? 512 : 256; hasTable = (bytes[2] & 2) !== 0; at = 4;
  } else if (le32(0) === (0x864AB572 | 0)) {
    psf2 = true; at = le32(8); hasTable = (le32(12) & 1) !== 0; count = le32(16);
    glyphBytes = le32(20); height = le32(24); width = le32(28);
  } else {
    throw new Error('the font is not a PSF font');
  }
  const rowBytes = (width + 7) >> 3;
  const glyphOf = new Map();
  if (hasTable) {
    let i = at + count * glyphBytes, glyph = 0, inSequence = false;
    const text = new TextDecoder();
    while (i < bytes.length && glyph < count) {
      if (!psf2) {
        const u = bytes[i] | bytes[i + 1] << 8; i += 2;
        if (u === 0xFFFF) { glyph++; inSequence = false; } else if (u === 0xFFFE) inSequence = true;
        else if (!inSequence && !glyphOf.has(u)) glyphOf.set(u, glyph);
      } else {
        const b = bytes[i];
        if (b === 0xFF) { glyph++; inSequence = false; i++; continue; }
        if (b === 0xFE) { inSequence = true; i++; continue; }
        let n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        const u = text.decode(bytes.subarray(i, i + n)).codePointAt(0); i += n;
        if (!inSequence && !glyphOf.has(u)) glyphOf.set(u, glyph);
      }
    }
  }
  const glyphs = [];
  for (let code = 0; code < 256; code++) {
    const g = hasTable ? (glyphOf.get(cp437[code]) ?? glyphOf.get(0xFFFD) ?? glyphOf.get(0x3F) ?? 0) : code;
    glyphs.push(bytes.subarray(at + g * glyphBytes, at + g * glyphBytes + height * rowBytes));
  }
  return { width, height, rowBytes, glyphs };
}

async function loadFont(cp437) {
  const response = await fetch('font.psf.gz');
  const plain = response.body.pipeThrough(new DecompressionStream('gzip'));
  return parsePsf(new Uint8Array(await new Response(plain).arrayBuffer()), cp437);
}

function hexColour(c) { return [parseInt(c.slice(1, 3), 16), parseInt(c.slice(3, 5), 16), parseInt(c.slice(5, 7), 16)]; }

// The screen as a VGA draws it: a 40-column mode's cells twice as wide, a
// blinking cell's character shown in one phase only.
function drawScreen(blinkShown) {
  const m = page.module, font = page.font;
  const columns = m._web_columns();
  const cells = m.HEAPU8.subarray(m._web_screen(), m._web_screen() + 4000);
  const canvas = $('screen');
  const cellWidth = font.width * (80 / columns);
  const w = 80 * font.width, h = 25 * font.height;
  if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; }
  const ctx = canvas.getContext('2d');
  const image = ctx.createImageData(w, h);
  const px = image.data;
  const noColour = $('no-colour').checked;
  let text = '';
  for (let row = 0; row < 25; row++) {
    let line = '';
    for (let col = 0; col < columns; col++) {
      const at = (row * columns + col) * 2;
      const code = cells[at], attr = noColour ? page.plain[cells[at + 1]] : cells[at + 1];
      line += String.fromCodePoint(page.cp437[code] || 0x20);
      const fg = page.colours[attr & 0x0F], bg = page.colours[(attr >> 4) & 0x07];
      const show = !(attr & 0x80) || blinkShown;
      const glyph = font.glyphs[code];
      for (let y = 0; y < font.height; y++) {
        for (let x = 0; x < cellWidth; x++) {
          const gx = Math.floor(x * columns / 80);
          const on = show && (glyph[y * font.rowBytes + (gx >> 3)] & (0x80 >> (gx & 7)));
          const c = on ? fg : bg;
          const p = ((row * font.height + y) * w + col * cellWidth + x) * 4;
          px[p] = c[0]; px[p + 1] = c[1]; px[p + 2] = c[2]; px[p + 3] = 255;
        }
      }
    }
    text += line.trimEnd() + '\n';
  }
  ctx.putImageData(image, 0, 0);
  $('screen-text').textContent = text;
}

function refresh() {
  const blinkShown = Math.floor(performance.now() / BLINK_HALF_PERIOD_MS) % 2 === 0;
  const generation = page.module._web_generation();
  if (generation !== page.drawn || blinkShown !== page.blinkShown) {
    drawScreen(blinkShown);
    page.drawn = generation;
    page.blinkShown = blinkShown;
  }
  if (page.running) {
    $('status').textContent = textOf('web_status');
    const waiting = page.module._web_waiting() === 1;
    const waits = page.module._web_waits();
    // What led up to the wait, while the person reads the screen.
    if (waiting && String(waits) !== document.body.dataset.keyWaits) showTrace();
    document.body.dataset.keyWait = waiting ? 'yes' : 'no';
    document.body.dataset.keyWaits = waits;
    $('key-wait').hidden = !waiting;
  }
  requestAnimationFrame(refresh);
}

function showTrace() {
  if (!$('traced').checked) return;
  const trace = $('trace');
  trace.textContent = textOf('web_trace');
  trace.scrollTop = trace.scrollHeight;
}

function pressKey(name) {
  const key = KEYS[name] || (name.length === 1 ? [name.charCodeAt(0), 0] : null);
  if (!page.running || !key) return false;
  return page.module._web_key(key[0], key[1]) === 1;
}

const LOOKS = { pass: 'pass', fail: 'fail', 'n/a': 'na', 'not retested': 'not-retested' };

function showEnd(result) {
  const body = $('rows').tBodies[0];
  body.replaceChildren();
  const results = result.report && result.report.results;
  for (const row of (results && results.grid) || []) {
    const tr = body.insertRow();
    tr.insertCell().textContent = row.label;
    const cell = tr.insertCell();
    cell.textContent = row.text;
    cell.className = LOOKS[row.look] || '';
  }
  $('advice').textContent = results && results.advice && results.advice.length
    ? 'Advice: ' + results.advice.join('; ') : '';
  $('summary').textContent = result.summary || ('centurio-pc: ' + result.error);
  $('summary').dataset.exitStatus = result.exit_status;
  $('summary').dataset.pageMs = result.page_ms;
  $('end').hidden = false;
}

function options() {
  const list = ['--machine', $('machine').value,
    '--speed', document.querySelector('input[name=speed]:checked').value];
  const start = $('start').value.trim();
  if (start) list.push('--start', start);
  const keys = $('keys').value.trim();
  if (keys) list.push('--keys', keys);
  return list;
}

async function powerOn(event) {
  event.preventDefault();
  if (page.running) return;
  page.running = true;
  document.body.dataset.state = 'running';
  $('power-on').disabled = true;
  $('power-off').disabled = false;
  $('end').hidden = true;
  $('trace').textContent = '';
  $('screen').focus();
  const traceTimer = setInterval(showTrace, TRACE_EVERY_MS);
  const started = performance.now();
  let result;
  try {
    const text = await page.module.ccall('web_run', 'string', ['string', 'number'],
      [JSON.stringify(options()), $('traced').checked ? 1 : 0], { async: true });
    result = JSON.parse(text);
  } catch (e) {
    result = { exit_status: 70, error: String(e) };
  }
  clearInterval(traceTimer);
  page.running = false;
  document.body.dataset.keyWait = 'no';
  $('key-wait').hidden = true;
  result.page_ms = performance.now() - started;
  $('status').textContent = textOf('web_status');
  if (result.trace !== undefined) {
    $('trace').textContent = result.trace;
    $('trace').scrollTop = 0;
  }
  showEnd(result);
  page.lastResult = result;
  $('power-on').disabled = false;
  $('power-off').disabled = true;
  document.body.dataset.state = 'finished';
}

// A browser has no environment for NO_COLOR: ?no_color in the address, or a
// wish for more contrast or forced colours, starts the page without colour.
// Once the person sets the box, the box stands.
function followColourWish() {
  const box = $('no-colour');
  const wishes = ['(prefers-contrast: more)', '(forced-colors: active)'].map((q) => matchMedia(q));
  const wished = () => new URLSearchParams(location.search).has('no_color') || wishes.some((w) => w.matches);
  const show = () => { document.body.classList.toggle('no-colour', box.checked); page.drawn = -1; };
  const follow = () => { if (!box.dataset.set) { box.checked = wished(); show(); } };
  box.addEventListener('change', () => { box.dataset.set = 'yes'; show(); });
  for (const w of wishes) w.addEventListener('change', follow);
  follow();
}

async function main() {
  const m = await CenturioModule();
  page.module = m;
  const tables = JSON.parse(textOf('web_display_tables'));
  page.colours = tables.colours.map(hexColour);
  page.cp437 = tables.cp437;
  page.plain = tables.plain;
  page.font = await loadFont(page.cp437);
  const machines = JSON.parse(textOf('web_machines'));
  const select = $('machine');
  for (const { name, models } of machines) {
    const option = new Option(name, name);
    option.title = models;
    option.dataset.models = models;
    select.add(option);
  }
  const describe = () => { $('machine-models').textContent = select.selectedOptions[0].dataset.models; };
  select.addEventListener('change', describe);
  describe();
  $('controls').addEventListener('submit', powerOn);
  $('power-off').addEventListener('click', () => m._web_stop());
  for (const b of document.querySelectorAll('#key-buttons button'))
    b.addEventListener('click', () => { pressKey(b.dataset.key); $('screen').focus(); });
  $('screen').addEventListener('keydown', (e) => {
    const name = BROWSER_KEYS[e.key] || (e.key === ' ' ? 'space' : /^F([1-9]|10)$/.test(e.key) ? e.key.toLowerCase()
      : e.key.length === 1 && !e.ctrlKey && !e.altKey && !e.metaKey ? e.key : null);
    if (name && pressKey(name)) e.preventDefault();
  });
  followColourWish();
  requestAnimationFrame(refresh);
  document.body.dataset.state = 'ready';
}

main().catch((e) => {
  document.body.dataset.state = 'failed';
  $('status').textContent = 'The page could not start: ' + e;
});
