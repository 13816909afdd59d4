// A finger on a list, as a phone's screen sends it (touch events through the
// browser's own input, in Debian's chromium emulating a phone held on its
// side): a tap that wobbles a few pixels is a press, a drag moves the page
// and glides on after a quick release, and no touch reaches the app as a
// mouse (which alone may hover: a finger leaves no control looking hovered).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { serveSite, launch, openDriven, ok } from "./browser.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const site = process.env.LL_WEB_SITE || join(root, "build", "web", "site");
let server;

before(async () => { server = await serveSite(site); });
after(async () => { await server.close(); });

const get = (app, path) => ok(app, { cmd: "get", path });
const step = (app, frames = 1) => ok(app, { cmd: "step", frames });

// Where a point of reference units is on the page (CSS pixels): the
// landscape picture is 1280×720 units fitted into the canvas.
async function pageFrame(app) {
  const box = await app.page.evaluate(() => {
    const c = document.getElementById("canvas").getBoundingClientRect();
    return { x: c.left, y: c.top, w: c.width, h: c.height };
  });
  const s = Math.min(box.w / 1280, box.h / 720);
  const ox = box.x + (box.w - 1280 * s) / 2, oy = box.y + (box.h - 720 * s) / 2;
  return { s, at: (x, y) => ({ x: ox + x * s, y: oy + y * s }) };
}

test("on a phone a wobbling tap opens a sign, a drag scrolls the page and glides on, and no touch is a mouse", async () => {
  const browser = await launch({ width: 915, height: 412, phone: { dpr: 2.625 } });
  try {
    const app = await openDriven(browser.context, server.url);
    await app.page.evaluate(() => {
      window.llMice = 0;
      for (const type of ["mousedown", "mousemove", "mouseup", "mouseover"])
        document.getElementById("canvas").addEventListener(type, () => window.llMice++, true);
    });
    await ok(app, { cmd: "wait", seconds: 5.1 });
    for (const path of ["StartBtn", "CategarySignsBtn", "mandatorySignsBtn"]) await ok(app, { cmd: "click", path });
    const grid = "mandatorySignsPanel/Content/Grid";
    const cells = (await get(app, grid)).children;
    assert.ok(cells.length > 8);
    const r = (await get(app, `${grid}/${cells[1]}`)).rect;
    const frame = await pageFrame(app);
    const p = frame.at(r[0] + r[2] / 2, r[1] + r[3] / 2);
    const cdp = await browser.context.newCDPSession(app.page);
    const touch = (type, points) => cdp.send("Input.dispatchTouchEvent", { type, touchPoints: points });

    // A tap that moves 3 CSS pixels (7 device pixels) on the way: a press.
    await touch("touchStart", [{ x: p.x, y: p.y, id: 1 }]);
    await step(app);
    await touch("touchMove", [{ x: p.x + 2, y: p.y - 2, id: 1 }]);
    await step(app);
    await touch("touchEnd", []);
    await step(app, 2);
    assert.equal((await get(app, "signDetail")).active, true, "the tapped sign opened");
    await ok(app, { cmd: "click", path: "signDetail/Card/close" });
    assert.equal((await get(app, "signDetail")).active, false);

    // A drag up the page, let go while moving: the page follows the finger,
    // opens nothing, and glides on, slowing to a stop.
    const top = async () => (await get(app, grid)).rect[1];
    const before = await top();
    const stride = 40;  // CSS pixels a frame
    await touch("touchStart", [{ x: p.x, y: p.y, id: 2 }]);
    await step(app);
    for (let i = 1; i <= 4; i++) {
      await touch("touchMove", [{ x: p.x, y: p.y - stride * i, id: 2 }]);
      await step(app);
    }
    const dragged = await top();
    const followed = (before - dragged) * frame.s;
    assert.ok(followed > stride * 4 - 20 && followed < stride * 4 + 20,
              `the page followed the finger (${followed.toFixed(0)} of ${stride * 4} px)`);
    await touch("touchEnd", []);
    await step(app, 30);
    const glided = await top();
    assert.ok(glided < dragged - 20, `it glided on (${dragged} → ${glided} units)`);
    await step(app, 180);
    const rest = await top();
    await step(app, 10);
    assert.equal(await top(), rest, "and came to a stop");
    assert.equal((await get(app, "signDetail")).active, false, "the drag opened no sign");

    // The browser sent the app no mouse events for the touches: only the
    // mouse hovers, so no control was left looking hovered by a finger.
    assert.equal(await app.page.evaluate(() => window.llMice), 0);
    await app.page.mouse.move(p.x, p.y);
    assert.ok(await app.page.evaluate(() => window.llMice) > 0, "a mouse is counted");
  } finally {
    await browser.close();
  }
});
