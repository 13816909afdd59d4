// Shared by the browser tests and benchmarks: a static server of the site on
// 127.0.0.1 (with the settings file a test gives), Debian's chromium
// started headless on software WebGL2, the page's driver, and beside them
// the desktop player and the services' stand-ins from the desktop build, so
// one scenario runs on both players.
import assert from "node:assert/strict";
import { chromium } from "playwright-core";
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createInterface } from "node:readline";
import { tmpdir } from "node:os";
import { dirname, join, extname, normalize, sep } from "node:path";
import { fileURLToPath } from "node:url";

const types = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css",
  ".wasm": "application/wasm", ".png": "image/png", ".json": "application/json",
  ".data": "application/octet-stream",
};

// Serves `site` on 127.0.0.1 (`port` 0: a free one) as a static host would:
// a file's brotli or gzip copy made by the build (FILE.br, FILE.gz) when the
// browser takes it, an ETag so a later start revalidates from the browser's
// cache (304). `settings` (an object), when given, is served as
// settings.json, else settings.json beside the site. Counts the bytes sent,
// so a benchmark can tell what a start downloads.
export async function serveSite(site, settings = null, port = 0) {
  const served = { bytes: 0, files: [] };
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, "http://x").pathname);
    if (path === "/settings.json" && settings) {
      res.writeHead(200, { "Content-Type": "application/json", "Cache-Control": "no-store" });
      res.end(JSON.stringify(settings));
      return;
    }
    const file = normalize(join(site, path === "/" ? "index.html" : path));
    if (!file.startsWith(normalize(site) + sep)) { res.writeHead(403); res.end(); return; }
    try {
      const info = await stat(file);
      if (!info.isFile()) throw new Error("not a file");
      const headers = { "Content-Type": types[extname(file)] || "application/octet-stream",
                        "Cache-Control": "no-cache", "Vary": "Accept-Encoding",
                        "ETag": `"${info.size.toString(16)}-${Math.floor(info.mtimeMs).toString(16)}"` };
      if (req.headers["if-none-match"] === headers.ETag) {
        res.writeHead(304, headers); res.end();
        served.files.push(path + " (304)");
        return;
      }
      const takes = String(req.headers["accept-encoding"] || "");
      let body = null;
      for (const [enc, ext] of [["br", ".br"], ["gzip", ".gz"]]) {
        if (!takes.includes(enc)) continue;
        try { body = await readFile(file + ext); headers["Content-Encoding"] = enc; break; } catch {}
      }
      if (!body) body = await readFile(file);
      res.writeHead(200, headers);
      res.end(req.method === "HEAD" ? undefined : body);
      served.bytes += body.length;
      served.files.push(path);
    } catch {
      res.writeHead(404); res.end();
    }
  });
  await new Promise((ok) => server.listen(port, "127.0.0.1", ok));
  const url = `http://127.0.0.1:${server.address().port}/`;
  return { url, served, settings: (s) => { settings = s; }, close: () => new Promise((ok) => server.close(ok)) };
}

// The chromium on PATH, or LL_CHROMIUM.
export function chromiumPath() {
  if (process.env.LL_CHROMIUM) return process.env.LL_CHROMIUM;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try { return execFileSync("which", [name], { encoding: "utf8" }).trim(); } catch {}
  }
  throw new Error("no chromium on PATH (install Debian's chromium, or set LL_CHROMIUM)");
}

// A browser with a profile folder of its own (kept between launches when
// `profile` is given, so a test can close and reopen the same browser), its
// page `width` × `height` CSS pixels at `scale` device pixels each, and
// `locale` its language. LL_CHROMIUM_ARGS adds switches (space-separated).
// `phone`: a touch screen of that pixel density ({dpr}), its browser a mobile one.
// `serviceWorkers: "block"` keeps the site's service worker out (a test that
// holds back a file from the page: served from the worker's copy, it would
// not wait).
export async function launch({ profile = null, width = 1280, height = 720, scale = 1, locale = "en-IN",
                               phone = null, serviceWorkers = "allow" } = {}) {
  const dir = profile || mkdtempSync(join(tmpdir(), "ll-chromium-"));
  const args = ["--use-gl=angle", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--no-first-run", "--disable-quic", "--autoplay-policy=no-user-gesture-required",
                `--lang=${locale}`,
                ...(process.env.LL_CHROMIUM_ARGS ? process.env.LL_CHROMIUM_ARGS.split(" ") : [])];
  const context = await chromium.launchPersistentContext(dir, {
    executablePath: chromiumPath(), headless: true, args, locale,
    viewport: { width, height }, deviceScaleFactor: phone ? phone.dpr : scale,
    hasTouch: !!phone, isMobile: !!phone, serviceWorkers,
  });
  return {
    context,
    close: async () => { await context.close(); if (!profile) rmSync(dir, { recursive: true, force: true }); },
  };
}

