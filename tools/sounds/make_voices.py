#!/usr/bin/env python3
"""Makes the driving messages' voice clips from the string tables.

For every message the examiner says while driving (the keys "msg.*" and
"fault.*" of assets/strings/<lang>.json), speaks its text in that language
with Debian's espeak-ng into OUT/<lang>/<key>.wav. A key "say.<key>" gives the
words to speak where the shown text does not read well aloud. Texts with a
{placeholder} are left out (the app shows them, it does not say them).

Run by the build: make_voices.py --strings assets/strings --out build/art/voice
Without espeak-ng it says so and makes nothing: the app then shows the
messages without speaking them.
"""

import argparse
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys

# espeak-ng's voice for each table.
VOICES = {"en": "en-gb", "hi": "hi"}
SPOKEN = ("msg.", "fault.")


def clips(strings_dir):
    out = []
    for lang, voice in VOICES.items():
        path = os.path.join(strings_dir, lang + ".json")
        with open(path, encoding="utf-8") as f:
            table = json.load(f)["strings"]
        for key, text in table.items():
            if not key.startswith(SPOKEN):
                continue
            text = table.get("say." + key, text)
            if "{" in text:
                continue
            out.append((lang, voice, key, text))
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--strings", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--stamp", help="a file touched once every clip is made")
    args = ap.parse_args()
    espeak = shutil.which("espeak-ng")
    if not espeak:
        print("make_voices: espeak-ng is not installed (scripts/setup installs it); "
              "the driving messages will not be spoken", file=sys.stderr)
        return 0
    work = clips(args.strings)

    def make(item):
        lang, voice, key, text = item
        folder = os.path.join(args.out, lang)
        os.makedirs(folder, exist_ok=True)
        target = os.path.join(folder, key + ".wav")
        tmp = target + ".tmp"
        # The text goes as an argument, never through a shell.
        subprocess.run([espeak, "-v", voice, "-s", "150", "-w", tmp, "--", text], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        os.replace(tmp, target)

    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        list(pool.map(make, work))
    if args.stamp:
        with open(args.stamp, "w") as f:
            f.write("%d clips\n" % len(work))
    print("make_voices: %d clips in %s" % (len(work), args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
