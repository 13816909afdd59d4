// Shared by the browser tests and benchmarks: a static server of the site on
// 127.0.0.1 (with the settings file a test gives), Debian's chromium
// started headless on software WebGL2, and the page's driver.
import { chromium } from "playwright-core";
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, extname, normalize } from "node:path";

const types = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css",
  ".wasm": "application/wasm", ".png": "image/png", ".json": "application/json",
  ".data": "application/octet-stream",
};

// Serves `site` on 127.0.0.1 (`port` 0: a free one); `settings` (an object),
// when given, is served as settings.json, else settings.json beside the site. Counts
// the bytes sent, so a benchmark can tell what a start downloads.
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
    if (!file.startsWith(normalize(site))) { res.writeHead(403); res.end(); return; }
    try {
      const body = await readFile(file);
      res.writeHead(200, { "Content-Type": types[extname(file)] || "application/octet-stream",
                           "Cache-Control": "no-cache" });
      res.end(body);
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
// `profile` is given, so a test can close and reopen the same browser).
export async function launch({ profile = null, width = 1280, height = 720 } = {}) {
  const dir = profile || mkdtempSync(join(tmpdir(), "ll-chromium-"));
  const args = ["--use-gl=angle", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--no-first-run", "--disable-quic", "--autoplay-policy=no-user-gesture-required"];
  const context = await chromium.launchPersistentContext(dir, {
    executablePath: chromiumPath(), headless: true, args,
    viewport: { width, height }, deviceScaleFactor: 1,
  });
  return {
    context,
    close: async () => { await context.close(); if (!profile) rmSync(dir, { recursive: true, force: true }); },
  };
}

// Opens the page for the driver and waits for the app's first frame.
export async function openDriven(context, url, { timeout = 120000 } = {}) {
  const page = context.pages()[0] || await context.newPage();
  const log = [];
  page.on("console", (m) => log.push(m.text()));
  page.on("pageerror", (e) => log.push("page error: " + e.message));
  await page.goto(url + "?drive");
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
  return { page, drive, log };
}