// Opens the page for the driver and waits for the app's first frame. The
// answer's drive(cmd) sends one driver command and resolves to its answer;
// screenshot() is the app's current frame as PNG bytes.
// `flags` adds to the address's query ("&live": the animation frames run too).
export async function openDriven(context, url, { timeout = 120000, page = null, flags = "" } = {}) {
  page = page || context.pages()[0] || await context.newPage();
  const log = [];
  page.on("console", (m) => log.push(m.text()));
  page.on("pageerror", (e) => log.push("page error: " + e.message));
  await page.goto(url + "?drive" + flags);
  try {
    await page.waitForFunction(() => window.Module && window.Module.llStarted, null, { timeout });
  } catch (e) {
    throw new Error("the app did not start: " + e.message + "\n" + log.join("\n"));
  }
  const drive = async (cmd) => {
    const line = typeof cmd === "string" ? cmd : JSON.stringify(cmd);
    const answer = await page.evaluate((l) => window.llDrive(l), line);
    return JSON.parse(answer);
  };
  const screenshot = async () => {
    const a = await drive({ cmd: "screenshot", file: "/tmp/frame.png" });
    if (!a.ok) throw new Error("screenshot: " + JSON.stringify(a));
    return Buffer.from(await page.evaluate(() => window.llReadFile("/tmp/frame.png")));
  };
  return { page, drive, screenshot, log };
}

// Runs frames until `ready` (an async function) holds, for at most `seconds`
// of real time: for what the network brings.
// One driver command that must succeed: its answer, or a failed assertion
// naming the command and what it answered.
export async function ok(app, cmd) {
  const a = await app.drive(cmd);
  assert.equal(a.ok, true, `${JSON.stringify(cmd)} answered ${JSON.stringify(a)}`);
  return a;
}

export async function until(app, ready, seconds = 15) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    if (await ready()) return true;
    if (Date.now() > end) return false;
    await app.drive({ cmd: "step", frames: 1 });
    await new Promise((ok) => setTimeout(ok, 5));
  }
}

// ---- the desktop player and the stand-ins, for the same scenarios ----

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");

// A program of the desktop build: LL_DESKTOP_BUILD (a build folder), else
// build/debug (which the test command builds first), else build/release.
export function desktopBuild(program) {
  const builds = process.env.LL_DESKTOP_BUILD ? [process.env.LL_DESKTOP_BUILD]
    : [join(root, "build", "debug"), join(root, "build", "release")];
  for (const b of builds) if (existsSync(join(b, program))) return join(b, program);
  throw new Error(`no ${program} in ${builds.join(" or ")}: build the desktop first (scripts/build debug)`);
}

// Answers lines one by one: each line a promise, taken in order.
function lineReader(stream) {
  const lines = [], waiting = [];
  createInterface({ input: stream }).on("line", (l) => {
    if (waiting.length) waiting.shift()(l); else lines.push(l);
  });
  return () => lines.length ? Promise.resolve(lines.shift()) : new Promise((ok) => waiting.push(ok));
}

