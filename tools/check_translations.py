#!/usr/bin/env python3
"""Checks that every text a user reads exists in Hindi beside English.

String tables (assets/strings/en.json, hi.json):
  - every English key has a Hindi text, and Hindi has no key English lacks;
  - no Hindi text equals its English one, unless its key is listed in the
    Hindi table's "sameAsEnglish" (names of languages, the product's name);
  - both texts carry the same {placeholders} and the same colour markup;
  - no key is given twice in a table.
Data with a Hindi copy beside it (the question bank, its topics, the exam
formats, the sign index: X.json and X.hi.json):
  - the same entries in the same order, with every value that is not a text
    (ids, groups, pictures, topics, numbers, the bank's version) equal;
  - every text (questions, options, explanations, names, meanings) in Hindi,
    not the English one unchanged unless listed in the copy's
    "sameAsEnglish" or without letters (a number, "112");
  - in the bank, each answer is among its entry's options, at the place the
    English answer has among the English options; in a yes/no question an
    option starts "हाँ" or "नहीं" where its English starts "Yes" or "No", so
    the answer's first word gives away no more in Hindi than in English.
The Hindi glossary (the table under "## Hindi glossary" in assets/quiz/NOTES.md):
  - wherever an English text of the data or of the string tables holds a
    glossary term, its Hindi text holds one of that term's Hindi forms, so
    that one thing has one name throughout.
Scenes (assets/scenes/**.json):
  - every "@key" names a key of the English table;
  - with --literal-texts, no text field holds a literal English text: it
    names a string instead.

Prints one line per problem and exits 1 when there is any.
Usage: check_translations.py [--root DIR] [--literal-texts]
"""
import argparse
import json
import os
import re
import sys

PLACEHOLDER = re.compile(r"\{(\w+)\}")
MARKUP = re.compile(r"</?color[^>]*>", re.IGNORECASE)
# Fields of scene components that hold texts a user reads.
TEXT_FIELD = re.compile(r'"(text|label|title|message|teaches|\w+(?:Text|Title|Format|Detail|Score))"\s*:\s*"((?:[^"\\]|\\.)*)"')
STRING_REF = re.compile(r'"@([^@"][^"]*)"')
DEVANAGARI = re.compile(r"[\u0900-\u097F]")


def load_json(path, problems):
    # A key given twice would silently lose one of its texts.
    def no_twice(pairs):
        seen = set()
        for k, _ in pairs:
            if k in seen:
                problems.append(f"{path}: the key '{k}' is given twice")
            seen.add(k)
        return dict(pairs)

    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f, object_pairs_hook=no_twice)
    except (OSError, ValueError) as e:
        problems.append(f"{path}: cannot be read: {e}")
        return None


def strip_comments(text):
    # Scene files allow // comments on lines of their own.
    return "\n".join("" if line.lstrip().startswith("//") else line for line in text.split("\n"))


def check_tables(root, problems):
    en_path = os.path.join(root, "assets/strings/en.json")
    hi_path = os.path.join(root, "assets/strings/hi.json")
    en, hi = load_json(en_path, problems), load_json(hi_path, problems)
    if en is None or hi is None:
        return {}
    en_s, hi_s = en.get("strings", {}), hi.get("strings", {})
    same = set(hi.get("sameAsEnglish", []))
    for key in sorted(same - set(en_s)):
        problems.append(f"{hi_path}: sameAsEnglish lists '{key}', which English does not have")
    for key, text in en_s.items():
        if not isinstance(text, str) or not text.strip():
            problems.append(f"{en_path}: '{key}' has no text")
            continue
        h = hi_s.get(key)
        if not isinstance(h, str) or not h.strip():
            problems.append(f"{hi_path}: no Hindi text for '{key}' (English: {text!r})")
            continue
        if h == text and key not in same:
            problems.append(f"{hi_path}: '{key}' is the English text unchanged ({text!r}); "
                            "translate it, or list the key in sameAsEnglish")
        if sorted(PLACEHOLDER.findall(h)) != sorted(PLACEHOLDER.findall(text)):
            problems.append(f"{hi_path}: '{key}' has other {{placeholders}} than English")
        if MARKUP.findall(h) != MARKUP.findall(text):
            problems.append(f"{hi_path}: '{key}' has other colour markup than English")
        if key not in same and re.search(r"[A-Za-z]{3}", PLACEHOLDER.sub("", MARKUP.sub("", text))) \
                and not DEVANAGARI.search(h):
            problems.append(f"{hi_path}: '{key}' has no Devanagari ({h!r})")
    for key in sorted(set(hi_s) - set(en_s)):
        problems.append(f"{hi_path}: '{key}' is not an English key")
    return en_s


