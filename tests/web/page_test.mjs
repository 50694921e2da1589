// SPDX-License-Identifier: MIT
// The web page end to end in headless Chromium: it loads with every machine
// and its description, and a whole scripted test on each machine given shows
// the rows, the status and the summary line that centurio-pc gives for the
// same machine and start.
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
  check(errors.length === 0, `no error on the page${errors.length ? ': ' + errors.join('; ') : ''}`);
} finally {
  await browser.close();
}
process.exit(failures ? 1 : 0);