// The desktop player's window under an Xvfb of its own (Mesa's software
// renderer), driven over stdin and stdout as `learner-lane --drive` is, with
// a fresh data folder, the settings given and `locale` as its LANG. It has
// the same drive(), screenshot() and close() as a page.
export async function startDesktop({ settings = null, locale = "en_IN.UTF-8", width = 1280, height = 720 } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "ll-desktop-"));
  const args = ["-a", "-s", `-screen 0 ${width}x${height}x24`, desktopBuild("learner-lane"),
                "--drive", "--window", "--data-dir", join(dir, "data")];
  if (settings) {
    writeFileSync(join(dir, "settings.json"), JSON.stringify(settings));
    args.push("--settings", join(dir, "settings.json"));
  }
  const env = { ...process.env, LANG: locale, LC_ALL: "", LC_MESSAGES: "" };
  delete env.DISPLAY;
  const child = spawn("xvfb-run", args, { env, stdio: ["pipe", "pipe", "pipe"], detached: true });
  const stderr = [];
  child.stderr.on("data", (d) => stderr.push(d.toString()));
  const exited = new Promise((ok) => child.on("exit", ok));
  const next = lineReader(child.stdout);
  const drive = async (cmd) => {
    child.stdin.write((typeof cmd === "string" ? cmd : JSON.stringify(cmd)) + "\n");
    const line = await Promise.race([next(), exited.then(() => null)]);
    if (line === null) throw new Error("the desktop player ended:\n" + stderr.join(""));
    return JSON.parse(line);
  };
  const shot = join(dir, "frame.png");
  const screenshot = async () => {
    const a = await drive({ cmd: "screenshot", file: shot });
    if (!a.ok) throw new Error("screenshot: " + JSON.stringify(a));
    return readFileSync(shot);
  };
  const close = async () => {
    if (child.exitCode === null) {
      child.stdin.end(JSON.stringify({ cmd: "quit" }) + "\n");
      const quit = await Promise.race([exited.then(() => true), new Promise((ok) => setTimeout(ok, 10000, false))]);
      if (!quit) { try { process.kill(-child.pid, "SIGKILL"); } catch {} await exited; }
    }
    rmSync(dir, { recursive: true, force: true });
  };
  return { drive, screenshot, close, log: stderr };
}

// A stand-in of tools/ (lookup-standin, remote-standin) from the desktop
// build, on a free port of 127.0.0.1; `url` is its address, control(path,
// body) POSTs to its control routes.
export async function startStandin(name, args) {
  const child = spawn(desktopBuild(`tools/${name}/${name}`), ["--port", "0", ...args],
                      { stdio: ["ignore", "pipe", "inherit"] });
  const next = lineReader(child.stdout);
  const first = await Promise.race([next(), new Promise((ok) => child.on("exit", () => ok("")))]);
  const m = /listening on (http:\/\/[0-9.:]+)/.exec(first);
  if (!m) { child.kill(); throw new Error(`${name} did not start: ${first}`); }
  const url = m[1];
  const control = async (path, body = "") => {
    const r = await fetch(url + path, { method: "POST", body });
    if (!r.ok) throw new Error(`${name} ${path}: HTTP ${r.status}`);
    return r.json();
  };
  const close = () => new Promise((ok) => {
    if (child.exitCode !== null) return ok();
    child.on("exit", ok);
    child.kill("SIGTERM");
  });
  return { url, control, close };
}

// How far two PNG pictures of the same size are apart, decoded by the
// browser (`page` any page of it): the mean over pixels of the largest
// channel difference (0-255), the share of pixels off by more than
// `off`, the largest difference, and the box round the pixels off.
export async function pictureDifference(page, a, b, off = 48) {
  return page.evaluate(async ([a, b, off]) => {
    const pixels = async (b64) => {
      const blob = await (await fetch("data:image/png;base64," + b64)).blob();
      const bmp = await createImageBitmap(blob, { colorSpaceConversion: "none", premultiplyAlpha: "none" });
      const c = new OffscreenCanvas(bmp.width, bmp.height).getContext("2d");
      c.drawImage(bmp, 0, 0);
      return c.getImageData(0, 0, bmp.width, bmp.height);
    };
    const [p, q] = [await pixels(a), await pixels(b)];
    if (p.width !== q.width || p.height !== q.height)
      return { size: `${p.width}x${p.height} against ${q.width}x${q.height}`, mean: 255, over: 1, max: 255 };
    let sum = 0, over = 0, max = 0, box = null;
    for (let i = 0; i < p.width * p.height; i++) {
      let d = 0;
      for (let k = 0; k < 3; k++) d = Math.max(d, Math.abs(p.data[4 * i + k] - q.data[4 * i + k]));
      sum += d;
      max = Math.max(max, d);
      if (d > off) {
        over++;
        const x = i % p.width, y = Math.floor(i / p.width);
        box = box ? [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)] : [x, y, x, y];
      }
    }
    const n = p.width * p.height;
    return { size: `${p.width}x${p.height}`, mean: sum / n, over: over / n, max, box };
  }, [a.toString("base64"), b.toString("base64"), off]);
}
