// Writes FILE.br and FILE.gz beside each FILE given, the copies a static host
// sends a browser that takes them (brotli at its best, gzip at level 9), so
// the site's first download is about a third of its size. A copy is made
// again only when its file is newer.
import { readFileSync, writeFileSync, statSync, renameSync } from "node:fs";
import { brotliCompressSync, gzipSync, constants } from "node:zlib";

const newer = (a, b) => { try { return statSync(a).mtimeMs > statSync(b).mtimeMs; } catch { return true; } };
for (const file of process.argv.slice(2)) {
  const body = readFileSync(file);
  const copies = {
    ".br": () => brotliCompressSync(body, { params: {
      [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
      [constants.BROTLI_PARAM_SIZE_HINT]: body.length } }),
    ".gz": () => gzipSync(body, { level: 9 }),
  };
  for (const [ext, make] of Object.entries(copies)) {
    if (!newer(file, file + ext)) continue;
    writeFileSync(file + ext + ".part", make());
    renameSync(file + ext + ".part", file + ext);  // a host never serves half a copy
  }
}
