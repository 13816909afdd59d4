// Packs files for the web player's page into one download: NAME (the bytes
// of every file, one after another) and NAME.json (the list: the path each
// file takes in the page's file system, where its bytes start and end, and
// the whole size). player.js fetches both and writes the files before the
// app starts (or, for a later package, while it runs).
//
//   node pack.mjs OUT.data [--exclude .svg,.md] SRC@DEST ...
//
// SRC is a file or a folder (taken whole, its files in name order); DEST is
// its path in the page. A later SRC's file replaces an earlier one at the
// same path (the rasterised art goes over the assets' tree).
import { readdirSync, readFileSync, statSync, writeFileSync, renameSync } from "node:fs";
import { join, posix } from "node:path";

const args = process.argv.slice(2);
const out = args.shift();
let exclude = [];
const files = new Map();  // page path -> source file
const add = (src, dest) => {
  if (statSync(src).isDirectory()) {
    for (const name of readdirSync(src).sort()) add(join(src, name), posix.join(dest, name));
  } else if (!exclude.some((ext) => src.endsWith(ext))) {
    files.set(dest, src);
  }
};
while (args.length) {
  const a = args.shift();
  if (a === "--exclude") { exclude = args.shift().split(","); continue; }
  const at = a.lastIndexOf("@");
  if (at <= 0) throw new Error(`not SRC@DEST: ${a}`);
  add(a.slice(0, at), a.slice(at + 1));
}
const list = [];
const bodies = [];
let size = 0;
for (const [path, src] of files) {
  const body = readFileSync(src);
  list.push([path, size, size + body.length]);
  bodies.push(body);
  size += body.length;
}
// Written beside and renamed, so a build that stops leaves no half package.
writeFileSync(out + ".part", Buffer.concat(bodies, size));
writeFileSync(out + ".json.part", JSON.stringify({ size, files: list }));
renameSync(out + ".part", out);
renameSync(out + ".json.part", out + ".json");
