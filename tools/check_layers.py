#!/usr/bin/env python3
"""Checks that the engine's modules (src/platform/<module>/) include only the
modules below them, so each builds without those above: the core without the
network layer, the model reader without GL, physics without the renderer,
the widgets without physics or the 3D pass.

Each module lists the modules it may include; a new way down is added here on
purpose, never by accident. Exit status 1 and one line per wrong include."""
import argparse
import pathlib
import re
import sys

ALLOWED = {
    "core": set(),
    "model": {"core"},
    "input": {"core"},
    "ui": {"core", "input"},  # the keyboard's focus and text fields read keys and typing
    "audio": {"core", "app"},
    "net": {"core", "app"},
    "remote": {"core", "app", "net"},
    "physics": {"core", "app", "model"},
    "render": {"core", "app", "model", "ui"},
    "ads": {"core", "app", "ui"},
    "vehicle": {"core", "app", "input", "model", "physics", "render", "ui"},
    "app": {"core", "ads", "audio", "input", "physics", "remote", "ui"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"platform/([a-z_]+)/', re.M)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--root", default=pathlib.Path(__file__).resolve().parent.parent)
    args = ap.parse_args()
    platform = pathlib.Path(args.root) / "src" / "platform"
    problems = []
    for module_dir in sorted(p for p in platform.iterdir() if p.is_dir()):
        module = module_dir.name
        if module not in ALLOWED:
            problems.append(f"src/platform/{module}/: a module this check does not know; "
                            "list what it may include in tools/check_layers.py")
            continue
        for f in sorted(module_dir.rglob("*")):
            if f.suffix not in (".h", ".cpp"):
                continue
            for m in INCLUDE.finditer(f.read_text(encoding="utf-8", errors="replace")):
                used = m.group(1)
                if used != module and used not in ALLOWED[module]:
                    line = f.read_text(encoding="utf-8", errors="replace")[: m.start()].count("\n") + 1
                    problems.append(f"{f.relative_to(args.root)}:{line}: {module} includes {used}, "
                                    f"which is not below it")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
