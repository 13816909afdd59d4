#!/usr/bin/env python3
"""Validate the built-in question bank (assets/quiz/bank.json).

Checks that the bank is valid JSON with a "data" list; that every entry has a
Question, an Answer and exactly three distinct options, one of which is the
Answer; that no question repeats another; and that every "sign" reference names
a sign listed in assets/signs/index.json. A sign whose SVG file is missing is
only a warning, because the art may still be in progress.

Usage: check_bank.py [--root DIR] [BANK]
Exit status 0 when there are no errors (warnings allowed), 1 otherwise.
"""

import argparse
import collections
import json
import os
import re
import sys

OPTIONS_PER_ENTRY = 3
MAX_QUESTION_CHARS = 140  # about one line on a phone
MAX_OPTION_CHARS = 60
SIGN_GROUPS = ("mandatory", "cautionary", "informatory")
KNOWN_KEYS = {"Question", "Answer", "option", "sign"}
ALLOWED_NON_ASCII = {"\u20b9"}  # the rupee sign


def normalise(text):
    """Lower-case, words only: catches copies that differ in case or punctuation."""
    return " ".join(re.findall(r"[a-z0-9]+", text.lower()))


def load_signs(root, problems):
    path = os.path.join(root, "assets", "signs", "index.json")
    try:
        with open(path, encoding="utf-8") as f:
            index = json.load(f)
    except (OSError, ValueError) as e:
        problems.warn(f"cannot read {path}: {e}; sign references not checked")
        return None
    signs = {}
    for s in index.get("signs", []) if isinstance(index, dict) else []:
        if isinstance(s, dict) and isinstance(s.get("id"), str):
            signs[f"{s.get('group')}/{s['id']}"] = s
    return signs


class Problems:
    def __init__(self):
        self.errors = []
        self.warnings = []

    def error(self, msg):
        self.errors.append(msg)

    def warn(self, msg):
        self.warnings.append(msg)


def check_text(where, text, limit, problems):
    if not isinstance(text, str) or not text.strip():
        problems.error(f"{where}: must be a non-empty string")
        return False
    if text != text.strip() or "  " in text:
        problems.error(f"{where}: stray spaces in {text!r}")
    odd = sorted({c for c in text if ord(c) > 126 and c not in ALLOWED_NON_ASCII})
    if odd or any(ord(c) < 32 for c in text):
        problems.error(f"{where}: characters outside plain ASCII {odd} in {text!r}")
    if len(text) >= limit:
        problems.warn(f"{where}: {len(text)} characters (aim for under {limit}): {text!r}")
    return True


def check_bank(bank, signs, root, problems):
    """Returns the statistics printed at the end."""
    stats = {"positions": collections.Counter(), "groups": collections.Counter(), "total": 0}
    if not isinstance(bank, dict) or not isinstance(bank.get("data"), list):
        problems.error('root must be an object with a "data" list')
        return stats
    if set(bank) != {"data"}:
        problems.error(f"unexpected root members: {sorted(set(bank) - {'data'})}")

    seen_questions = {}
    seen_pairs = {}
    for i, entry in enumerate(bank["data"]):
        where = f"entry {i}"
        stats["total"] += 1
        if not isinstance(entry, dict):
            problems.error(f"{where}: not an object")
            continue
        for key in sorted(set(entry) - KNOWN_KEYS):
            problems.error(f"{where}: unknown member {key!r}")
        q, a, opts = entry.get("Question"), entry.get("Answer"), entry.get("option")
        if not check_text(f"{where} Question", q, MAX_QUESTION_CHARS, problems):
            continue
        where = f"entry {i} ({q[:50]!r})"
        check_text(f"{where} Answer", a, MAX_OPTION_CHARS, problems)
        if not isinstance(opts, list) or len(opts) != OPTIONS_PER_ENTRY:
            problems.error(f"{where}: option must be a list of {OPTIONS_PER_ENTRY} strings")
            continue
        if not all(check_text(f"{where} option", o, MAX_OPTION_CHARS, problems) for o in opts):
            continue
        if len({normalise(o) for o in opts}) != len(opts):
            problems.error(f"{where}: options are not all different: {opts}")
        if a not in opts:
            problems.error(f"{where}: Answer {a!r} is not one of the options {opts}")
        else:
            stats["positions"][opts.index(a)] += 1

        sign = entry.get("sign")
        if sign is not None:
            group = check_sign(where, sign, signs, root, problems)
            stats["groups"][group or "unknown"] += 1
        else:
            stats["groups"]["no sign"] += 1

        # The same text may be asked of different pictures ("What does this sign mean?").
        key = (normalise(q), sign)
        if key in seen_questions:
            problems.error(f"{where}: repeats the question of entry {seen_questions[key]}")
        seen_questions.setdefault(key, i)
        pair = (normalise(q), normalise(a) if isinstance(a, str) else "")
        if pair in seen_pairs:
            problems.error(f"{where}: same question and answer as entry {seen_pairs[pair]}")
        seen_pairs.setdefault(pair, i)
    return stats


def check_sign(where, sign, signs, root, problems):
    if not isinstance(sign, str) or sign.count("/") != 1:
        problems.error(f"{where}: sign must be 'group/id', got {sign!r}")
        return None
    group, _ = sign.split("/")
    if group not in SIGN_GROUPS:
        problems.error(f"{where}: unknown sign group {group!r}")
        return None
    if signs is not None:
        if sign not in signs:
            problems.error(f"{where}: sign {sign!r} is not listed in assets/signs/index.json")
        elif not os.path.isfile(os.path.join(root, "assets", "signs", sign + ".svg")):
            problems.warn(f"{where}: no art yet at assets/signs/{sign}.svg")
    return group


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(here), help="repository root")
    parser.add_argument("bank", nargs="?", help="bank file (default: assets/quiz/bank.json)")
    args = parser.parse_args(argv)
    bank_path = args.bank or os.path.join(args.root, "assets", "quiz", "bank.json")

    problems = Problems()
    try:
        with open(bank_path, encoding="utf-8") as f:
            bank = json.load(f)
    except (OSError, ValueError) as e:
        print(f"error: cannot read {bank_path}: {e}")
        return 1
    signs = load_signs(args.root, problems)
    stats = check_bank(bank, signs, args.root, problems)

    for w in problems.warnings:
        print(f"warning: {w}")
    for e in problems.errors:
        print(f"error: {e}")
    groups = stats["groups"]
    with_sign = sum(n for g, n in groups.items() if g != "no sign")
    print(f"entries: {stats['total']}  without sign: {groups['no sign']}  with sign: {with_sign}")
    for g in SIGN_GROUPS + ("unknown",):
        if groups[g]:
            print(f"  sign/{g}: {groups[g]}")
    pos = stats["positions"]
    print("answer position: " + "  ".join(f"{n}: {pos[i]}" for i, n in
                                          enumerate(("first", "second", "third"))))
    print(f"{len(problems.errors)} error(s), {len(problems.warnings)} warning(s)")
    return 1 if problems.errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
