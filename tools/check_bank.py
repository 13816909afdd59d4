#!/usr/bin/env python3
"""Validate the built-in question bank (assets/quiz/bank.json).

A bank that teaches and cannot be gamed. The checks:
  - the bank is JSON with a whole-number "version" and a "data" list;
  - every entry has an "id" of its own ("q" and four or more digits) that
    never changes: the learner's kept progress, mistakes and bookmarks refer
    to entries by it, so an edited entry keeps its id and a new entry takes
    a new one;
  - every entry has a Question, an Answer and exactly three distinct options,
    one of which is the Answer;
  - every entry has a topic listed in assets/quiz/topics.json and a short
    explanation (the rule and why; one or two sentences);
  - every "sign" names a picture listed in assets/signs/index.json whose SVG
    exists;
  - no question repeats another, word for word or nearly (a similarity check);
  - yes/no questions are about evenly split between "Yes" and "No";
  - the right answer is the longest option in under 38% of the entries, and in at least 25%
    (so that neither "pick the longest" nor "never the longest" pays);
  - the right answer is not always in the same place;
  - the bank has at least MIN_ENTRIES entries.

Usage: check_bank.py [--root DIR] [BANK]
Exit status 0 when there are no errors (warnings allowed), 1 otherwise.
"""

import argparse
import collections
import difflib
import json
import os
import re
import sys

OPTIONS_PER_ENTRY = 3
MAX_QUESTION_CHARS = 140  # about one line on a phone
MAX_OPTION_CHARS = 60
MAX_EXPLANATION_CHARS = 300  # two sentences at most
MIN_ENTRIES = 500
YES_NO_NO_SHARE = (0.40, 0.60)  # allowed share of "No" among yes/no questions
MAX_LONGEST_SHARE = 0.38  # the right answer is the strictly longest option...
MIN_LONGEST_SHARE = 0.25  # ...but not so seldom that "never the longest" pays
MIN_POSITION_SHARE = 0.22  # each of the three places holds at least this share of answers
PICTURE_GROUPS = ("mandatory", "cautionary", "informatory", "markings", "lights", "hand-signals")
KNOWN_KEYS = {"id", "Question", "Answer", "option", "sign", "topic", "explanation", "apart"}
ENTRY_ID = re.compile(r"q[0-9]{4,}")
ALLOWED_NON_ASCII = {"\u20b9"}  # the rupee sign
# Words whose presence or absence does not change what a question asks.
FILLER = set("""a an the this that these those is are was be do does did you your it its of to for
on in at by with what which who whom how when where why should must may can could would will
shall mean means meaning tell tells show shows here there""".split())


def normalise(text):
    """Lower-case, words only: catches copies that differ in case or punctuation."""
    return " ".join(re.findall(r"[a-z0-9]+", text.lower()))


class Problems:
    def __init__(self):
        self.errors = []
        self.warnings = []

    def error(self, msg):
        self.errors.append(msg)

    def warn(self, msg):
        self.warnings.append(msg)


def load_json(path, what, problems):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError) as e:
        problems.error(f"cannot read {what} {path}: {e}")
        return None


def load_signs(root, problems):
    index = load_json(os.path.join(root, "assets", "signs", "index.json"), "the sign index",
                      problems)
    signs = {}
    for s in index.get("signs", []) if isinstance(index, dict) else []:
        if isinstance(s, dict) and isinstance(s.get("id"), str):
            signs[f"{s.get('group')}/{s['id']}"] = s
    return signs


def load_topics(root, problems):
    data = load_json(os.path.join(root, "assets", "quiz", "topics.json"), "the topic list",
                     problems)
    topics = [t.get("id") for t in data.get("topics", [])] if isinstance(data, dict) else []
    if not topics or not all(isinstance(t, str) and t for t in topics):
        problems.error('topics.json must hold a "topics" list of {"id", "name"}')
    return set(t for t in topics if isinstance(t, str))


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


