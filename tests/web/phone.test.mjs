// The web player as a phone app, in Debian's chromium emulating phones
// (412×915 at a pixel ratio of 2.625, and 360×640; touch screens): two
// thumbs on a level, a practice test answered by taps, the back button, no
// browser gestures over the app, the keypad without the system keyboard,
// the app kept for use offline and a new version taken without losing what
// was saved.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { serveSite, launch, openDriven, ok } from "./browser.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const site = process.env.LL_WEB_SITE || join(root, "build", "web", "site");
const PHONE = { width: 412, height: 915, phone: { dpr: 2.625 } };
const SMALL = { width: 360, height: 640, phone: { dpr: 2 } };
let server;

before(async () => { server = await serveSite(site); });
after(async () => { await server.close(); });

async function withPhone(size, fn, { profile = null, url = null } = {}) {
  const browser = await launch({ ...size, profile });
  try {
    const app = await openDriven(browser.context, url || server.url);
    await fn(app, browser);
  } finally {
    await browser.close();
  }
}

const scene = async (app) => (await ok(app, { cmd: "scene" })).scene;
const get = (app, path) => ok(app, { cmd: "get", path });
const text = async (app, path) => (await get(app, path)).text;
const active = async (app, path) => (await get(app, path)).active;
const click = (app, path) => ok(app, { cmd: "click", path });
const step = (app, frames = 1) => ok(app, { cmd: "step", frames });

async function until(app, what, check, frames = 240) {
  for (let i = 0; i < frames; i++) {
    if (await check()) return;
    await step(app);
  }
  assert.fail(`${what}: not within ${frames} frames`);
}

async function goHome(app) {
  await ok(app, { cmd: "wait", seconds: 5.1 });
  await until(app, "home", async () => (await scene(app)) === "HomeScene");
}

// Where an object's centre is on the page (CSS pixels), from its rect in
// the interface's units and the canvas its frame is fitted into (1280×720
// on its side, 720 across and as tall as the screen upright).
async function onPage(app, path, offset = [0, 0]) {
  const r = (await get(app, path)).rect;
  const [fw, fh] = (await ok(app, { cmd: "scene" })).frame.size;
  const box = await app.page.evaluate(() => {
    const c = document.getElementById("canvas").getBoundingClientRect();
    return { x: c.left, y: c.top, w: c.width, h: c.height };
  });
  const s = Math.min(box.w / fw, box.h / fh);
  const ox = box.x + (box.w - fw * s) / 2, oy = box.y + (box.h - fh * s) / 2;
  return { x: ox + (r[0] + r[2] / 2) * s + offset[0], y: oy + (r[1] + r[3] / 2) * s + offset[1],
           scale: s, w: r[2] * s, h: r[3] * s };
}

// A finger's tap on the page (touch events, as a phone's screen sends
// them), and the frames that read it.
async function tap(app, path, offset = [0, 0]) {
  const p = await onPage(app, path, offset);
  await app.page.touchscreen.tap(p.x, p.y);
  await step(app, 2);
}

// The phone turned: the page takes its new size between the driver's
// frames, and the app lays out the next frame for it (the home screen has
// both layouts).
async function turn(app, width, height) {
  await app.page.setViewportSize({ width, height });
  await until(app, `the layout for ${width}×${height}`,
              async () => (await ok(app, { cmd: "scene" })).frame.size[0] === (height > width ? 720 : 1280));
}

async function toLevel(app, n) {
  await goHome(app);
  await click(app, "StartBtn");
  await click(app, "CategaryPracticBtn");
  await click(app, `SelectLevel:${n}`);
  await until(app, "the level", async () => (await scene(app)) === "GameScene");
  await click(app, "close");
}

