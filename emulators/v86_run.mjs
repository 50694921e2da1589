// SPDX-License-Identifier: MIT
// Runs a floppy image on v86 headless in Node, for scripts/boot.sh --on v86.
// What COM1 sends is appended to LOG as it comes (the floppy's DOS mirrors
// its debug console there once greeted); every byte on standard input
// goes to COM1, where the DOS takes it as a key. The harness's hello is sent
// at power-on and after each reset until the DOS answers.
//
// Usage: node v86_run.mjs IMAGE EPOCH LOG [BIOS VGABIOS] < KEYS
//   EPOCH  the chip's time at power-on, seconds since 1970 (UTC)
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { V86 } from "v86";

const [image, epoch, logPath,
  biosPath = "/usr/share/seabios/bios.bin",
  vgaPath = "/usr/share/vgabios/vgabios.bin"] = process.argv.slice(2);
if (!image || !epoch || !logPath) {
  console.error("usage: node v86_run.mjs IMAGE EPOCH LOG [BIOS VGABIOS] < KEYS");
  process.exit(64);
}
const here = path.dirname(fileURLToPath(import.meta.url));
const read = (file) => {
  const bytes = fs.readFileSync(file);
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length);
};
const floppy = read(image);

const emulator = new V86({
  wasm_path: path.join(here, "node_modules/v86/build/v86.wasm"),
  bios: { buffer: read(biosPath) },
  vga_bios: { buffer: read(vgaPath) },
  fda: { buffer: floppy },
  boot_order: 0x321,
  memory_size: 4 * 1024 * 1024,
  vga_memory_size: 2 * 1024 * 1024,
  autostart: false,
  disable_speaker: true,
  disable_keyboard: true,
  disable_mouse: true,
});

const log = fs.openSync(logPath, "a");
let greeted = false;
let heard = "";
const hello = "@".repeat(30) + "@@harness\n";

// The floppy's writes stay in v86's copy of the image: written back to the
// file now and then and at the end, so the image is kept as a floppy would be.
function saveFloppy() {
  fs.writeFileSync(image, new Uint8Array(floppy));
}

emulator.add_listener("emulator-loaded", () => {
  const cpu = emulator.v86.cpu;
  // v86's chip starts from the host's clock and has no option for its start.
  cpu.devices.rtc.rtc_time = Number(epoch) * 1000;
  const reboot = cpu.reboot_internal.bind(cpu);
  cpu.reboot_internal = () => { greeted = false; saveFloppy(); reboot(); };
  emulator.run();
});

emulator.add_listener("serial0-output-byte", (byte) => {
  fs.writeSync(log, Buffer.of(byte));
  heard = (heard + String.fromCharCode(byte)).slice(-64);
  if (heard.endsWith("@@greeted")) greeted = true;
  // RESET.COM's jump to the BIOS's restart may not pass v86's own reset.
  if (/@@run [^\n]*RESET\.COM/i.test(heard)) { greeted = false; heard = ""; }
});

setInterval(() => { if (!greeted) emulator.serial0_send(hello); }, 250);
setInterval(saveFloppy, 2000);

// Keys on standard input (a pipe: a file stream on a FIFO would hold a
// worker thread in its read and the process at its exit); each byte is one
// the DOS reads from COM1.
process.stdin.on("data", (chunk) => emulator.serial0_send(chunk.toString("latin1")));

function stop() {
  saveFloppy();
  process.exit(0);
}
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
