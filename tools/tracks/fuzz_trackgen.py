#!/usr/bin/env python3
"""Feeds the track tool mutated track descriptions for a while: each must be
laid out or refused with a TrackError naming the file and the field. Any
other exception, a case over 20 s or over 2 GB is a finding, saved in the
findings folder. Run by scripts/fuzz (target "trackgen")."""
import argparse
import copy
import json
import math
import os
import random
import resource
import signal
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import trackgen  # noqa: E402
from validate import TrackError  # noqa: E402

VALUES = [0, -1, 1, 0.1, 1e-9, 1e308, -1e308, 1e400, float("nan"), 2 ** 63, 100000, "", "x",
          "@start", "@nowhere", None, True, [], {}, [1], [1, 2], [1, 2, 3], [[1, 2]] * 3,
          {"go": 5}, {"kind": "cone"}]


class Timeout(Exception):
    pass


def nodes(value, path=()):
    yield path, value
    if len(path) > 40:
        return
    if isinstance(value, dict):
        for k, v in value.items():
            yield from nodes(v, path + (k,))
    elif isinstance(value, list):
        for i, v in enumerate(value):
            yield from nodes(v, path + (i,))


def put(root, path, value):
    if not path:
        return value
    node = root
    for key in path[:-1]:
        node = node[key]
    node[path[-1]] = value
    return root


def mutate(desc, rng):
    d = copy.deepcopy(desc)
    for _ in range(rng.randint(1, 4)):
        path, value = rng.choice(list(nodes(d)))
        op = rng.random()
        if op < 0.45:
            d = put(d, path, copy.deepcopy(rng.choice(VALUES)))
        elif op < 0.6 and isinstance(value, (int, float)) and not isinstance(value, bool):
            d = put(d, path, value * rng.choice([-1, 10, 1000, 1e6, 0.001]))
        elif op < 0.75 and isinstance(value, list) and value:
            value.extend(copy.deepcopy(rng.choice(value)) for _ in range(rng.choice([1, 10, 300])))
        elif op < 0.85 and isinstance(value, dict) and value:
            del value[rng.choice(list(value))]
        elif op < 0.92 and path:
            deep = value
            for _ in range(rng.choice([10, 200, 5000])):
                deep = [deep]
            d = put(d, path, deep)
        else:
            # Another track's piece in this place.
            other = rng.choice(SOURCES)
            opath, ovalue = rng.choice(list(nodes(other)))
            if path:
                d = put(d, path, copy.deepcopy(ovalue))
    return d


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--findings", default=tempfile.gettempdir())
    ap.add_argument("--seed", type=int, default=None)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))

    def alarm(*_):
        raise Timeout()

    signal.signal(signal.SIGALRM, alarm)
    end = time.time() + args.seconds
    cases = refused = 0
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "track.json")
        while time.time() < end:
            try:
                text = json.dumps(mutate(rng.choice(SOURCES), rng))
            except (ValueError, RecursionError):
                continue  # the mutation itself went too deep for Python
            with open(path, "w") as f:
                f.write(text)
            cases += 1
            signal.alarm(20)
            try:
                trackgen.outputs([trackgen.load_track(path)])
            except TrackError:
                refused += 1
            except Exception as e:  # noqa: BLE001 - every other exception is a finding
                signal.alarm(0)
                out = os.path.join(args.findings, "finding-%d.json" % cases)
                with open(out, "w") as f:
                    f.write(text)
                print("finding (%s): %s" % (type(e).__name__, out))
                traceback.print_exc()
                return 1
            finally:
                signal.alarm(0)
    print("trackgen: %d cases, %d refused, %d laid out, no finding" % (cases, refused, cases - refused))
    return 0


SOURCES = []
for n in range(8):
    with open(os.path.join(trackgen.TRACKS, "track%d.json" % n)) as f:
        SOURCES.append(json.load(f))

if __name__ == "__main__":
    sys.exit(main())
