// The graphics quality's Auto in the browser: it goes by the time between
// the browser's animation frames, so a page whose frames come late (a slow
// phone, a busy page) gets a cheaper picture, also when the app's own work
// in each frame is small. In Debian's chromium emulating a phone held on its
// side (915×412 CSS pixels at a pixel ratio of 2.625).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { serveSite, launch, openDriven, ok } from "./browser.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const site = process.env.LL_WEB_SITE || join(root, "build", "web", "site");
const LOWEST = 7;  // GraphicsQuality::levels(): the floor, at one device pixel a CSS pixel
let server;

before(async () => { server = await serveSite(site); });
after(async () => { await server.close(); });

test("animation frames 50 ms apart take Auto down to its floor; the canvas's pixel ratio follows", async () => {
  const browser = await launch({ width: 915, height: 412, phone: { dpr: 2.625 } });
  try {
    const app = await openDriven(browser.context, server.url);
    await ok(app, { cmd: "setPref", key: "LevelCompleted", value: 9 });
    await ok(app, { cmd: "wait", seconds: 5.1 });
    await ok(app, { cmd: "click", path: "StartBtn" });
    await ok(app, { cmd: "click", path: "CategarySelectionPanel/panel" });
    for (let i = 0; i < 120 && (await ok(app, { cmd: "scene" })).scene !== "GameScene"; i++)
      await ok(app, { cmd: "step", frames: 1 });
    await ok(app, { cmd: "call", script: "Autopilot", op: "Drive" });
    await ok(app, { cmd: "step", frames: 30 });
    // The driver's frames are a sixtieth of a second each: the full picture holds.
    let g = await ok(app, { cmd: "graphics" });
    assert.equal(g.setting, "auto");
    assert.equal(g.level, 0);
    const canvas = () => app.page.evaluate(() => document.getElementById("canvas").width);
    assert.equal(await canvas(), Math.round(915 * 2.625));

    // Now the page's own animation frames run the level, and something else
    // on the page takes 50 ms of each: the app's frames come 50 ms apart
    // however little of it is theirs.
    const ran = await app.page.evaluate(async () => {
      let busy = true;
      const hog = () => {
        const end = performance.now() + 50;
        while (performance.now() < end) { /* the page's other work */ }
        if (busy) requestAnimationFrame(hog);
      };
      requestAnimationFrame(hog);
      const frames = await window.llRunFrames(60);
      busy = false;
      return frames;
    });
    const gaps = ran.slice(1).map(([began], i) => began - ran[i][0]).sort((a, b) => a - b);
    assert.ok(gaps[Math.floor(gaps.length / 2)] >= 49, `frames ${gaps.join(", ")} ms apart`);
    g = await ok(app, { cmd: "graphics" });
    assert.equal(g.level, LOWEST, JSON.stringify(g));
    assert.ok(g.medianMs >= 49, JSON.stringify(g));
    assert.ok(g.changes >= 1);
    // The floor draws the page's canvas at one device pixel a CSS pixel,
    await ok(app, { cmd: "step", frames: 1 });
    assert.equal(await canvas(), 915);
    // and the frame is drawn to that buffer's size, not to the page's size
    // times the device's ratio (which showed a corner of the picture).
    const png = await app.screenshot();
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [915, 412]);
  } finally {
    await browser.close();
  }
});
