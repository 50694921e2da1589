// SPDX-License-Identifier: MIT
// Runs a floppy image on DOSBox-X (npm `emulators`, its Node back end)
// headless, for scripts/boot.sh --on dosbox-x. DOSBox-X mounts the image and
// boots it with its BOOT command; it has no debug port the floppy's DOS could
// write to, so the keys go by time (the first at the first boot, the others
// after the restart) and the run ends when the floppy's log has a new line.
// Its copy of the image is written back to IMAGE as it goes, as a floppy
// keeps what was written.
//
// Usage: node dosboxx_run.mjs IMAGE KEYS LOG_LINES_BEFORE
//   KEYS  boot.sh's list (enter, esc, space, tab, f1..f12, arrows, a character)
// Exit 0 when the log has its line, 3 when the time ran out, 4 when the
// emulator could not start.
import fs from "node:fs";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { fileURLToPath } from "node:url";

const [image, keyList = "", before = "0"] = process.argv.slice(2);
if (!image) {
  console.error("usage: node dosboxx_run.mjs IMAGE KEYS LOG_LINES_BEFORE");
  process.exit(64);
}
const dist = path.join(path.dirname(fileURLToPath(import.meta.url)), "node_modules/emulators/dist/");
await import(path.join(dist, "emulators.js"));
const emulators = globalThis.emulators;
emulators.pathPrefix = dist;

// The back end's key codes (GLFW's).
function keyCode(key) {
  const named = { enter: 257, esc: 256, space: 32, tab: 258, up: 265, down: 264, left: 263, right: 262 };
  if (key in named) return named[key];
  if (/^f([1-9]|1[0-2])$/.test(key)) return 289 + Number(key.slice(1));
  return key.toUpperCase().charCodeAt(0);
}
const keys = keyList === "" ? [] : keyList.split(",").map(keyCode);

const conf = `[sdl]
autolock=false
[dosbox]
memsize=4
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
imgmount a floppy.img -t floppy
boot a:
`;
let ci;
try {
  ci = await emulators.dosboxXNode([
    { path: "floppy.img", contents: new Uint8Array(fs.readFileSync(image)) },
    { dosboxConf: conf, jsdosConf: { version: "8" } },
  ]);
} catch (e) {
  console.error(`DOSBox-X did not start: ${e}`);
  process.exit(4);
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
let boots = 0;
ci.events().onStdout((text) => { if (/boot a:/i.test(text)) boots++; });

async function saveFloppy() {
  fs.writeFileSync(image, await ci.fsReadFile("floppy.img"));
}
function logLines() {
  try {
    const text = execFileSync("mtype", ["-i", image, "::/CENTURIO.LOG"],
      { env: { ...process.env, MTOOLS_SKIP_CHECK: "1" }, stdio: ["ignore", "pipe", "ignore"] });
    return text.toString("latin1").split(/\r?\n/).filter((l) => l.trim() !== "").length;
  } catch {
    return 0;
  }
}
async function until(test, seconds) {
  for (let waited = 0; waited < seconds * 10; waited++) {
    if (test()) return true;
    await sleep(100);
  }
  return false;
}
const press = async (code) => { ci.simulateKeyPress(code); await sleep(2000); };

// The boot takes a second or two; the program's first screen waits after it.
if (!(await until(() => boots >= 1, 30))) process.exit(3);
await sleep(5000);
if (keys.length > 0) await press(keys[0]);
if (keys.length > 1) {
  if (!(await until(() => boots >= 2, 60))) { await saveFloppy(); process.exit(3); }
  await sleep(5000);
  for (const code of keys.slice(1)) await press(code);
}
for (let tries = 0; tries < 60; tries++) {
  await saveFloppy();
  if (logLines() > Number(before)) {
    // The boot file's last lines after the test's line.
    await sleep(2000);
    await saveFloppy();
    console.log(`boots ${boots}`);
    // ci.exit() takes the back end down with it: the process ends instead.
    process.exit(0);
  }
  await sleep(1000);
}
process.exit(3);
