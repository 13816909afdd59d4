#!/usr/bin/env python3
"""Writes the site's service worker (sw.js) from its template: the files it
keeps and a version made of their contents, so any change to the site is a
new version the browser fetches."""
import argparse
import hashlib
import json
import pathlib


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("template")
    ap.add_argument("site")
    ap.add_argument("files", nargs="+", help="the site's files, relative to it")
    ap.add_argument("--later", action="append", default=[],
                    help="a file kept once the page first asks for it, not at install")
    args = ap.parse_intermixed_args()
    site = pathlib.Path(args.site)
    digest = hashlib.sha256()
    for name in sorted(args.files + args.later):
        digest.update(name.encode() + b"\0" + (site / name).read_bytes() + b"\0")
    files = ["./"] + sorted(args.files)
    text = pathlib.Path(args.template).read_text(encoding="utf-8")
    text = text.replace("@VERSION@", digest.hexdigest()[:16]).replace("@FILES@", json.dumps(files))
    text = text.replace("@LATER@", json.dumps(sorted(args.later)))
    out = site / "sw.js"
    if not out.exists() or out.read_text(encoding="utf-8") != text:
        out.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
