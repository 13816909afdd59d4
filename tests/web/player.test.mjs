// The web player in Debian's chromium (headless, software WebGL2), driven
// through the page's automation driver over the same JSON-lines commands as
// the desktop's. The site is the one `scripts/build web` made (LL_WEB_SITE,
// else build/web/site), served from 127.0.0.1.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { serveSite, launch, openDriven, until, ok } from "./browser.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const site = process.env.LL_WEB_SITE || join(root, "build", "web", "site");
let server;

before(async () => { server = await serveSite(site); });
after(async () => { await server.close(); });

// A fresh browser (its own profile) with the page open for the driver.
async function withApp(fn, { profile = null } = {}) {
  const browser = await launch({ profile });
  try {
    const app = await openDriven(browser.context, server.url);
    await fn(app, browser);
  } finally {
    await browser.close();
  }
}

const scene = async (app) => (await ok(app, { cmd: "scene" })).scene;
const text = async (app, path) => (await ok(app, { cmd: "get", path })).text;
const click = (app, path) => ok(app, { cmd: "click", path });

async function goHome(app) {
  await ok(app, { cmd: "wait", seconds: 5.1 });
  await ok(app, { cmd: "step", frames: 2 });
  assert.equal(await scene(app), "HomeScene");
}

// Home, then level 1 with its intro closed.
async function startLevel1(app) {
  await goHome(app);
  await click(app, "StartBtn");
  await click(app, "CategaryPracticBtn");
  await click(app, "SelectLevel:1");
  await ok(app, { cmd: "step", frames: 2 });
  assert.equal(await scene(app), "GameScene");
  await click(app, "close");
}

test("the splash leads home and a whole practice test is answered to its review", async () => {
  await withApp(async (app) => {
    await goHome(app);
    await click(app, "LLTest");
    for (let i = 0; i < 10 && (await scene(app)) !== "DriveTest"; i++) await ok(app, { cmd: "step", frames: 1 });
    assert.equal(await scene(app), "DriveTest");
    for (let q = 1; q <= 20; q++) {
      assert.equal(await text(app, "QueCntText"), `${q}/20`);
      const right = (await ok(app, { cmd: "field", script: "Questions", field: "checkAnswer" })).value;
      let choice = 0;
      for (let k = 1; k <= 3; k++)
        if ((await text(app, `check:Option${k}Text/Option${k}Text`)) === right) choice = k;
      assert.ok(choice, `question ${q} shows its right answer`);
      await click(app, `Option${choice}/check:Option${choice}Text`);
      await click(app, "questionPnl/next");
    }
    assert.equal(await text(app, "scorText"), "Score : 20");
    assert.equal((await ok(app, { cmd: "get", path: "resultPnl" })).active, true);
  });
});

test("a sign page shows its grid of signs with their names", async () => {
  await withApp(async (app) => {
    await goHome(app);
    await click(app, "StartBtn");
    await click(app, "CategarySignsBtn");
    await click(app, "mandatorySignsBtn");
    await ok(app, { cmd: "step", frames: 2 });
    const cell = "mandatorySignsPanel/Content/Grid/stop";
    assert.equal((await ok(app, { cmd: "get", path: cell + "/Picture" })).sprite, "signs/mandatory/stop");
    assert.equal(await text(app, cell + "/Name"), "Stop");
  });
});

test("the autopilot completes level 1 and the next level unlocks", async () => {
  await withApp(async (app) => {
    await startLevel1(app);
    await ok(app, { cmd: "call", script: "Autopilot", op: "Drive" });
    for (let s = 0; s < 200 && (await scene(app)) === "GameScene"; s++) await ok(app, { cmd: "step", frames: 60 });
    assert.equal(await scene(app), "LevelCompleted");
    assert.equal((await ok(app, { cmd: "prefs" })).prefs.LevelCompleted, 2);
  });
});

test("preferences and data files are kept across a reload and a browser restart", async () => {
  const profile = mkdtempSync(join(tmpdir(), "ll-profile-"));
  try {
    await withApp(async (app) => {
      await goHome(app);  // the splash installs DATA.json
      await ok(app, { cmd: "setPref", key: "webKept", value: 41 });
      await app.page.waitForFunction(() => Module.llSaved());
      await app.page.reload();
      await app.page.waitForFunction(() => window.Module && window.Module.llStarted);
      assert.equal((await ok(app, { cmd: "prefs" })).prefs.webKept, 41);
      await ok(app, { cmd: "setPref", key: "webKept", value: 42 });
      // The save to IndexedDB runs on its own after the command.
      await app.page.waitForFunction(() => Module.llSaved());
    }, { profile });
    await withApp(async (app) => {
      assert.equal((await ok(app, { cmd: "prefs" })).prefs.webKept, 42);
      const size = await app.page.evaluate(() => FS.stat("/data/DATA.json").size);
      assert.ok(size > 1000, "DATA.json is kept");
    }, { profile });
  } finally {
    rmSync(profile, { recursive: true, force: true });
  }
});