# Hindi copies of data files, and the members of each that are texts.
DATA_COPIES = [
    ("assets/quiz/bank.json", "assets/quiz/bank.hi.json", {"Question", "Answer", "option", "explanation"}),
    ("assets/quiz/topics.json", "assets/quiz/topics.hi.json", {"name"}),
    ("assets/quiz/exam.json", "assets/quiz/exam.hi.json", {"name"}),
    ("assets/signs/index.json", "assets/signs/index.hi.json", {"name", "meaning", "action"}),
]


def check_copy(en_path, hi_path, texts, problems):
    en, hi = load_json(en_path, problems), load_json(hi_path, problems)
    if en is None or hi is None:
        return 0
    same = set(hi.get("sameAsEnglish", []))
    count = [0]

    def text_pair(where, e, h):
        if not isinstance(h, str) or not h.strip():
            problems.append(f"{hi_path}: {where}: no Hindi text (English: {e!r})")
            return
        count[0] += 1
        if h == e and e not in same and re.search(r"[A-Za-z]", e):
            problems.append(f"{hi_path}: {where}: the English text unchanged ({e!r}); translate "
                            "it, or list it in sameAsEnglish")
        elif re.search(r"[A-Za-z]{3}", e) and e not in same and not DEVANAGARI.search(h):
            problems.append(f"{hi_path}: {where}: no Devanagari ({h!r})")

    def walk(where, e, h, in_text):
        if isinstance(e, dict):
            if not isinstance(h, dict):
                problems.append(f"{hi_path}: {where}: not an object as in English")
                return
            for k in e:
                if k not in h:
                    problems.append(f"{hi_path}: {where}: '{k}' is missing")
                    continue
                walk(f"{where}.{k}" if where else k, e[k], h[k], k in texts)
            for k in h:
                if k not in e and not (where == "" and k in ("language", "sameAsEnglish")):
                    problems.append(f"{hi_path}: {where}: '{k}' is not in English")
        elif isinstance(e, list):
            if not isinstance(h, list) or len(h) != len(e):
                problems.append(f"{hi_path}: {where}: {len(h) if isinstance(h, list) else 'no'} "
                                f"items where English has {len(e)}")
                return
            for i, (a, b) in enumerate(zip(e, h)):
                walk(f"{where}[{i}]", a, b, in_text)
        elif in_text and isinstance(e, str):
            text_pair(where, e, h)
        elif e != h:
            problems.append(f"{hi_path}: {where}: {h!r} where English has {e!r}")

    walk("", en, hi, False)
    if "data" in en and isinstance(hi.get("data"), list):
        for i, (e, h) in enumerate(zip(en["data"], hi["data"])):
            try:
                if h["Answer"] not in h["option"]:
                    problems.append(f"{hi_path}: data[{i}]: the answer is none of the options")
                elif e["option"].index(e["Answer"]) != h["option"].index(h["Answer"]):
                    problems.append(f"{hi_path}: data[{i}]: the answer is another option than "
                                    "in English")
                for j, word in yes_no_words(e["option"], h["option"]):
                    problems.append(f"{hi_path}: data[{i}]: option {j + 1} must start {word!r} "
                                    "as its English starts Yes or No")
            except (KeyError, TypeError, ValueError):
                problems.append(f"{hi_path}: data[{i}]: no answer and options to compare")
    return count[0]


YES_NO_WORDS = (("Yes", "हाँ"), ("No", "नहीं"))


def yes_no_words(english, hindi):
    """(place, Hindi first word) for each Hindi option of a yes/no question that lacks the
    "हाँ" or "नहीं" its English "Yes" or "No" asks for; none when the English options are not
    answered yes and no."""
    starts = [next((h for e, h in YES_NO_WORDS if re.match(e + r"\b", o)), None) for o in english]
    if not {"हाँ", "नहीं"} <= set(starts):
        return []
    return [(j, w) for j, (w, o) in enumerate(zip(starts, hindi)) if w and not o.startswith(w)]


GLOSSARY_FILE = "assets/quiz/NOTES.md"
GLOSSARY_HEADING = "## Hindi glossary"


