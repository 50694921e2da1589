// SPDX-License-Identifier: MIT
// The web page end to end in headless Chromium: it loads with every machine
// and its description, and a whole scripted test on each machine given shows
// the rows, the status and the summary line that centurio-pc gives for the
// same machine and start; without colour and at the POST, its screen is
// centurio-pc's snapshot of the same, pixel for pixel.
//   node page_test.mjs URL EXPECTED.json SCREENSHOT_DIR
// EXPECTED.json: [{machine, start, keys, status, grid, summary, machines}]
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const [url, expectedFile, shots] = process.argv.slice(2);
const require = createRequire(process.env.PLAYWRIGHT_FROM);
const { chromium } = require('playwright-core');
const expected = JSON.parse(readFileSync(expectedFile, 'utf8'));

let failures = 0;
const rows = (grid) => grid.map((r) => `${r.label}: ${r.text}`).join(' | ');
function check(ok, what) {
  if (!ok) failures++;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
}

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  // As root there is no sandbox for Chromium to start in.
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});
try {
  const page = await browser.newPage({ viewport: { width: 1500, height: 1000 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(url);
  await page.waitForFunction(() => ['ready', 'failed'].includes(document.body.dataset.state), null, { timeout: 30000 });
  check(await page.evaluate(() => document.body.dataset.state) === 'ready', 'the page loads and its PC starts');

  const offered = await page.$$eval('#machine option', (os) => os.map((o) => [o.value, o.dataset.models]));
  const listed = expected.machines;
  check(JSON.stringify(offered.map(([n]) => n)) === JSON.stringify(listed.map(([n]) => n)),
    `the page offers the ${listed.length} machines of --list-machines`);
  check(offered.every(([n, models], i) => models === listed[i][1]),
    'each machine with its one-line description');

  let firstTrace = null;
  for (const run of expected.runs) {
    await page.selectOption('#machine', run.machine);
    check((await page.textContent('#machine-models')) === listed.find(([n]) => n === run.machine)[1],
      `${run.machine}: its description shown`);
    await page.check('input[name=speed][value=virtual]');
    await page.fill('#start', run.start);
    await page.fill('#keys', run.typed ? '' : run.keys);
    await page.click('#power-on');
    const name = `${run.machine}${run.typed ? ' (keys typed)' : ''}`;
    if (run.typed) {
      // Each key only once the PC waits for it, as a person reads the screen first.
      const keys = run.keys.split(',');
      for (let i = 0; i < keys.length; i++) {
        await page.waitForFunction((n) => document.body.dataset.keyWait === 'yes' &&
          Number(document.body.dataset.keyWaits) === n, i + 1, { timeout: 30000 });
        if (i === 1) {
          // The grid, standing whole, as the person sees it before the key that finishes.
          await page.screenshot({ path: `${shots}/page-${run.machine}-grid.png`, fullPage: true });
          console.log(`     screenshot ${shots}/page-${run.machine}-grid.png`);
        }
        if (i === 0) {
          await page.focus('#screen');
          await page.keyboard.press('Enter');
        } else {
          await page.click(`#key-buttons button[data-key="${keys[i]}"]`);
        }
        await page.waitForFunction((n) => document.body.dataset.keyWait !== 'yes' ||
          Number(document.body.dataset.keyWaits) > n, i + 1, { timeout: 30000 });
      }
    }
    await page.waitForFunction(() => document.body.dataset.state === 'finished', null, { timeout: 30000 });
    const shown = await page.evaluate(() => ({
      status: Number(document.querySelector('#summary').dataset.exitStatus),
      summary: document.querySelector('#summary').textContent,
      rows: [...document.querySelectorAll('#rows tbody tr')].map((tr) =>
        ({ label: tr.cells[0].textContent, text: tr.cells[1].textContent, look: tr.cells[1].className })),
      trace: document.querySelector('#trace').textContent,
      screen: document.querySelector('#screen-text').textContent,
      ms: Number(document.querySelector('#summary').dataset.pageMs),
    }));
    if (run === expected.runs[0]) firstTrace = shown.trace;
    check(shown.status === run.status, `${name}: status ${shown.status}, centurio-pc's ${run.status}`);
    check(rows(shown.rows) === rows(run.grid), `${name}: the rows as centurio-pc shows them: ${rows(shown.rows)}`);
    const looks = { pass: 'pass', fail: 'fail', 'n/a': 'na' };
    check(shown.rows.every((r, i) => r.look === (looks[run.grid[i].look] ?? '')),
      `${name}: Pass and Fail drawn apart as the grid's colours say`);
    // A person's key comes with the clock standing still, the typist's a poll
    // later: typed, the clock's last hundredths may differ, nothing else.
    const clockless = (line) => (run.typed ? line.replace(/ends \d+\.\d\d s/, 'ends N s') : line);
    const same = clockless(shown.summary) === clockless(run.summary);
    check(same, `${name}: the summary line as centurio-pc --cpu host ends with` +
      (same ? '' : `\n       page:        ${shown.summary}\n       centurio-pc: ${run.summary}`));
    check(shown.trace.includes('power on') && shown.trace.split('\n').length > 50, `${name}: the trace beside the screen`);
    check(shown.screen.includes('re-instated'), `${name}: the closing screen on the PC's screen`);
    await page.screenshot({ path: `${shots}/page-${run.machine}${run.typed ? '-typed' : ''}.png`, fullPage: true });
    console.log(`     the page's run took ${shown.ms.toFixed(0)} ms; screenshot ${shots}/page-${run.machine}${run.typed ? '-typed' : ''}.png`);
  }
  // The program starts each run from fresh data, as DOS starts a program:
  // the first run again leaves the same trace, line for line.
  const first = expected.runs[0];
  const again = await page.evaluate(async (options) => JSON.parse(await page.module.ccall('web_run', 'string',
    ['string', 'number'], [JSON.stringify(options), 1], { async: true })),
  ['--machine', first.machine, '--start', first.start, '--keys', first.keys]);
  check(again.trace === firstTrace, `${first.machine} again: the same trace as its first run`);
  // Where the keyboard controller ignores the reset command, RESET.COM's jump restarts the PC.
  const ignored = expected.reset_ignored;
  const jumped = await page.evaluate(async (options) => JSON.parse(await page.module.ccall('web_run', 'string',
    ['string', 'number'], [JSON.stringify(options), 1], { async: true })), ignored.options);
  check(jumped.exit_status === ignored.status && rows(jumped.report.results.grid) === rows(ignored.grid) &&
    jumped.report.boots === ignored.boots && jumped.trace.includes('this controller ignores it'),
  `kbc-reset=no: restarted by RESET.COM's jump, ${jumped.report.boots} boots, status ${jumped.exit_status} as centurio-pc's`);

  // Without colour: at the ?no_color address and where the browser asks for
  // forced colours or more contrast; with colour otherwise.
  const boxOn = (p) => p.evaluate(() => document.querySelector('#no-colour').checked);
  for (const [how, address, media] of [['?no_color', url + '?no_color', {}], ['forced colours', url, { forcedColors: 'active' }]]) {
    const other = await browser.newPage(media);
    await other.goto(address);
    await other.waitForFunction(() => document.body.dataset.state === 'ready', null, { timeout: 30000 });
    check(await boxOn(other), `${how}: the page starts without colour`);
    await other.close();
  }
  check(!(await boxOn(page)), 'a plain address: the page starts in colour');
  const boxTurns = (on) => page.waitForFunction((on) => document.querySelector('#no-colour').checked === on, on,
    { timeout: 5000 }).then(() => true, () => false);
  await page.emulateMedia({ contrast: 'more' });
  const more = await boxTurns(true);
  await page.emulateMedia({ contrast: 'no-preference' });
  check(more && await boxTurns(false), 'more contrast asked: no colour, and colour again when it is not');

  // The failing machine's grid without colour, pixel for pixel as the
  // snapshots draw it under NO_COLOR: Fail cells reversed, Pass cells bold.
  const plain = expected.no_colour;
  // The screen now, or as a wait caught it (window.caught).
  const screenAgainst = (file, caught = false) => page.evaluate(async ([b64, caught]) => {
    const canvas = document.querySelector('#screen');
    const shown = caught ? window.caught.pixels : canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const blob = await (await fetch('data:image/png;base64,' + b64)).blob();
    const bitmap = await createImageBitmap(blob, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const kept = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
    kept.drawImage(bitmap, 0, 0);
    const want = kept.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let differ = 0, nonGrey = 0;
    for (let i = 0; i < shown.length; i += 4) {
      if (shown[i] !== want[i] || shown[i + 1] !== want[i + 1] || shown[i + 2] !== want[i + 2]) differ++;
      if (shown[i] !== shown[i + 1] || shown[i] !== shown[i + 2]) nonGrey++;
    }
    const sameSize = bitmap.width === canvas.width && bitmap.height === canvas.height;
    // Each Pass and Fail of the grid: its cells' colours, commonest first.
    const lines = (caught ? window.caught.text : document.querySelector('#screen-text').textContent).split('\n');
    const cellWidth = canvas.width / 80, cellHeight = canvas.height / 25;
    const cells = [];
    lines.forEach((line, row) => {
      for (const m of line.matchAll(/: (Pass|Fail)/g)) {
        const seen = new Map();
        const x0 = (m.index + 2) * cellWidth, y0 = row * cellHeight;
        for (let y = y0; y < y0 + cellHeight; y++) {
          for (let x = x0; x < x0 + 4 * cellWidth; x++) {
            const p = (y * canvas.width + x) * 4;
            const hex = [0, 1, 2].map((k) => shown[p + k].toString(16).padStart(2, '0')).join('');
            seen.set(hex, (seen.get(hex) || 0) + 1);
          }
        }
        cells.push({ word: m[1], colours: [...seen].sort((a, b) => b[1] - a[1]).map(([c]) => c) });
      }
    });
    return { differ: sameSize ? differ : -1, nonGrey, cells };
  }, [readFileSync(file).toString('base64'), caught]);
  await page.check('#no-colour');
  await page.selectOption('#machine', plain.machine);
  await page.check('input[name=speed][value=virtual]');
  await page.fill('#start', plain.start);
  await page.fill('#keys', '');
  await page.click('#power-on');
  const waitFor = (n) => page.waitForFunction((n) => document.body.dataset.keyWait === 'yes' &&
    Number(document.body.dataset.keyWaits) === n, n, { timeout: 30000 });
  await waitFor(1);
  await page.click('#key-buttons button[data-key="enter"]');
  await waitFor(2);
  await page.waitForTimeout(100);
  const grey = await screenAgainst(plain.plain_png);
  check(grey.differ === 0, `no colour: the grid as centurio-pc's NO_COLOR snapshot draws it (${grey.differ} pixels differ)`);
  check(grey.nonGrey === 0, `no colour: no pixel of the screen has a colour (${grey.nonGrey} have)`);
  const passes = grey.cells.filter((c) => c.word === 'Pass'), fails = grey.cells.filter((c) => c.word === 'Fail');
  check(fails.length > 0 && fails.every((c) => c.colours.join() === 'aaaaaa,000000'),
    `no colour: each Fail reversed, black on light grey: ${fails.map((c) => c.colours.join('/')).join(' ')}`);
  check(passes.length > 0 && passes.every((c) => c.colours.join() === '000000,ffffff'),
    `no colour: each Pass bold, white on black: ${passes.map((c) => c.colours.join('/')).join(' ')}`);
  await page.screenshot({ path: `${shots}/page-${plain.machine}-no-colour.png`, fullPage: true });
  console.log(`     screenshot ${shots}/page-${plain.machine}-no-colour.png`);
  await page.uncheck('#no-colour');
  await page.waitForTimeout(100);
  const coloured = await screenAgainst(plain.colour_png);
  check(coloured.differ === 0 && coloured.nonGrey > 0,
    `the box cleared: the grid in colour again, as centurio-pc's snapshot (${coloured.differ} pixels differ)`);
  await page.check('#no-colour');
  await page.click('#key-buttons button[data-key="enter"]');
  await waitFor(3);
  await page.click('#key-buttons button[data-key="enter"]');
  await page.waitForFunction(() => document.body.dataset.state === 'finished', null, { timeout: 30000 });
  const table = await page.evaluate(() => [...document.querySelectorAll('#rows td.pass, #rows td.fail')].map((td) =>
    ({ look: td.className, colour: getComputedStyle(td).color, mark: getComputedStyle(td, '::before').content })));
  const bodyColour = await page.evaluate(() => getComputedStyle(document.body).color);
  const marks = new Set(table.map((t) => `${t.look} ${t.mark}`));
  check(table.length > 0 && table.every((t) => t.colour === bodyColour) && marks.size === 2,
    `no colour: the results' Pass and Fail in the page's own colour, told apart by their marks: ${[...marks].join(', ')}`);

  // The POST at boot, as the every-change snapshot draws it, and the
  // restart's line on what the BIOS did with the date it found.
  const post = expected.post;
  await page.uncheck('#no-colour');
  // Each screen the page draws is looked at as it is drawn: at 4x the
  // restart's line stands for moments, which a poll on a loaded host misses.
  await page.evaluate(() => {
    const el = document.querySelector('#screen-text'), canvas = document.querySelector('#screen');
    window.caughtBanner = window.caughtRepair = null;
    const look = () => {
      const text = el.textContent, h = canvas.height / 25;
      if (!window.caughtBanner && text.includes('Memory test'))
        window.caughtBanner = { text, pixels: canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data };
      const row = text.split('\n').findIndex((l) => /CMOS date .* not valid: set to/.test(l));
      if (!window.caughtRepair && row >= 0)
        window.caughtRepair = { pixels: canvas.getContext('2d').getImageData(0, row * h, canvas.width, h).data };
    };
    new MutationObserver(look).observe(el, { childList: true, characterData: true, subtree: true });
  });
  const posted = page.evaluate(async (options) => JSON.parse(await page.module.ccall('web_run', 'string',
    ['string', 'number'], [JSON.stringify(options), 0], { async: true })), post.options);
  // Caught in the frame it shows in: the POST does not stand for long at 4x.
  await page.waitForFunction(() => {
    if (!window.caughtBanner) return false;
    window.caught = window.caughtBanner;
    return true;
  }, null, { timeout: 60000 });
  const banner = await screenAgainst(post.png, true);
  check(banner.differ === 0, `POST: the BIOS's banner as centurio-pc's snapshot draws it (${banner.differ} pixels differ)`);
  // The page draws once an animation frame: the line stands from the POST's
  // end to the program's first screen, a few milliseconds of machine time,
  // and a frame on a loaded host can fall past it. Drawn, it must be grey.
  const postRun = await posted;
  const repaired = await page.evaluate(() => {
    if (!window.caughtRepair) return null;
    const px = window.caughtRepair.pixels;
    const seen = new Set();
    for (let i = 0; i < px.length; i += 4) seen.add(`${px[i]},${px[i + 1]},${px[i + 2]}`);
    return [...seen].sort();
  });
  if (repaired === null) console.log('     POST after the restart: its date line stood less than a frame here, not drawn');
  else check(repaired.join(' ') === '0,0,0 170,170,170', `POST after the restart: the BIOS's date line drawn light grey on black (${repaired.join(' ')})`);
  check(/: completed: /.test(postRun.summary), `the POST's run: ${postRun.summary}`);
  check(errors.length === 0, `no error on the page${errors.length ? ': ' + errors.join('; ') : ''}`);
} finally {
  await browser.close();
}
process.exit(failures ? 1 : 0);
