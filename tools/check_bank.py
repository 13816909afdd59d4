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
  - yes/no questions (options starting "Yes" or "No") are about evenly split between "Yes" and
    "No"; the right answer is the odd one out (its "Yes" or "No" differs from both other
    options') in a share near the one in three of chance, at least a fifth and at most a half, so
    that neither picking the odd one nor dropping it pays; and for each set of first words
    ("Yes No No", "Yes Yes No", a Yes, a No and an "Only ...") an option picked at random by its
    first word is right about as often as chance gives;
  - the right answer is the longest option in under 38% of the entries, and in at least 25%
    (so that neither "pick the longest" nor "never the longest" pays);
  - the right answer is not always in the same place, over the bank and over the questions
    asking what to do at a picture;
  - no cue word (CUES: "horn", "speed up", "slow down", ...) stands mainly in wrong options or
    mainly in right ones: among the options that hold it, the right ones are a share close to
    the one in three that chance gives, over the whole bank and over the questions asking what
    to do at a picture;
  - no two entries that look alike (one asks what the other asks, or one's answer is written in
    the other) can be drawn into one round: they share a picture or an "apart" mark, which the
    quiz honours when it draws;
  - every explanation is longer than its answer and says more than it (words of its own, not a
    restatement), and that of a road-sign picture names the cue that tells the sign apart (its
    shape, colour, border or symbol);
  - the bank has at least MIN_ENTRIES entries.

Usage: check_bank.py [--root DIR] [BANK]
Exit status 0 when there are no errors (warnings allowed), 1 otherwise.
"""

import argparse
import collections
import difflib
import json
import math
import os
import re
import sys

OPTIONS_PER_ENTRY = 3
MAX_QUESTION_CHARS = 140  # about one line on a phone
MAX_OPTION_CHARS = 60
MAX_EXPLANATION_CHARS = 300  # two sentences at most
MIN_ENTRIES = 650
YES_NO_NO_SHARE = (0.40, 0.60)  # allowed share of "No" among yes/no questions
MAX_LONGEST_SHARE = 0.38  # the right answer is the strictly longest option...
MIN_LONGEST_SHARE = 0.25  # ...but not so seldom that "never the longest" pays
MIN_POSITION_SHARE = 0.22  # each of the three places holds at least this share of answers
PICTURE_GROUPS = ("mandatory", "cautionary", "informatory", "markings", "lights", "hand-signals")
KNOWN_KEYS = {"id", "Question", "Answer", "option", "sign", "topic", "explanation", "apart"}
ENTRY_ID = re.compile(r"q[0-9]{4,}")
APART_RE = re.compile(r"^[a-z0-9]+(-[a-z0-9]+)*$")
# Yes/no questions whose answer's "Yes" or "No" is the lone one among the options: chance gives
# one in three. Too many and picking the odd one pays; too few and dropping it does.
ODD_ONE_OUT_SHARE = (0.2, 0.5)
# How often an option picked at random among those starting with one first word is right, in
# the yes/no questions whose options start with one set of first words (chance: one in three),
# judged once YES_NO_FORM_MIN questions share the set.
FIRST_WORD_PICK_SHARE = (0.2, 0.5)
YES_NO_FORM_MIN = 8
POSITION_FAMILY_MIN = 30  # a family of questions whose answer places are judged on their own
# Words a test-wise learner reads as a sign of a right or a wrong option. Each is a regular
# expression matched as whole words, without regard to case.
CUES = [
    ("horn", r"horns?"),
    ("speed up", r"speed(?:s|ing)? up"),
    ("slow down", r"slow(?:s|ing)? (?:right )?down"),
    ("quick, fast", r"quick|quickly|fast|faster"),
    ("at once", r"at once"),
    ("always, whenever", r"always|whenever|all the time"),
    ("never", r"never"),
    ("only", r"only"),
    ("hazard lights", r"hazard (?:warning )?lights"),
    ("flash", r"flash(?:es|ing)?"),
    ("wait", r"wait(?:s|ing)?"),
    ("stop", r"stop(?:s|ped|ping)?"),
    ("safe", r"safe|safely|safety"),
    ("care", r"care|careful|carefully|caution"),
    ("ready", r"ready"),
    ("give way", r"give way|giving way"),
    ("overtake", r"overtak(?:e|es|ing)"),
    ("watch, look", r"watch(?:es|ing)?|look(?:s|ing)?"),
    ("police", r"police"),
]
# Among the options holding a cue, the right ones must be a share within this band (chance
# gives one in three), once the cue stands in at least CUE_MIN_COUNT options of a family.
CUE_SHARE = (0.2, 0.5)
CUE_MIN_COUNT = {"all entries": 8, "picture actions": 6}
# Two entries look alike when the words of their questions, answers and explanations are this
# close (cosine of tf-idf weights), or when one's answer is this much written in the other's
# question and answer and they are at least LEAK_SIMILAR alike on the whole.
LOOK_ALIKE = 0.55
LEAK_SHARE = 0.8
LEAK_SIMILAR = 0.4
LEAK_MIN_WORDS = 3  # a shorter answer ("The left side") is no giveaway
# Words that say where a rule comes from, not what it says.
CITATION_WORDS = set("""rs act mv amended amendment section regulations regulation driving rules rule
cmvr irc notification central""".split())
MIN_NEW_WORDS = 4  # content words an explanation adds to its question and answer
ROAD_SIGN_GROUPS = ("mandatory", "cautionary", "informatory")
SIGN_CUE_WORDS = set("""red blue white black yellow green orange amber ring rings circle circular
disc round triangle triangular octagon octagonal rectangle rectangular square border bordered
bar diagonal symbol symbols arrow arrows plate shield stripe stripes striped chevron chevrons
board figure figures number numbers letter letters picture shape cross crossed
pointing outline""".split())
ALLOWED_NON_ASCII = {"\u20b9"}  # the rupee sign
# Words whose presence or absence does not change what a question asks.
FILLER = set("""a an the this that these those is are was be do does did you your it its of to for
on in at by with what which who whom how when where why should must may can could would will
shall mean means meaning tell tells show shows here there""".split())


def normalise(text):
    """Lower-case, words only: catches copies that differ in case or punctuation."""
    return " ".join(re.findall(r"[a-z0-9]+", text.lower()))


STOP_WORDS = FILLER | set("""and or but not no nor if as so than then from into onto out up down
over under before after about only all any each every one them they their we our i me my he she
his her also very much more most less least until till just even own other others another same
such too once yes been has have had being get gets got""".split())


def stem(word):
    for end in ("ing", "ed", "es", "s"):
        if len(word) > len(end) + 2 and word.endswith(end):
            return word[: -len(end)]
    return word


def content_words(text):
    return [stem(w) for w in re.findall(r"[a-z0-9]+", text.lower()) if w not in STOP_WORDS]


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


def polarity(option):
    return "yes" if re.match(r"Yes\b", option) else "no" if re.match(r"No\b", option) else "other"


FIRST_WORDS = {"yes": "Yes", "no": "No", "other": "other"}


def yes_no_form(options):
    """The first words of a yes/no question's options in a fixed order ("Yes No No", "Yes No
    other"), or None when the options are not answered yes and no."""
    kinds = sorted((polarity(o) for o in options), key=list(FIRST_WORDS).index)
    return " ".join(FIRST_WORDS[k] for k in kinds) if {"yes", "no"} <= set(kinds) else None


def yes_no_kind(options, answer):
    """None unless every option starts "Yes" or "No" and both occur; else "odd" when the
    answer's Yes or No is the lone one (the other two options agree with each other and not
    with it), and "even" otherwise."""
    kinds = [polarity(o) for o in options]
    if "other" in kinds or yes_no_form(options) is None or answer not in options:
        return None
    return "odd" if kinds.count(polarity(answer)) == 1 else "even"


def yes_no_cues(entries):
    """What a learner who goes by the first words of the options gains in the yes/no questions.

    Returns (figures, errors): figures {"questions", "odd", "forms": {form: (questions,
    {first word: share right of a random pick among the options starting with it})}}, errors
    the messages for a share outside its band."""
    questions = odd = 0
    forms = {}
    for e in entries:
        options, answer = e["option"], e["Answer"]
        form = yes_no_form(options)
        if form is None or answer not in options:
            continue
        kind = yes_no_kind(options, answer)
        if kind:
            questions += 1
            odd += kind == "odd"
        # A pick among the options starting with the answer's first word finds the answer
        # once in as many such options as there are.
        right = polarity(answer)
        seen = forms.setdefault(form, collections.Counter())
        seen["questions"] += 1
        seen[right] += 1 / [polarity(o) for o in options].count(right)
    errors = []
    low, high = ODD_ONE_OUT_SHARE
    if questions and not low <= odd / questions <= high:
        errors.append(f"in {odd} of {questions} yes/no questions ({odd / questions:.0%}) the "
                      f"answer is the odd \"Yes\" or \"No\" out; keep it between {low:.0%} and "
                      f"{high:.0%}, near the one in three of chance, so that neither picking the "
                      f"odd one nor dropping it pays")
    figures = {"questions": questions, "odd": odd, "forms": {}}
    low, high = FIRST_WORD_PICK_SHARE
    for form, seen in sorted(forms.items(), key=lambda f: -f[1]["questions"]):
        count = seen["questions"]
        shares = {word: seen[k] / count for k, word in FIRST_WORDS.items() if word in form.split()}
        figures["forms"][form] = (count, shares)
        if count < YES_NO_FORM_MIN:
            continue
        for word, share in shares.items():
            if not low <= share <= high:
                which = "the option starting otherwise" if word == "other" else \
                    f"an option starting \"{word}\" picked at random"
                errors.append(f"in the {count} yes/no questions whose options start \"{form}\", "
                              f"{which} is right {share:.0%} of the time; keep it between "
                              f"{low:.0%} and {high:.0%}")
    return figures, errors


def cue_counts(entries, family):
    """{cue: (in right options, in wrong options)} over the entries of a family."""
    counts = {}
    for name, pattern in CUES:
        rx = re.compile(r"\b(?:" + pattern + r")\b", re.IGNORECASE)
        right = wrong = 0
        for e in entries:
            if not family(e):
                continue
            for o in e["option"]:
                if rx.search(o):
                    if o == e["Answer"]:
                        right += 1
                    else:
                        wrong += 1
        counts[name] = (right, wrong)
    return counts


CUE_FAMILIES = {
    "all entries": lambda e: True,
    "picture actions": lambda e: bool(e.get("sign")) and bool(
        re.search(r"\bwhat (?:should|must|do) you do\b", e["Question"], re.IGNORECASE)),
}


def apart_marks(entry):
    marks = entry.get("apart")
    return {marks} if isinstance(marks, str) else set(marks) if isinstance(marks, list) else set()


def kept_apart(a, b):
    """Whether the quiz never draws entries a and b into one round."""
    return bool((a.get("sign") and a.get("sign") == b.get("sign"))
                or apart_marks(a) & apart_marks(b))


def look_alike_pairs(entries):
    """(similarity, i, j) for entries that ask nearly the same, or where one's answer is
    written in the other's question and answer."""
    def teaching_words(text):
        return [w for w in content_words(text)
                if not w.isdigit() and w not in CITATION_WORDS and not re.match(r"s\d", w)]

    docs = [teaching_words(f"{e['Question']} {e['Answer']} {e['explanation']}") for e in entries]
    df = collections.Counter(w for d in docs for w in set(d))
    n = len(docs)
    vectors = []
    for d in docs:
        tf = collections.Counter(d)
        v = {w: (1 + math.log(c)) * math.log(n / df[w]) for w, c in tf.items()}
        norm = math.sqrt(sum(x * x for x in v.values())) or 1.0
        vectors.append({w: x / norm for w, x in v.items()})
    keys = [set(content_words(e["Answer"])) for e in entries]
    asked = [set(content_words(f"{e['Question']} {e['Answer']}")) for e in entries]
    found = []
    for i in range(n):
        vi = vectors[i]
        for j in range(i + 1, n):
            vj = vectors[j]
            small, large = (vi, vj) if len(vi) < len(vj) else (vj, vi)
            sim = sum(x * large.get(w, 0.0) for w, x in small.items())
            leak = any(len(keys[a]) >= LEAK_MIN_WORDS
                       and len(keys[a] & asked[b]) >= LEAK_SHARE * len(keys[a])
                       for a, b in ((i, j), (j, i)))
            if sim >= LOOK_ALIKE or (leak and sim >= LEAK_SIMILAR):
                found.append((sim, i, j))
    return found


def restates(answer, question, explanation):
    """Why an explanation only restates its answer, or None when it teaches more."""
    if len(explanation) <= len(answer):
        return "is not longer than its answer"
    new = set(content_words(explanation)) - set(content_words(f"{question} {answer}"))
    if len(new) < MIN_NEW_WORDS:
        return f"adds only {len(new)} word(s) to the question and answer"
    if difflib.SequenceMatcher(None, normalise(answer), normalise(explanation)).ratio() >= 0.7:
        return "is nearly its answer word for word"
    return None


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
             "topics": collections.Counter(), "total": 0, "yes": 0, "no": 0, "longest": 0,
             "shortest": 0, "yes_no": {}, "cues": {}, "family_positions": {},
             "look_alike": 0, "kept_apart": 0}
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
            if all(len(a) < len(o) for o in opts if o != a):
                stats["shortest"] += 1
            if yes_no_form(opts) and re.match(r"(Yes|No)\b", a):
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
            why = restates(a if isinstance(a, str) else "", q, expl)
            if why:
                problems.error(f"{where}: the explanation {why}; say the rule and why: {expl!r}")
            sign_group = entry.get("sign", "").split("/")[0] if isinstance(entry.get("sign"), str) else ""
            if sign_group in ROAD_SIGN_GROUPS and not SIGN_CUE_WORDS & set(
                    re.findall(r"[a-z]+", expl.lower())):
                problems.error(f"{where}: the explanation of a sign names no cue that tells the "
                               f"sign apart (shape, colour, border, symbol): {expl!r}")

        apart = entry.get("apart")
        marks = [apart] if isinstance(apart, str) else apart if isinstance(apart, list) else None
        if apart is not None and not (marks and all(isinstance(m, str) and APART_RE.match(m)
                                                     for m in marks)):
            problems.error(f"{where}: apart must be a lower-case kebab-case mark or a list of "
                           f"them, got {apart!r}")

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

    usable = [e for e in data if isinstance(e, dict) and isinstance(e.get("Question"), str)
              and isinstance(e.get("Answer"), str) and isinstance(e.get("explanation"), str)
              and isinstance(e.get("option"), list) and all(isinstance(o, str) for o in e["option"])]
    if len(usable) == len(data):
        for sim, i, j in look_alike_pairs(data):
            stats["look_alike"] += 1
            if kept_apart(data[i], data[j]):
                stats["kept_apart"] += 1
                continue
            problems.error(f"entries {i} and {j} look alike ({sim:.2f}) and one round may draw "
                           f"both: {data[i]['Question']!r} ({data[i]['Answer']!r}) / "
                           f"{data[j]['Question']!r} ({data[j]['Answer']!r}); give both the "
                           "same \"apart\" mark, or ask something else")
        stats["yes_no"], errors = yes_no_cues(usable)
        for e in errors:
            problems.error(e)
        for family, in_family in CUE_FAMILIES.items():
            members = [e for e in usable if in_family(e) and e["Answer"] in e["option"]]
            places = collections.Counter(e["option"].index(e["Answer"]) for e in members)
            if family != "all entries" and len(members) >= POSITION_FAMILY_MIN:
                stats["family_positions"][family] = places
                for k in range(OPTIONS_PER_ENTRY):
                    if places[k] < MIN_POSITION_SHARE * len(members):
                        problems.error(f"only {places[k]} of the {len(members)} answers of "
                                       f"{family} are option {k + 1}")
            counts = cue_counts(data, in_family)
            stats["cues"][family] = counts
            low, high = CUE_SHARE
            for cue, (right, wrong) in counts.items():
                if right + wrong >= CUE_MIN_COUNT[family] and not low <= right / (right + wrong) <= high:
                    problems.error(f"cue {cue!r} stands in {right} right and {wrong} wrong options "
                                   f"of {family} ({right / (right + wrong):.0%} right); keep it "
                                   f"between {low:.0%} and {high:.0%}")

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
                                          enumerate(("first", "second", "third"))) + "".join(
        f"  ({family}: " + " ".join(str(p[i]) for i in range(OPTIONS_PER_ENTRY)) + ")"
        for family, p in stats["family_positions"].items()))
    print(f"answer is the longest option: {stats['longest'] / total:.0%} (kept at least "
          f"{MIN_LONGEST_SHARE:.0%} and under {MAX_LONGEST_SHARE:.0%})  the shortest: "
          f"{stats['shortest'] / total:.0%}")
    print(f"yes/no questions: {stats['yes'] + stats['no']} ({stats['yes']} yes, {stats['no']} no)")
    yes_no = stats["yes_no"]
    if yes_no:
        low, high = ODD_ONE_OUT_SHARE
        share = yes_no["odd"] / yes_no["questions"] if yes_no["questions"] else 0
        print(f"yes/no answer is the odd one out: {yes_no['odd']} of {yes_no['questions']} "
              f"({share:.0%}; kept between {low:.0%} and {high:.0%})")
        low, high = FIRST_WORD_PICK_SHARE
        print(f"yes/no random pick by first word, share right (kept between {low:.0%} and "
              f"{high:.0%} from {YES_NO_FORM_MIN} questions): " + "  ".join(
                  f"{form} ({count}): " + " ".join(f"{w} {x:.0%}" for w, x in shares.items())
                  for form, (count, shares) in yes_no["forms"].items()))
    for family, counts in stats["cues"].items():
        print(f"cues in {family} (right/wrong options): " + "  ".join(
            f"{cue} {r}/{w}" for cue, (r, w) in counts.items() if r + w))
    print(f"look-alike pairs: {stats['look_alike']}, all kept apart: "
          f"{stats['kept_apart'] == stats['look_alike']}")
    print(f"{len(problems.errors)} error(s), {len(problems.warnings)} warning(s)")
    return 1 if problems.errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