def sentences(text):
    """Sentence count, not fooled by "Rs. 500" or "s.134"."""
    return len(re.findall(r"(?<!Rs)[.!?](?=\s+[A-Z]|$)", text.strip()))


def is_yes_no(options):
    return (any(re.match(r"Yes\b", o) for o in options)
            and any(re.match(r"No\b", o) for o in options))


def near_duplicates(entries):
    """Pairs (i, j) of entries that ask the same thing in nearly the same words.

    Questions about different pictures may share their words ("What does this
    sign mean?"). Otherwise two stems are near-duplicates when they differ only
    in filler words, or when one word is added or dropped and the right answer
    is the same ("What does a red light mean?" / "What does a steady red light
    mean?"). Stems that swap one fact for another ("a car" / "a bus") are
    different questions.
    """
    by_sign = collections.defaultdict(list)
    for i, q, a, sign in entries:
        by_sign[sign].append((i, normalise(q), normalise(a)))
    pairs = []
    for group in by_sign.values():
        for x in range(len(group)):
            i, qi, ai = group[x]
            wi = set(qi.split())
            for y in range(x + 1, len(group)):
                j, qj, aj = group[y]
                if qi == qj:
                    continue  # an exact repeat is reported on its own
                wj = set(qj.split())
                diff = wi ^ wj
                if diff <= FILLER:
                    pairs.append((i, j))
                elif (len(diff) == 1 and ai == aj
                      and difflib.SequenceMatcher(None, qi, qj).ratio() >= 0.9):
                    pairs.append((i, j))
    return pairs


def check_bank(bank, signs, topics, root, problems):
    """Returns the statistics printed at the end."""
    stats = {"positions": collections.Counter(), "groups": collections.Counter(),
             "topics": collections.Counter(), "total": 0, "yes": 0, "no": 0, "longest": 0}
    if not isinstance(bank, dict) or not isinstance(bank.get("data"), list):
        problems.error('root must be an object with a "data" list')
        return stats
    extra = set(bank) - {"data", "version"}
    if extra:
        problems.error(f"unexpected root members: {sorted(extra)}")
    version = bank.get("version")
    if not isinstance(version, int) or isinstance(version, bool) or version < 1:
        problems.error('root "version" must be a whole number of at least 1')

    seen_questions = {}
    seen_pairs = {}
    seen_ids = {}
    stems = []
    for i, entry in enumerate(bank["data"]):
        where = f"entry {i}"
        stats["total"] += 1
        if not isinstance(entry, dict):
            problems.error(f"{where}: not an object")
            continue
        for key in sorted(set(entry) - KNOWN_KEYS):
            problems.error(f"{where}: unknown member {key!r}")
        entry_id = entry.get("id")
        if not isinstance(entry_id, str) or not ENTRY_ID.fullmatch(entry_id):
            problems.error(f"{where}: id must be 'q' and four or more digits, got {entry_id!r}")
        elif entry_id in seen_ids:
            problems.error(f"{where}: id {entry_id!r} is entry {seen_ids[entry_id]}'s too")
        else:
            seen_ids[entry_id] = i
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
            if all(len(a) > len(o) for o in opts if o != a):
                stats["longest"] += 1
            if is_yes_no(opts) and re.match(r"(Yes|No)\b", a):
                stats["yes" if a.startswith("Yes") else "no"] += 1

        topic = entry.get("topic")
        if topic not in topics:
            problems.error(f"{where}: topic {topic!r} is not one of {sorted(topics)}")
        stats["topics"][topic] += 1
        expl = entry.get("explanation")
        if check_text(f"{where} explanation", expl, MAX_EXPLANATION_CHARS, problems):
            if sentences(expl) > 2:
                problems.error(f"{where}: explanation has more than two sentences: {expl!r}")
            if not expl.endswith("."):
                problems.error(f"{where}: explanation must end with a full stop: {expl!r}")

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
        stems.append((i, q, a if isinstance(a, str) else "", sign))

    data = bank["data"]
    for i, j in near_duplicates(stems):
        problems.error(f"entries {i} and {j} ask nearly the same question: "
                       f"{data[i]['Question']!r} / {data[j]['Question']!r}")

    total = stats["total"]
    if total < MIN_ENTRIES:
        problems.error(f"{total} entries; the bank needs at least {MIN_ENTRIES}")
    yes_no = stats["yes"] + stats["no"]
    if yes_no:
        share = stats["no"] / yes_no
        low, high = YES_NO_NO_SHARE
        if not low <= share <= high:
            problems.error(f"{stats['no']} of {yes_no} yes/no questions are answered \"No\" "
                           f"({share:.0%}); keep it between {low:.0%} and {high:.0%}")
    if total and not MIN_LONGEST_SHARE <= stats["longest"] / total < MAX_LONGEST_SHARE:
        problems.error(f"the right answer is the longest option in {stats['longest']} of "
                       f"{total} entries ({stats['longest'] / total:.0%}); keep it at least "
                       f"{MIN_LONGEST_SHARE:.0%} and under {MAX_LONGEST_SHARE:.0%}")
    for k in range(OPTIONS_PER_ENTRY):
        if total and stats["positions"][k] < MIN_POSITION_SHARE * total:
            problems.error(f"only {stats['positions'][k]} answers are option {k + 1}")
    return stats