test("two thumbs drive a level on a phone turned on its side: the driver's pointers and real touches", async () => {
  await withPhone(PHONE, async (app, browser) => {
    await app.page.setViewportSize({ width: 915, height: 412 });
    await toLevel(app, 1);
    // The driver's fingers: gas held with one, the wheel turned with the other.
    const wheel = await get(app, "SteeringWheel");
    const radius = wheel.rect[3] * 0.4;
    await ok(app, { cmd: "pointerDown", pointer: 1, path: "Gas" });
    await ok(app, { cmd: "pointerDown", pointer: 2, path: "SteeringWheel", offset: [0, -radius] });
    for (let d = 15; d <= 90; d += 15) {
      const a = (d * Math.PI) / 180;
      await ok(app, { cmd: "pointerMove", pointer: 2, path: "SteeringWheel",
                      offset: [radius * Math.sin(a), -radius * Math.cos(a)] });
    }
    await step(app, 60);
    const car = await get(app, "Car");
    assert.ok(car.speedKmh > 3, `the car moves (${car.speedKmh} km/h)`);
    assert.ok(car.steerAngle > 2, `and steers right (${car.steerAngle}°)`);
    await ok(app, { cmd: "pointerUp", pointer: 1 });
    assert.ok((await get(app, "SteeringWheel")).value > 0.25, "the wheel stays with its finger");
    await ok(app, { cmd: "pointerUp", pointer: 2 });
    await step(app, 60);
    assert.equal((await get(app, "SteeringWheel")).value, 0, "let go, it springs back");

    // Real touches: two fingers down at once, the wheel's moving round its rim.
    const cdp = await browser.context.newCDPSession(app.page);
    const gas = await onPage(app, "Gas");
    const w = await onPage(app, "SteeringWheel");
    const r = w.h * 0.4;
    const touch = (type, points) => cdp.send("Input.dispatchTouchEvent", { type, touchPoints: points });
    await touch("touchStart", [{ x: gas.x, y: gas.y, id: 11 }, { x: w.x, y: w.y - r, id: 12 }]);
    await step(app, 2);
    await touch("touchMove", [{ x: gas.x, y: gas.y, id: 11 }, { x: w.x + r * 0.7, y: w.y - r * 0.7, id: 12 }]);
    await touch("touchMove", [{ x: gas.x, y: gas.y, id: 11 }, { x: w.x + r, y: w.y, id: 12 }]);
    await step(app, 30);
    const held = (await ok(app, { cmd: "field", script: "DrivingControls", field: "gas" })).value;
    assert.ok((await get(app, held)).color !== "#FFFFFFFF", "the gas shows it is held");
    assert.ok((await get(app, "SteeringWheel")).value > 0.25, "the wheel turned with its finger");
    await touch("touchEnd", []);
    await step(app, 60);
    assert.equal((await get(app, "SteeringWheel")).value, 0);
    // The level asked for the whole screen and to keep it awake.
    const phone = await app.page.evaluate(() => Module.llPhone);
    assert.ok(phone.fullscreenAsked >= 1, "fullscreen was asked for");
  });
});

for (const size of [PHONE, SMALL]) {
  test(`a practice test answered by taps in portrait at ${size.width}×${size.height}`, async () => {
    await withPhone(size, async (app) => {
      await goHome(app);
      await tap(app, "LLTest");
      await until(app, "the practice test", async () => (await scene(app)) === "DriveTest");
      const layout = await ok(app, { cmd: "scene" });
      assert.equal(layout.frame.portrait, true, "the test is laid out upright");
      assert.equal(layout.frame.size[0], 720);
      assert.ok(Math.abs(layout.frame.size[1] - 720 * size.height / size.width) < 1);
      // The answers one under another across the screen, each at least 48 dp tall.
      for (let k = 1; k <= 3; k++) {
        const p = await onPage(app, `Option${k}/check:Option${k}Text`);
        assert.ok(p.w > size.width * 0.8 && p.h >= 48, `answer ${k}: ${p.w}×${p.h} CSS px`);
      }
      for (let q = 1; q <= 20; q++) {
        assert.equal(await text(app, "QueCntText"), `${q}/20`);
        const right = (await ok(app, { cmd: "field", script: "Questions", field: "checkAnswer" })).value;
        let choice = 0;
        for (let k = 1; k <= 3; k++)
          if ((await text(app, `check:Option${k}Text/Option${k}Text`)) === right) choice = k;
        assert.ok(choice, `question ${q} shows its right answer`);
        await tap(app, `Option${choice}/check:Option${choice}Text`);
        await tap(app, "questionPnl/next");
      }
      await until(app, "the score", async () => (await active(app, "resultPnl")));
      assert.equal(await text(app, "scorText"), "Score : 20");
    });
  });
}

test("a level opened on an upright phone asks for it to be turned, and goes on once it is", async () => {
  await withPhone(PHONE, async (app) => {
    await goHome(app);
    await click(app, "StartBtn");
    await click(app, "CategaryPracticBtn");
    await click(app, "SelectLevel:1");
    await until(app, "the level", async () => (await scene(app)) === "GameScene");
    await step(app, 2);
    assert.equal(await active(app, "TurnPhone/Card"), true);
    const card = await ok(app, { cmd: "scene" });
    assert.equal(card.frame.portrait, true);
    assert.equal(card.timeScale, 0, "the level stands still");
    await turn(app, 915, 412);
    assert.equal(await active(app, "popup/panel"), true, "turned: the level's intro");
    await tap(app, "close");
    assert.equal((await ok(app, { cmd: "scene" })).timeScale, 1);
  });
});

