#!/usr/bin/env python3
"""Checks the road-sign art against its index.

assets/signs/index.json lists every sign the study pages and the question bank may name, in the
order the study pages show them. This script makes sure the list and the SVG files agree and that
each file is one the build can rasterise on its own:

  - every entry has a lower-case kebab-case id (unique), a known group and a display name;
  - every entry has a meaning and the action it asks of a driver, each a sentence of plain text
    (the sign pages show them when a sign is tapped);
  - groups appear as one block each, in the order of GROUPS: the three groups of road signs
    (mandatory, cautionary, informatory), then the pictures the questions use that are not road
    signs (road markings, traffic lights, hand signals);
  - every entry has assets/signs/<group>/<id>.svg and every such file has an entry;
  - every file is well-formed XML with an <svg> root, viewBox "0 0 256 256", width and height 256;
  - nothing reaches outside the file (no href to another file or address, no url() other than #id).

Usage: check_signs.py [SIGNS_DIR]   (defaults to assets/signs next to this tools/ folder)
Exit status is 0 when everything holds, 1 otherwise; each problem is printed on its own line.
"""
import json
import os
import re
import sys
import xml.etree.ElementTree as ET

GROUPS = ("mandatory", "cautionary", "informatory", "markings", "lights", "hand-signals")
ID_RE = re.compile(r"^[a-z0-9]+(-[a-z0-9]+)*$")
SVG_NS = "{http://www.w3.org/2000/svg}"


def check_index(root, problems):
    path = os.path.join(root, "index.json")
    try:
        with open(path, encoding="utf-8") as fh:
            data = json.load(fh)
    except (OSError, ValueError) as err:
        problems.append(f"index.json: cannot read: {err}")
        return []
    signs = data.get("signs") if isinstance(data, dict) else None
    if not isinstance(signs, list):
        problems.append('index.json: expected an object with a "signs" list')
        return []

    entries, seen, last_group = [], set(), -1
    for n, sign in enumerate(signs):
        where = f"index.json entry {n}"
        if not isinstance(sign, dict):
            problems.append(f"{where}: not an object")
            continue
        sid, group, name = sign.get("id"), sign.get("group"), sign.get("name")
        if isinstance(sid, str):
            where += f" ({sid})"
        if not isinstance(sid, str) or not ID_RE.match(sid):
            problems.append(f"{where}: id must be lower-case kebab-case")
            continue
        if sid in seen:
            problems.append(f"{where}: duplicate id")
        seen.add(sid)
        if group not in GROUPS:
            problems.append(f"{where}: unknown group {group!r}")
            continue
        if GROUPS.index(group) < last_group:
            problems.append(f"{where}: {group} sign listed after a later group")
        last_group = max(last_group, GROUPS.index(group))
        if not isinstance(name, str) or not name.strip():
            problems.append(f"{where}: missing display name")
        for key in ("meaning", "action"):
            text = sign.get(key)
            if not isinstance(text, str) or not text.strip():
                problems.append(f"{where}: missing {key}")
            elif not text.endswith(".") or any(ord(c) > 126 or ord(c) < 32 for c in text):
                problems.append(f"{where}: {key} must be plain text ending with a full stop")
        entries.append((group, sid))
    return entries


def external_ref(value):
    """True when an attribute value points at something outside the file."""
    for ref in re.findall(r"url\(\s*['\"]?([^)'\"]*)", value):
        if not ref.startswith("#"):
            return True
    return False


def check_svg(path, rel, problems):
    try:
        tree = ET.parse(path)
    except ET.ParseError as err:
        problems.append(f"{rel}: not well-formed XML: {err}")
        return
    svg = tree.getroot()
    if svg.tag != SVG_NS + "svg":
        problems.append(f"{rel}: root element is not an SVG <svg>")
        return
    if " ".join(svg.get("viewBox", "").split()) != "0 0 256 256":
        problems.append(f"{rel}: viewBox must be 0 0 256 256")
    for attr in ("width", "height"):
        if svg.get(attr) not in ("256", "256px"):
            problems.append(f"{rel}: {attr} must be 256")
    for el in svg.iter():
        tag = el.tag.replace(SVG_NS, "")
        if tag in ("image", "script", "foreignObject"):
            problems.append(f"{rel}: <{tag}> is not allowed in sign art")
        for key, value in el.attrib.items():
            if key.endswith("href") and not value.startswith("#"):
                problems.append(f"{rel}: <{tag}> links outside the file ({value})")
            elif external_ref(value):
                problems.append(f"{rel}: <{tag}> {key} refers outside the file")
        if tag == "style" and el.text and ("@import" in el.text or external_ref(el.text)):
            problems.append(f"{rel}: <style> refers outside the file")


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    root = argv[1] if len(argv) > 1 else os.path.join(here, "..", "assets", "signs")
    problems = []
    entries = check_index(root, problems)
    listed = set(entries)

    on_disk = set()
    for dirpath, _dirs, files in os.walk(root):
        for fname in files:
            if not fname.endswith(".svg"):
                continue
            rel = os.path.relpath(os.path.join(dirpath, fname), root)
            parts = rel.split(os.sep)
            if len(parts) != 2 or parts[0] not in GROUPS:
                problems.append(f"{rel}: sign art belongs in one of {', '.join(GROUPS)}/")
                continue
            on_disk.add((parts[0], fname[:-4]))
            check_svg(os.path.join(dirpath, fname), rel, problems)

    for group, sid in entries:
        if (group, sid) not in on_disk:
            problems.append(f"index.json: {sid} has no file {group}/{sid}.svg")
    for group, sid in sorted(on_disk - listed):
        problems.append(f"{group}/{sid}.svg: not listed in index.json")

    for line in problems:
        print(line)
    if problems:
        print(f"check_signs: {len(problems)} problem(s)")
        return 1
    counts = {g: sum(1 for e in entries if e[0] == g) for g in GROUPS}
    print("check_signs: ok -", ", ".join(f"{n} {g}" for g, n in counts.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
