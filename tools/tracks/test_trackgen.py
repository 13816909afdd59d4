#!/usr/bin/env python3
"""Hostile track descriptions: trackgen.py --validate refuses each with one
line naming the file and the field, and no traceback; the shipped tracks pass."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
TOOL = os.path.join(HERE, "trackgen.py")

with open(os.path.join(ROOT, "assets", "tracks", "track1.json")) as f:
    BASE = json.load(f)


def changed(**edits):
    d = json.loads(json.dumps(BASE))
    for key, value in edits.items():
        d[key] = value
    return d


FAR = [[100 + i % 40, 100 + i // 40] for i in range(2000)]

# (what, the file's text or a description, what the message must say)
CASES = [
    ("NaN", '{"track": 1, "route": [{"go": NaN}]}', "is not valid JSON (NaN is not a number JSON allows)"),
    ("Infinity", '{"track": 1, "start": [Infinity, 0, 0]}', "Infinity is not a number JSON allows"),
    ("1e400 reads as infinity", json.dumps(BASE).replace('"start": [0, 0, 0]', '"start": [1e400, 0, 0]'),
     "start[0]: must be a finite number"),
    ("1e308 as a length", changed(route=[{"go": 1e308}, {"finish": [3, 6]}]),
     "route[0].go: must be a number above 0 and at most 2000"),
    ("1e308 as a place", changed(start=[1e308, 0, 0]), "start[0]: must be a number from -10000 to 10000"),
    ("100 000 arrows on a step", changed(route=[{"go": 100, "arrows": 100000}, {"finish": [3, 6]}]),
     "route[0].arrows: must be a whole number from 0 to 100"),
    ("too many arrows in all", changed(route=[{"go": 10, "arrows": 100}] * 3 + [{"finish": [3, 6]}]),
     "route: has 300 arrows; at most 200"),
    ("a text for a number", changed(route=[{"go": "10"}, {"finish": [3, 6]}]), "route[0].go: must be a number"),
    ("an unknown step", changed(route=[{"jump": 3}, {"finish": [3, 6]}]), "route[0]: must be one of"),
    ("no finish", changed(route=[{"go": 10}]), "route: has no finish"),
    ("a mark that does not exist", changed(hazards=[{"kind": "cone", "from": "@gate", "to": [1, 1]}]),
     "hazards[0].from: names no mark of the route"),
    ("cones a millimetre apart", changed(hazards=[{"kind": "cone", "from": [5, 0], "to": [5, 50], "every": 0.001}]),
     "hazards[0].every: must be a number from 0.25 to 10000"),
    ("a line of too many pieces", changed(hazards=[{"kind": "cone", "from": [5, 0], "to": [5, 9000], "every": 1}]),
     "hazards[0]: makes 9000 pieces; at most 2000"),
    ("an unknown hazard", changed(hazards=[{"kind": "piano", "points": [[5, 5]]}]), "hazards[0].kind: must be one of"),
    ("too many hazard items", changed(hazards=[{"kind": "cone", "points": [[5, 5]]}] * 1001),
     "hazards: has 1001 entries; at most 1000"),
    ("a model list too long", changed(scenery=[{"model": "tree", "points": FAR + [[5, 5]]}]),
     "scenery[0].points: has 2001 entries; at most 2000"),
    ("a scene part of too many objects", changed(scenery=[{"model": "tree", "points": FAR}] * 8),
     "the tracks make 16"),
    ("a size of three numbers", changed(scenery=[{"piece": "grass", "at": [0, 0], "size": [1, 2, 3]}]),
     "scenery[0].size: must be a list of 2 numbers"),
    ("not an object", "[1, 2, 3]", "must hold one JSON object"),
]


class Hostile(unittest.TestCase):
    def run_tool(self, *files):
        return subprocess.run([sys.executable, TOOL, "--validate", *files], capture_output=True,
                              text=True, timeout=120)

    def test_each_is_refused_naming_the_field(self):
        with tempfile.TemporaryDirectory() as tmp:
            for what, content, expected in CASES:
                with self.subTest(what):
                    path = os.path.join(tmp, "track.json")
                    with open(path, "w") as f:
                        f.write(content if isinstance(content, str) else json.dumps(content))
                    r = self.run_tool(path)
                    self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                    self.assertNotIn("Traceback", r.stderr)
                    self.assertIn(path, r.stderr)
                    self.assertIn(expected, r.stderr)
                    self.assertEqual(len(r.stderr.strip().splitlines()), 1, r.stderr)

    def test_the_shipped_tracks_pass(self):
        files = [os.path.join(ROOT, "assets", "tracks", "track%d.json" % n) for n in range(8)]
        r = self.run_tool(*files)
        self.assertEqual(r.returncode, 0, r.stderr)


if __name__ == "__main__":
    unittest.main()