test("the app keeps clear of a notch: the page's safe-area insets reach the layout", async () => {
  await withPhone(PHONE, async (app) => {
    await goHome(app);
    const plain = await ok(app, { cmd: "scene" });
    assert.deepEqual(plain.frame.insets, [0, 0, 0, 0]);
    const logo = (await get(app, "Logo")).rect;
    // A notch of 40 CSS pixels at the top, as env(safe-area-inset-top) gives one.
    await app.page.evaluate(() => {
      document.documentElement.style.setProperty("--ll-safe-top", "40px");
      window.dispatchEvent(new Event("resize"));
    });
    await step(app, 2);
    const notched = await ok(app, { cmd: "scene" });
    const units = 40 * 720 / 412;
    assert.ok(Math.abs(notched.frame.insets[1] - units) < 0.5, `top inset ${notched.frame.insets[1]}`);
    const moved = (await get(app, "Logo")).rect;
    assert.ok(Math.abs(moved[1] - logo[1] - units) < 0.5, "the logo moves down clear of it");
    assert.deepEqual(await app.page.evaluate(() => Module.llPhone.safeArea), [0, 40, 0, 0]);
  });
});

test("a tap a little beside a small control still presses it (targets of 48 dp)", async () => {
  // On its side: the screens' controls are laid out at their landscape sizes.
  await withPhone({ width: 640, height: 360, phone: { dpr: 2 } }, async (app) => {
    await goHome(app);
    await click(app, "Settings");
    assert.equal(await active(app, "settingsPanel"), true);
    // The back button is 72 units across: 36 CSS pixels at this size. A
    // finger 12 pixels right of its edge (within half of 48 dp) still takes it.
    const back = await onPage(app, "SettingsBack");
    assert.ok(back.w < 48, `the button is drawn smaller than a finger (${back.w.toFixed(1)} px)`);
    const r = (await get(app, "SettingsBack")).rect;
    const reach = (await ok(app, { cmd: "scene" })).touchReach;
    assert.ok(Math.abs(reach * back.scale - 24) < 0.5, `a finger reaches 24 CSS px (${reach} units)`);
    await ok(app, { cmd: "pointerDown", pointer: 1, at: [r[0] + r[2] + 12 / back.scale, r[1] + r[3] / 2] });
    await ok(app, { cmd: "pointerUp", pointer: 1 });
    await step(app, 2);
    assert.equal(await active(app, "mainScreenPanel"), true);
    assert.equal(await active(app, "settingsPanel"), false);
  });
});

test("the back button is the app's back key, and only the exit screen's Yes leaves the page", async () => {
  const blank = server.url + "icon-48.png";  // a page before the app in the history
  await withPhone(PHONE, async (app) => {
    await app.page.goto(blank);
    await app.page.goto(server.url + "?drive");
    await app.page.waitForFunction(() => window.Module && window.Module.llStarted);
    await goHome(app);
    await app.page.evaluate(() => Module.llKeepHistoryEntry());  // as a first touch does
    const back = async () => {
      await app.page.goBack();
      await step(app, 3);
      assert.ok(app.page.url().startsWith(server.url + "?drive"), "still on the app's page");
    };
    const shows = async (path) => assert.equal(await active(app, path), true, path);
    // Each screen, and where its back key leads.
    await click(app, "StartBtn");
    await back();
    await shows("mainScreenPanel");
    await click(app, "Settings");
    await back();
    await shows("mainScreenPanel");
    await click(app, "StartBtn");
    await click(app, "CategaryPracticBtn");
    await back();
    await shows("CategarySelectionPanel");
    await click(app, "CategarySignsBtn");
    await click(app, "cautonarySignsBtn");
    await back();
    await shows("SignsPanel");
    await back();
    await back();
    await shows("mainScreenPanel");
    await click(app, "TimedExam");
    await until(app, "the exam", async () => (await scene(app)) === "ExamScene");
    await back();
    await until(app, "home", async () => (await scene(app)) === "HomeScene");
    await shows("mainScreenPanel");
    await click(app, "LLTest");
    await until(app, "the practice test", async () => (await scene(app)) === "DriveTest");
    await back();
    assert.equal(await scene(app), "DriveTest", "the practice test keeps its screen, as with the key");
    const presses = (await app.page.evaluate(() => Module.llPhone)).backPresses;
    assert.equal(presses, 8);
  });
  await withPhone(PHONE, async (app) => {
    await app.page.goto(blank);
    await app.page.goto(server.url + "?drive");
    await app.page.waitForFunction(() => window.Module && window.Module.llStarted);
    await app.page.evaluate(() => Module.llKeepHistoryEntry());
    await ok(app, { cmd: "setPref", key: "SelectedTrack", value: 0 });
    await goHome(app);
    await turn(app, 915, 412);  // to drive
    await toLevel(app, 1);
    await step(app, 30);
    await app.page.goBack();
    await step(app, 3);
    assert.equal(await active(app, "settingPnl"), true, "a level pauses");
    await click(app, "Home");
    await until(app, "home", async () => (await scene(app)) === "HomeScene");
    await app.page.goBack();
    await until(app, "the exit screen", async () => (await scene(app)) === "ExitScene");
    await app.page.goBack();
    await step(app, 3);
    assert.equal(await scene(app), "ExitScene", "the exit screen has no back of its own");
    assert.ok(app.page.url().includes("?drive"));
    await tap(app, "exitYes");
    await app.page.waitForURL(blank);
  });
});

