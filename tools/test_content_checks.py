#!/usr/bin/env python3
"""Cases for the content checkers: what check_bank.py takes for a guessable or a look-alike
entry, for yes/no questions whose first words give the answer away and for an explanation that
only restates its answer, and what check_translations.py takes for a Hindi yes/no option
without its "हाँ" or "नहीं" and for a Hindi text that leaves the glossary's term out."""
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_bank  # noqa: E402
import check_translations  # noqa: E402


def entry(q, options, k, explanation="", **more):
    return dict(Question=q, Answer=options[k], option=options, explanation=explanation, **more)


class BankCues(unittest.TestCase):
    def test_a_yes_no_answer_is_odd_only_when_the_other_two_agree(self):
        cases = [
            (["No, never", "Yes, at night", "Yes, if slow"], 0, "odd"),
            (["No, never", "No, unless it is quiet", "Yes, at night"], 0, "even"),
            (["Yes", "No", "Only on highways"], 0, None),
            (["No entry", "No parking", "One way"], 2, None),
        ]
        for options, k, kind in cases:
            self.assertEqual(check_bank.yes_no_kind(options, options[k]), kind, options)

    def test_yes_no_questions_that_reward_going_by_the_first_word_are_refused(self):
        def bank(forms):
            """forms: (options' first words, the answer's place, how many such entries)."""
            made = []
            for words, k, count in forms:
                for n in range(count):
                    options = [f"{w}, reason {n} {j}" for j, w in enumerate(words)]
                    made.append(entry("May you do it?", options, k))
            return made

        cases = [
            # (what the bank rewards, its questions, refused)
            ("nothing: the odd one is right one time in three",
             [(("Yes", "No", "No"), 0, 4), (("Yes", "No", "No"), 1, 8),
              (("Yes", "Yes", "No"), 2, 4), (("Yes", "Yes", "No"), 0, 8)], False),
            ("picking the odd one", [(("Yes", "No", "No"), 0, 8), (("No", "Yes", "Yes"), 0, 8)],
             True),
            ("dropping the odd one (the right No never stands alone)",
             [(("Yes", "No", "No"), 1, 15), (("Yes", "Yes", "No"), 2, 1)], True),
            ("picking a No, though the odd one is right one time in three",
             [(("Yes", "No", "No"), 1, 12), (("Yes", "Yes", "No"), 2, 6)], True),
            ("picking the Yes beside a No and an Only",
             [(("Yes", "No", "Only"), 0, 8)], True),
        ]
        for rewards, forms, refused in cases:
            figures, errors = check_bank.yes_no_cues(bank(forms))
            self.assertEqual(bool(errors), refused, (rewards, figures, errors))
        figures, errors = check_bank.yes_no_cues(bank(cases[2][1]))
        self.assertEqual((figures["questions"], figures["odd"]), (16, 1))
        self.assertIn("1 of 16 yes/no questions (6%)", errors[0])
        self.assertIn("between 20% and 50%", errors[0])

    def test_a_cue_is_counted_in_right_and_wrong_options(self):
        bank = [entry("What do you do?", ["Slow down", "Sound the horn", "Speed up"], 0),
                entry("What do you do?", ["Sound the horn twice", "Wait", "Go"], 1)]
        counts = check_bank.cue_counts(bank, lambda e: True)
        self.assertEqual(counts["horn"], (0, 2))
        self.assertEqual(counts["slow down"], (1, 0))
        self.assertEqual(counts["speed up"], (0, 1))

    def test_an_explanation_must_say_more_than_its_answer(self):
        self.assertIsNotNone(check_bank.restates("A public telephone", "What does this sign show?",
                                                 "A public telephone is near."))
        self.assertIsNone(check_bank.restates(
            "A public telephone", "What does this sign show?",
            "A telephone on a blue oblong marks a public telephone, a way to call for help."))

    def test_look_alike_entries_must_share_a_mark_or_a_picture(self):
        filler = [entry(f"Filler question number {w}?", [f"{w} a", f"{w} b", f"{w} c"], 0,
                        f"Filler explanation about {w} and nothing else at all.")
                  for w in ("apples", "rivers", "clouds", "stones", "trains", "lamps")]
        twins = [entry("At an unguarded railway crossing, what do you do first?",
                       ["Stop before the crossing", "Cross quickly", "Sound the horn"], 0,
                       "Stop before an unguarded railway crossing and look both ways for trains."),
                 entry("What do you do first at an unguarded railway crossing?",
                       ["Stop before the crossing", "Follow the car ahead", "Cross slowly"], 0,
                       "At an unguarded railway crossing stop first and look both ways for trains.")]
        bank = filler + twins
        found = [(i, j) for _, i, j in check_bank.look_alike_pairs(bank)]
        self.assertIn((6, 7), found)
        self.assertFalse(check_bank.kept_apart(bank[6], bank[7]))
        bank[6]["apart"], bank[7]["apart"] = "crossing", ["other", "crossing"]
        self.assertTrue(check_bank.kept_apart(bank[6], bank[7]))


class HindiCopy(unittest.TestCase):
    def test_a_hindi_yes_no_option_starts_with_the_word_its_english_starts_with(self):
        cases = [
            (["Yes, with care", "No, never", "Only at night"], ["हाँ, सावधानी से", "नहीं, कभी नहीं",
                                                               "सिर्फ़ रात में"], []),
            (["Yes, with care", "No, never", "No, at night"], ["सावधानी से हाँ", "नहीं, कभी नहीं",
                                                              "रात में"], [(0, "हाँ"), (2, "नहीं")]),
            (["No entry", "No parking", "One way"], ["प्रवेश निषेध", "पार्किंग निषेध", "एकतरफ़ा"], []),
        ]
        for english, hindi, lacking in cases:
            self.assertEqual(check_translations.yes_no_words(english, hindi), lacking, english)


class Glossary(unittest.TestCase):
    def test_a_hindi_text_without_the_glossary_term_is_reported(self):
        with tempfile.TemporaryDirectory() as root:
            def write(path, value):
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                    f.write(value if isinstance(value, str) else json.dumps(value))
            write("assets/quiz/NOTES.md", "# Notes\n\n## Hindi glossary\n\n| English | Hindi | note |\n"
                  "|---|---|---|\n| kerb | फ़ुटपाथ के किनार | |\n| cone | ट्रैफ़िक कोन | |\n")
            write("assets/strings/en.json", {"strings": {"a": "Touch no kerbs.",
                                                         "b": "Weave between the cones."}})
            write("assets/strings/hi.json", {"strings": {"a": "फ़ुटपाथ के किनारों को न छुएँ।",
                                                         "b": "कोनों के बीच से निकलें।"}})
            for en, hi, _ in check_translations.DATA_COPIES:
                write(en, {})
                write(hi, {})
            problems = []
            terms, uses = check_translations.check_glossary(root, problems)
        self.assertEqual((terms, uses), (2, 2))
        self.assertEqual(len(problems), 1)
        self.assertIn("'b'", problems[0])
        self.assertIn("ट्रैफ़िक कोन", problems[0])


if __name__ == "__main__":
    unittest.main()