def check_sign(where, sign, signs, root, problems):
    if not isinstance(sign, str) or sign.count("/") != 1:
        problems.error(f"{where}: sign must be 'group/id', got {sign!r}")
        return None
    group, _ = sign.split("/")
    if group not in PICTURE_GROUPS:
        problems.error(f"{where}: unknown sign group {group!r}")
        return None
    if sign not in signs:
        problems.error(f"{where}: sign {sign!r} is not listed in assets/signs/index.json")
    elif not os.path.isfile(os.path.join(root, "assets", "signs", sign + ".svg")):
        problems.error(f"{where}: no art at assets/signs/{sign}.svg")
    return group


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(here), help="repository root")
    parser.add_argument("bank", nargs="?", help="bank file (default: assets/quiz/bank.json)")
    args = parser.parse_args(argv)
    bank_path = args.bank or os.path.join(args.root, "assets", "quiz", "bank.json")

    problems = Problems()
    bank = load_json(bank_path, "the bank", problems)
    if bank is None:
        print(f"error: {problems.errors[0]}")
        return 1
    signs = load_signs(args.root, problems)
    topics = load_topics(args.root, problems)
    stats = check_bank(bank, signs, topics, args.root, problems)

    for w in problems.warnings:
        print(f"warning: {w}")
    for e in problems.errors:
        print(f"error: {e}")
    groups = stats["groups"]
    total = stats["total"] or 1
    with_sign = sum(n for g, n in groups.items() if g != "no sign")
    print(f"entries: {stats['total']}  without picture: {groups['no sign']}  "
          f"with picture: {with_sign}")
    for g in PICTURE_GROUPS + ("unknown",):
        if groups[g]:
            print(f"  picture/{g}: {groups[g]}")
    print("topics: " + "  ".join(f"{t}: {n}" for t, n in sorted(stats["topics"].items(),
                                                               key=lambda x: str(x[0]))))
    pos = stats["positions"]
    print("answer position: " + "  ".join(f"{n}: {pos[i]}" for i, n in
                                          enumerate(("first", "second", "third"))))
    print(f"yes/no questions: {stats['yes'] + stats['no']} ({stats['yes']} yes, "
          f"{stats['no']} no)  answer is the longest option: {stats['longest'] / total:.0%}")
    print(f"{len(problems.errors)} error(s), {len(problems.warnings)} warning(s)")
    return 1 if problems.errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