test("no browser gesture over the app, and the keypad without the system keyboard", async () => {
  // A lookup service named (none answers): the lookup is offered.
  const configured = await serveSite(site, {
    lookup: { baseUrl: "http://127.0.0.1:9", account: "learner", password: "not-used" } });
  try { await withPhone(PHONE, async (app, browser) => {
    await goHome(app);
    const page = app.page;
    const css = await page.evaluate(() => {
      const c = getComputedStyle(document.getElementById("canvas"));
      const b = getComputedStyle(document.body);
      return { canvas: c.touchAction, body: b.overscrollBehaviorY, select: b.userSelect,
               viewport: document.querySelector("meta[name=viewport]").content };
    });
    assert.equal(css.canvas, "none");
    assert.equal(css.body, "none", "no pull to refresh");
    assert.equal(css.select, "none");
    assert.match(css.viewport, /user-scalable=no/);
    // A pinch and a double tap over the canvas (between the home screen's
    // tagline and its buttons, out of every control's reach): the page does
    // not zoom or move.
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send("Input.dispatchTouchEvent", { type: "touchStart",
      touchPoints: [{ x: 180, y: 200, id: 1 }, { x: 230, y: 215, id: 2 }] });
    for (let k = 1; k <= 5; k++)
      await cdp.send("Input.dispatchTouchEvent", { type: "touchMove",
        touchPoints: [{ x: 180 - 20 * k, y: 200 - 20 * k, id: 1 }, { x: 230 + 20 * k, y: 215 + 20 * k, id: 2 }] });
    await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    await page.touchscreen.tap(200, 210);
    await page.touchscreen.tap(200, 210);
    // Each finger's presses and releases are taken one a frame.
    await step(app, 12);
    const view = await page.evaluate(() => ({ scale: visualViewport.scale, x: scrollX, y: scrollY }));
    assert.deepEqual(view, { scale: 1, x: 0, y: 0 });

    // The lookup's own keypad types; nothing on the page takes text.
    await click(app, "RTOtosearch");
    await until(app, "the lookup", async () => (await scene(app)) === "RtoSearch");
    for (const key of ["U", "P", "3", "2"]) await tap(app, `alphabetFunction:${key}`);
    assert.match(await text(app, "Veh_Numb"), /^UP32/);
    const focus = await page.evaluate(() => {
      const a = document.activeElement;
      return { tag: a.tagName, editable: a.isContentEditable, inputs: document.querySelectorAll("input, textarea").length };
    });
    assert.notEqual(focus.tag, "INPUT");
    assert.notEqual(focus.tag, "TEXTAREA");
    assert.equal(focus.editable, false);
    assert.equal(focus.inputs, 0, "no text field for a system keyboard to open on");
  }, { url: configured.url }); } finally { await configured.close(); }
});

test("the app installs: a manifest with its icons, a service worker, storage asked to be kept", async () => {
  await withPhone(PHONE, async (app) => {
    const page = app.page;
    const manifest = await page.evaluate(async () => {
      const link = document.querySelector("link[rel=manifest]");
      const m = await (await fetch(link.href)).json();
      const sizes = [];
      for (const icon of m.icons) {
        const blob = await (await fetch(icon.src)).blob();
        const bitmap = await createImageBitmap(blob);
        sizes.push([icon.sizes, `${bitmap.width}x${bitmap.height}`]);
      }
      return { ...m, sizes };
    });
    assert.equal(manifest.name, "Learner Lane");
    assert.equal(manifest.display, "standalone");
    assert.ok(manifest.theme_color && manifest.background_color);
    for (const [declared, real] of manifest.sizes) assert.equal(real, declared);
    assert.ok(manifest.sizes.some(([s]) => s === "192x192") && manifest.sizes.some(([s]) => s === "512x512"));
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null || Module.llOffline.registered);
    const phone = await page.evaluate(() => Module.llPhone);
    assert.equal(phone.persistAsked, true, "the browser was asked to keep the storage");
    // Installable, so the app offers to be installed, in its own words;
    // "Not now" puts the offer away for good.
    await page.waitForFunction(() => Module.llPhone.installOffered, null, { timeout: 30000 });
    const offer = page.locator("#install");
    assert.equal(await offer.isVisible(), true);
    assert.match(await offer.locator("span").textContent(), /Install Learner Lane/);
    await offer.locator("button").first().click();
    assert.equal(await offer.isVisible(), false);
    assert.equal(await page.evaluate(() => localStorage.getItem("ll-install")), "refused");
  });
});

