// The web player's services against the stand-ins of tools/ (started from
// the desktop build on 127.0.0.1, another origin than the page's, so every
// answer is read under the browser's CORS rules): the vehicle lookup through
// the browser's fetch, and the hosted database's sign-in, renewal and event
// stream switching an advertisement on while the app runs.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { serveSite, launch, openDriven, startStandin, until, ok } from "./browser.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const site = process.env.LL_WEB_SITE || join(root, "build", "web", "site");
let server;

before(async () => { server = await serveSite(site); });
after(async () => { await server.close(); });

async function withApp(settings, fn) {
  server.settings(settings);
  const browser = await launch();
  try {
    await fn(await openDriven(browser.context, server.url));
  } finally {
    await browser.close();
  }
}

const field = async (app, script, name) => (await ok(app, { cmd: "field", script, field: name })).value;
const active = async (app, path) => (await ok(app, { cmd: "get", path })).active;
const text = async (app, path) => (await ok(app, { cmd: "get", path })).text;

async function goHome(app) {
  await ok(app, { cmd: "wait", seconds: 5.1 });
  await ok(app, { cmd: "step", frames: 2 });
  assert.equal((await ok(app, { cmd: "scene" })).scene, "HomeScene");
}

async function search(app, number) {
  for (const c of number) await ok(app, { cmd: "click", path: `alphabetFunction:${c}` });
  await ok(app, { cmd: "click", path: "keyboardon/request" });
  assert.ok(await until(app, async () => !(await active(app, "Canvas/loading")) ||
                                         await active(app, "loading/lookupMessage")),
            "the lookup ends");
}

test("the lookup asks the stand-in through the browser, keeps the number and says when the service cannot be reached", async () => {
  const service = await startStandin("lookup-standin", ["--account", "webacc", "--password", "Web12345"]);
  try {
    const settings = { lookup: { baseUrl: service.url, account: "webacc", password: "Web12345" },
                       reportEmail: "reports@example.invalid" };
    await withApp(settings, async (app) => {
      await goHome(app);
      await ok(app, { cmd: "click", path: "RTOtosearch" });
      await ok(app, { cmd: "step", frames: 3 });
      await search(app, "AP09AB1234");
      assert.equal(await text(app, "Details/owner/Value"), "Meera Kulkarni");
      assert.equal(await text(app, "Details/fuel_type/Value"), "PETROL");
      const kept = JSON.parse(Buffer.from(await app.page.evaluate(() => window.llReadFile("/data/vehdata.json"))).toString());
      assert.deepEqual(kept.vehInfoData, ["AP09AB1234"]);
      // Wrong details are reported by mail, through the browser's mail handler.
      await ok(app, { cmd: "click", path: "Incorrectsendmail" });
      const opened = (await ok(app, { cmd: "opened" })).urls;
      assert.equal(opened.length, 1);
      assert.match(opened[0], /^mailto:reports@example\.invalid\?/);
    });
    // A service that does not answer (here: nothing listens) is, to the page,
    // one that cannot be reached from it.
    const closed = new URL(service.url);
    await service.close();
    await withApp({ lookup: { baseUrl: closed.origin, account: "webacc", password: "Web12345" } }, async (app) => {
      await goHome(app);
      await ok(app, { cmd: "click", path: "RTOtosearch" });
      await ok(app, { cmd: "step", frames: 3 });
      await search(app, "AP09AB1234");
      assert.equal(await text(app, "loading/lookupMessage"),
                   "The lookup service cannot be reached from this page. Check the internet connection and try again.");
      assert.equal(await active(app, "retryUpload"), true);
    });
  } finally {
    await service.close();
  }
});

