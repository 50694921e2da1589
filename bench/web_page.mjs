// SPDX-License-Identifier: MIT
// How long the web page's whole scripted test takes in headless Chromium:
// the time the page's main thread was busy (its CPU: a scripted run never
// waits) and the wall time, the median of several runs, with the trace kept
// and without.
//   node web_page.mjs URL [RUNS]
import { createRequire } from 'node:module';

const [url, runsText] = process.argv.slice(2);
const runs = Number(runsText || 10);
const require = createRequire(process.env.PLAYWRIGHT_FROM);
const { chromium } = require('playwright-core');
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});
const page = await browser.newPage();
const cdp = await page.context().newCDPSession(page);
await cdp.send('Performance.enable');
const taskSeconds = async () =>
  (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
await page.goto(url);
await page.waitForFunction(() => document.body.dataset.state === 'ready');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
for (const machine of ['y2k-ready', 'at-no-fix']) {
  for (const traced of [0, 1]) {
    const cpu = [], wall = [];
    for (let i = 0; i <= runs; i++) {
      const before = await taskSeconds();
      const ms = await page.evaluate(async ([m, t]) => {
        const started = performance.now();
        await page.module.ccall('web_run', 'string', ['string', 'number'],
          [JSON.stringify(['--machine', m, '--start', '1999-11-20 10:00:00', '--keys', 'enter,enter,enter']), t],
          { async: true });
        return performance.now() - started;
      }, [machine, traced]);
      const spent = (await taskSeconds()) - before;
      if (i === 0) continue;  // the first compiles the module's code
      cpu.push(spent * 1000);
      wall.push(ms);
    }
    console.log(`${machine.padEnd(10)} ${traced ? 'traced  ' : 'untraced'}  main thread busy ${median(cpu).toFixed(0)} ms, ` +
      `wall ${median(wall).toFixed(0)} ms (median of ${runs})`);
  }
}
await browser.close();