// The site copied to a folder of the test's, served from it.
function copySite() {
  const dir = mkdtempSync(join(tmpdir(), "ll-site-"));
  cpSync(site, dir, { recursive: true });
  return dir;
}

async function installed(page) {
  await page.waitForFunction(async () => {
    const reg = await navigator.serviceWorker.getRegistration();
    return !!(reg && reg.active && navigator.serviceWorker.controller);
  }, null, { timeout: 120000, polling: 250 });
}

test("an offline cold start reaches home and a practice test", async () => {
  const profile = mkdtempSync(join(tmpdir(), "ll-profile-"));
  const own = copySite();
  const online = await serveSite(own);
  const port = new URL(online.url).port;
  try {
    await withPhone(PHONE, async (app) => {
      await installed(app.page);
      await goHome(app);
    }, { profile, url: online.url });
    await online.close();  // no server at all: the port refuses
    await withPhone(PHONE, async (app) => {
      await goHome(app);
      await click(app, "LLTest");
      await until(app, "the practice test", async () => (await scene(app)) === "DriveTest");
      assert.equal(await text(app, "QueCntText"), "1/20");
      await click(app, "Option1/check:Option1Text");
      await click(app, "questionPnl/next");
      assert.equal(await text(app, "QueCntText"), "2/20");
    }, { profile, url: `http://127.0.0.1:${port}/` });
  } finally {
    rmSync(profile, { recursive: true, force: true });
    rmSync(own, { recursive: true, force: true });
  }
});

test("a new version is found, fetched and taken on Reload without losing preferences", async () => {
  const profile = mkdtempSync(join(tmpdir(), "ll-profile-"));
  const own = copySite();
  const served = await serveSite(own);
  try {
    await withPhone(PHONE, async (app) => {
      const page = app.page;
      await installed(page);
      await goHome(app);
      await click(app, "Settings");
      await click(app, "SetLanguage:1");
      await ok(app, { cmd: "setPref", key: "kept", value: 7 });
      await page.waitForFunction(() => Module.llSaved());
      const before = await page.evaluate(async () => (await caches.keys()).sort());

      // A new version on the server: one page file changed, the worker made again.
      const marker = "window.llVersionMark = 2;\n";
      writeFileSync(join(own, "phone.js"), readFileSync(join(own, "phone.js"), "utf8") + marker);
      const kept = JSON.parse(/const FILES = (.*);/.exec(readFileSync(join(own, "sw.js"), "utf8"))[1])
        .filter((f) => f !== "./");
      execFileSync("python3", [join(root, "src/players/web/offline/make_sw.py"),
        join(root, "src/players/web/offline/sw.js.in"), own, ...kept]);
      await page.evaluate(() => Module.llCheckForUpdate());
      await page.waitForFunction(() => Module.llOffline.updateReady, null, { timeout: 120000 });
      await page.waitForSelector("#update:not([hidden])");
      assert.equal(await page.textContent("#update button"), "फिर से खोलें", "in the app's language");
      assert.equal(await page.evaluate(() => window.llVersionMark), undefined, "the old version runs on");
      await Promise.all([page.waitForEvent("load", { timeout: 120000 }), page.tap("#update button")]);
      await page.waitForFunction(() => window.Module && window.Module.llStarted, null, { timeout: 120000 });
      assert.equal(await page.evaluate(() => window.llVersionMark), 2, "the new version runs");
      const after = await page.evaluate(async () => (await caches.keys()).sort());
      assert.notDeepEqual(after, before, "the new version's cache replaced the old one");
      const prefs = (await ok(app, { cmd: "prefs" })).prefs;
      assert.equal(prefs.kept, 7);
      assert.equal(prefs.Language, 1);
    }, { profile, url: served.url });
  } finally {
    await served.close();
    rmSync(profile, { recursive: true, force: true });
    rmSync(own, { recursive: true, force: true });
  }
});