def load_glossary(root, problems):
    """[(term regex, [Hindi forms], English cell)] from the glossary table."""
    path = os.path.join(root, GLOSSARY_FILE)
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        problems.append(f"{path}: cannot be read: {e}")
        return []
    if GLOSSARY_HEADING not in text:
        problems.append(f"{path}: no '{GLOSSARY_HEADING}' table")
        return []
    rows = []
    for line in text.split(GLOSSARY_HEADING, 1)[1].split("\n"):
        if line.startswith("## "):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 2 or not line.startswith("|") or cells[0] in ("English", "") \
                or set(cells[0]) <= set("-"):
            continue
        terms = [t.strip() for t in cells[0].split(" / ") if t.strip()]
        forms = [f.strip() for f in cells[1].split(" / ") if f.strip()]
        if not terms or not forms:
            problems.append(f"{path}: glossary row without a term or a Hindi form: {line!r}")
            continue
        pattern = re.compile(r"(?<![\w-])(?:" + "|".join(re.escape(t) for t in terms) +
                             r")(?:s|es)?(?![\w-])", re.IGNORECASE)
        rows.append((pattern, forms, cells[0]))
    if not rows:
        problems.append(f"{path}: the glossary table has no rows")
    return rows


def glossary_pairs(root, problems):
    """(where, English text, Hindi text) for every text that has a Hindi copy."""
    pairs = []
    en_t = load_json(os.path.join(root, "assets/strings/en.json"), problems) or {}
    hi_t = load_json(os.path.join(root, "assets/strings/hi.json"), problems) or {}
    for key, text in en_t.get("strings", {}).items():
        h = hi_t.get("strings", {}).get(key)
        if isinstance(text, str) and isinstance(h, str):
            pairs.append((f"assets/strings/hi.json: '{key}'", text, h))
    for en_path, hi_path, texts in DATA_COPIES:
        en = load_json(os.path.join(root, en_path), problems)
        hi = load_json(os.path.join(root, hi_path), problems)
        if en is None or hi is None:
            continue

        def walk(where, e, h, in_text):
            if isinstance(e, dict) and isinstance(h, dict):
                for k in e:
                    if k in h:
                        walk(f"{where}.{k}" if where else k, e[k], h[k], k in texts)
            elif isinstance(e, list) and isinstance(h, list):
                for i, (a, b) in enumerate(zip(e, h)):
                    walk(f"{where}[{i}]", a, b, in_text)
            elif in_text and isinstance(e, str) and isinstance(h, str):
                pairs.append((f"{hi_path}: {where}", e, h))

        walk("", en, hi, False)
    return pairs


def check_glossary(root, problems):
    rows = load_glossary(root, problems)
    checked = 0
    for where, e, h in glossary_pairs(root, problems):
        for pattern, forms, term in rows:
            if pattern.search(e):
                checked += 1
                if not any(f in h for f in forms):
                    problems.append(f"{where}: the English says {term!r} ({e!r}) but the Hindi "
                                    f"has none of {' / '.join(forms)} ({h!r})")
    return len(rows), checked


def check_scenes(root, en_s, problems, literal):
    scenes = os.path.join(root, "assets/scenes")
    for dirpath, _, files in os.walk(scenes):
        for name in sorted(files):
            if not name.endswith(".json"):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, root)
            with open(path, encoding="utf-8") as f:
                lines = strip_comments(f.read()).split("\n")
            for n, line in enumerate(lines, 1):
                for m in STRING_REF.finditer(line):
                    if m.group(1) not in en_s:
                        problems.append(f"{rel}:{n}: names '@{m.group(1)}', "
                                        "which assets/strings/en.json does not have")
                for m in TEXT_FIELD.finditer(line) if literal else []:
                    value = m.group(2)
                    if value.startswith("@") and not value.startswith("@@"):
                        continue
                    if "${" in value or not re.search(r"[A-Za-z]{2}", value):
                        continue  # a template's variable, a key's letter, a number
                    if re.fullmatch(r"[A-Za-z]+\d*Text", value) or ("/" in value and " " not in value):
                        continue  # an object's name or path (Option1Text, Canvas/panel/Title)
                    problems.append(f"{rel}:{n}: '{m.group(1)}' holds the text {value!r}; add it "
                                    "to assets/strings/en.json and hi.json and name it as \"@key\"")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    ap.add_argument("--literal-texts", action="store_true",
                    help="also report scene texts written out instead of named")
    args = ap.parse_args()
    problems = []
    en_s = check_tables(args.root, problems)
    data_texts = sum(check_copy(os.path.join(args.root, e), os.path.join(args.root, h), t, problems)
                     for e, h, t in DATA_COPIES)
    terms, uses = check_glossary(args.root, problems)
    check_scenes(args.root, en_s, problems, args.literal_texts)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} problem(s)")
        return 1
    print(f"translations: {len(en_s)} strings and {data_texts} texts of data in English and Hindi; "
          f"{terms} glossary terms kept in {uses} texts")
    return 0


if __name__ == "__main__":
    sys.exit(main())