test("the hosted database's stream switches the launch interstitial on during the run and survives a dropped stream and a revoked sign-in", async () => {
  const db = await startStandin("remote-standin", ["--api-key", "web-key"]);
  const set = (path, value) => db.control(`/_standin/set?path=${path}`, JSON.stringify(value));
  try {
    const settings = { remote: { databaseUrl: db.url, apiKey: "web-key", identityUrl: db.url, tokenUrl: db.url },
                       ads: { loadDelay: "0.2", videoSeconds: "1" } };
    await withApp(settings, async (app) => {
      const record = () => field(app, "FirebaseManager", "firbaseConfig");
      const arrived = (key, value) => until(app, async () => (await record())[key] === value, 20);
      await goHome(app);
      // Signed in through fetch and reading the stream: the promoted apps are there.
      assert.ok(await until(app, async () => (await field(app, "FirebaseManager", "ourAppInterstitialsList") || []).length === 3),
                "the database's promoted apps arrive");
      assert.deepEqual((await ok(app, { cmd: "ads" })).shows, []);

      await set("enableInterstitials", "true");
      await set("interstitialOnLaunch", "true");
      assert.ok(await arrived("enableInterstitials", "true"));
      assert.ok(await arrived("interstitialOnLaunch", "true"));
      // The next start of the home screen shows the launch interstitial, once.
      await ok(app, { cmd: "click", path: "Exit" });
      await ok(app, { cmd: "step", frames: 2 });
      await ok(app, { cmd: "click", path: "exitNo" });
      await ok(app, { cmd: "step", frames: 3 });
      const ads = await ok(app, { cmd: "ads" });
      assert.equal(ads.showing, "interstitial");
      assert.equal(ads.shows.length, 1);
      assert.equal((await record()).interstitialOnLaunch, "false", "used once");

      // The stream dropped without a word: it is opened again and brings what changed.
      await db.control("/_standin/drop");
      await set("ratingFrequency", 5);
      assert.ok(await arrived("ratingFrequency", 5), "a change after the drop arrives");
      // Every token revoked: the stream says so, the sign-in is renewed through fetch.
      await db.control("/_standin/revoke");
      await set("ratingFrequency", 6);
      assert.ok(await arrived("ratingFrequency", 6), "a change after the revocation arrives");
      const lines = (await ok(app, { cmd: "log", since: 0 })).lines.map((l) => l.text);
      assert.ok(lines.some((l) => /was revoked; renewing it/.test(l)), lines.join("\n"));
      assert.ok(!lines.some((l) => l.includes("web-key")), "the key is never logged");
    });
  } finally {
    await db.close();
  }
});

test("a web address opens in a new tab that cannot reach back into the page, and an answer buzzes through the Vibration API", async () => {
  await withApp({ developerPage: `${server.url}icon-192.png` }, async (app) => {
    // What the page hands the browser's Vibration API, kept for the test.
    await app.page.evaluate(() => {
      window.llBuzzes = [];
      navigator.vibrate = (pattern) => { window.llBuzzes.push(pattern); return true; };
    });
    await goHome(app);
    const tab = app.page.context().waitForEvent("page");
    await ok(app, { cmd: "click", path: "More" });
    const opened = await tab;
    await opened.waitForLoadState();
    assert.equal(opened.url(), `${server.url}icon-192.png`);
    assert.equal(await opened.evaluate(() => window.opener), null, "noopener");
    assert.deepEqual((await ok(app, { cmd: "opened" })).urls, [`${server.url}icon-192.png`]);
    await opened.close();

    await ok(app, { cmd: "click", path: "LLTest" });
    assert.ok(await until(app, async () => (await ok(app, { cmd: "scene" })).scene === "DriveTest"));
    await ok(app, { cmd: "click", path: "Option1/check:Option1Text" });
    assert.deepEqual(await app.page.evaluate(() => window.llBuzzes), [60]);
  });
});

// The start of a PNG picture: the signature and the header chunk.
function pngHeader(width, height) {
  const b = Buffer.alloc(33 + 1000);
  Buffer.from("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", "latin1").copy(b);
  b.writeUInt32BE(width, 16);
  b.writeUInt32BE(height, 20);
  b.set([8, 6, 0, 0, 0], 24);
  return b;
}