test("a save the browser's storage refuses is reported as a failed write is on the desktop; storage refused from the start is said once", async () => {
  await withApp(async (app) => {
    await goHome(app);
    await app.page.waitForFunction(() => Module.llSaved());
    // The quota reached: IndexedDB refuses every write from now on.
    await app.page.evaluate(() => {
      window.llPut = IDBObjectStore.prototype.put;
      IDBObjectStore.prototype.put = function () {
        throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
      };
    });
    await ok(app, { cmd: "setPref", key: "webFull", value: 1 });
    const shown = async () => (await app.drive({ cmd: "get", path: "Notices/CannotSave" })).active === true;
    assert.ok(await until(app, shown), "the app's notice says progress cannot be saved");
    const lines = (await ok(app, { cmd: "log", since: 0 })).lines.map((l) => l.text);
    assert.ok(lines.some((l) => /^Cannot save the data folder to the browser's storage \(QuotaExceededError/.test(l)),
              lines.join("\n"));
    assert.equal(await app.page.evaluate(() => Module.llSaved()), false, "not taken for saved");
    assert.equal(await app.page.isHidden("#notice"), true, "storage itself was granted");
    // Room again: the next save writes what the failed one did not.
    await app.page.evaluate(() => { IDBObjectStore.prototype.put = window.llPut; });
    await ok(app, { cmd: "setPref", key: "webRoom", value: 2 });
    await app.page.waitForFunction(() => Module.llSaved());
    await app.page.reload();
    await app.page.waitForFunction(() => window.Module && window.Module.llStarted);
    const prefs = (await ok(app, { cmd: "prefs" })).prefs;
    assert.equal(prefs.webFull, 1);
    assert.equal(prefs.webRoom, 2);
  });

  const browser = await launch();
  try {
    const page = await browser.context.newPage();
    await page.addInitScript(() => {
      indexedDB.open = () => { throw new DOMException("Storage is turned off.", "SecurityError"); };
    });
    const app = await openDriven(browser.context, server.url, { page });
    await goHome(app);
    await ok(app, { cmd: "setPref", key: "webGone", value: 3 });
    await ok(app, { cmd: "step", frames: 5 });
    assert.equal(await page.textContent("#notice"),
                 "This browser does not let the page keep data (a private window, or storage turned off): progress will not be kept.");
    assert.equal(await page.isVisible("#notice"), true);
    assert.notEqual((await app.drive({ cmd: "get", path: "Notices/CannotSave" })).active, true, "said once, by the page");
  } finally {
    await browser.close();
  }
});

test("the examiner's messages are spoken in the browser: the language's clips follow the first frame and a level's request finds its clip", async () => {
  await withApp(async (app) => {
    await startLevel1(app);
    await app.page.waitForFunction(() => Module.llPackages["voice-en"] === 2);
    const since = (await ok(app, { cmd: "log", since: 0 })).next;
    await ok(app, { cmd: "call", script: "DriveCoach", op: "say", value: "msg.zebra" });
    await ok(app, { cmd: "step", frames: 2 });
    assert.equal((await ok(app, { cmd: "field", script: "DriveCoach", field: "shown" })).value, "msg.zebra");
    const all = (await ok(app, { cmd: "log", since: 0 })).lines.map((l) => l.text);
    assert.ok(!all.some((l) => l.startsWith("No sound device")), all.join("\n"));
    const after = (await ok(app, { cmd: "log", since })).lines.map((l) => l.text);
    assert.deepEqual(after.filter((l) => l.startsWith("Sound ")), [], "the clip is found and played");
    assert.ok(await app.page.evaluate(() => FS.analyzePath("/assets/voice/en/msg.zebra.wav").exists));
    // Hindi's clips are a package of their own, fetched when first asked for.
    assert.equal(await app.page.evaluate(() => Module.llPackages["voice-hi"]), undefined);
    await app.page.evaluate(() => Module.llWantPackage("voice-hi"));
    await app.page.waitForFunction(() => Module.llPackages["voice-hi"] === 2);
    assert.ok(await app.page.evaluate(() => FS.analyzePath("/assets/voice/hi/msg.zebra.wav").exists));
  });
});