test("the browser's web layer fetches only the addresses and takes only the pictures the desktop's does", async () => {
  // A picture host of another origin, answering with the CORS header.
  const fine = readFileSync(join(root, "tests", "fixtures", "promo", "interstitial.png"));
  const pictures = createServer((req, res) => {
    // 1 KB that claims 20000×20000 pixels (1.6 GB once decoded).
    const body = req.url === "/fine.png" ? fine : req.url === "/huge.png" ? pngHeader(20000, 20000) : null;
    res.writeHead(body ? 200 : 404, { "Content-Type": "image/png", "Access-Control-Allow-Origin": "*" });
    res.end(body);
  });
  await new Promise((ok) => pictures.listen(0, "127.0.0.1", ok));
  const host = `127.0.0.1:${pictures.address().port}`;
  try {
    await withApp({}, async (app) => {
      await goHome(app);
      const show = async (icon) => {
        const since = (await ok(app, { cmd: "log", since: 0 })).next;
        await ok(app, { cmd: "setField", script: "FirebaseManager", field: "ourAppInterstitialsList",
                        value: [{ icon, link: "https://example.org/app" }] });
        await ok(app, { cmd: "setPref", key: "OurAdIdtoShow", value: 0 });
        await ok(app, { cmd: "call", script: "AdsManager", op: "ShowOurInterstitialAd" });
        assert.ok(await until(app, async () => (await active(app, "AdsManager/ourAd")) ||
          (await ok(app, { cmd: "log", since })).lines.some((l) => l.text.startsWith("Our-app interstitial:"))));
        const shown = await active(app, "AdsManager/ourAd");
        if (shown) await ok(app, { cmd: "click", path: "CloseOurAppInterstitial" });
        const said = (await ok(app, { cmd: "log", since })).lines.map((l) => l.text)
          .filter((l) => l.startsWith("Our-app interstitial:"));
        return { shown, said };
      };
      assert.deepEqual(await show(`http://${host}/fine.png`), { shown: true, said: [] });
      assert.deepEqual(await show(`http://${host}/huge.png`), {
        shown: false, said: ["Our-app interstitial: the picture is too large (20000×20000; at most 4096×4096)"] });
      assert.deepEqual(await show(`http://viewer:secret@${host}/fine.png`), {
        shown: false,
        said: ["Our-app interstitial: the address is not fetched: it holds a user name or password before its host"] });
    });
  } finally {
    await new Promise((ok) => pictures.close(ok));
  }
});

// The desktop's database client once renewed and reconnected with no pause
// and signed up anew each time against such a service; the browser's keeps
// the same pacing: growing pauses, and one new account a run.
test("a service that revokes every token and refuses every renewal gets one more sign-up and growing pauses", async () => {
  const db = await startStandin("remote-standin", ["--api-key", "web-key"]);
  const state = async () => (await fetch(`${db.url}/_standin/state`)).json();
  try {
    const settings = { remote: { databaseUrl: db.url, apiKey: "web-key", identityUrl: db.url, tokenUrl: db.url } };
    await withApp(settings, async (app) => {
      await goHome(app);
      const apps = async () => (await field(app, "FirebaseManager", "ourAppInterstitialsList") || []).length;
      assert.ok(await until(app, async () => await apps() === 3), "the database's promoted apps arrive");
      await db.control("/_standin/refuserenewals?on=true");
      const end = Date.now() + 5000;
      while (Date.now() < end) {
        await db.control("/_standin/revoke");
        await app.drive({ cmd: "step", frames: 1 });
        await new Promise((ok) => setTimeout(ok, 20));
      }
      const s = await state();
      assert.ok(s.signUps <= 2, `the first sign-in and one more, not ${s.signUps}`);
      assert.ok(s.streamsOpened <= 4, `streams opened ${s.streamsOpened} times in 5 s`);
      const lines = (await ok(app, { cmd: "log", since: 0 })).lines.map((l) => l.text);
      assert.ok(lines.some((l) => l.includes("a new sign-in was made once in this run already")), lines.join("\n"));
      // Once the service behaves, the stream comes back with what changed.
      await db.control("/_standin/refuserenewals?on=false");
      await db.control("/_standin/set?path=ratingFrequency", "7");
      assert.ok(await until(app, async () => (await field(app, "FirebaseManager", "firbaseConfig")).ratingFrequency === 7, 30),
                "a change after the service recovers arrives");
    });
  } finally {
    await db.close();
  }
});
