"""Checks a track description before trackgen.py lays it out.

Every problem is a TrackError naming the file and the field
("route[2].arrows: at most 100"), never a traceback. The caps keep what one
description can make within what the app loads: the scene loader reads a
scene part of at most 16 MB with at most 20000 objects in its scene.
"""

import json
import math

# Anything further from the track's origin (metres) is outside the world.
WORLD = 10000.0
MAX_ROUTE_STEPS = 200
MAX_ARROWS_PER_STEP = 100
MAX_ARROWS = 200             # per track
MAX_ITEMS = 1000             # scenery items, and hazard items, per track
MAX_POINTS_PER_SHAPE = 2000  # cones along a line, models in one "points" list, ...
MIN_SPACING = 0.25           # "every", metres
MAX_HAZARDS = 4000           # hazards placed per track
MAX_PART_OBJECTS = 15000     # objects of the whole scene part, all tracks
MAX_PART_BYTES = 8 << 20     # the scene part as written

ROUTE_STEPS = ("go", "turn", "stop", "finish", "mark")
HAZARD_KINDS = ("cone", "pole", "bollard", "kerb", "ribbon", "car")
SCENERY_KINDS = ("piece", "model", "sign", "hump", "ramp", "line", "outline", "edges", "paint",
                 "board", "booth", "fence", "limit", "lane", "spot", "light", "crossing", "traffic", "corner")
# What the examiner can judge (src/driving/Examiner.h names each).
CRITERIA = ("contact", "stopZone", "stopLine", "rollBack", "redLight", "zebra", "seatBelt",
            "handBrake", "indicators", "lane", "speedLimit", "breaker", "bay", "stall")


class TrackError(Exception):
    def __init__(self, where, message):
        if len(message) > 300:
            message = message[:300] + "..."
        super().__init__("%s: %s" % (where, message) if where else message)
        self.where = where


def _refuse_constant(name):
    raise ValueError("%s is not a number JSON allows" % name)


def load(path):
    """The description in a file, or a TrackError saying why it cannot be read."""
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read((1 << 20) + 1)
    except OSError as e:
        raise TrackError(path, "cannot be read (%s)" % e.strerror)
    if len(text) > 1 << 20:
        raise TrackError(path, "is larger than 1 MB")
    try:
        return json.loads(text, parse_constant=_refuse_constant)
    except ValueError as e:
        raise TrackError(path, "is not valid JSON (%s)" % e)
    except RecursionError:
        raise TrackError(path, "is nested too deeply to be a track description")


class _Checker:
    def __init__(self, file):
        self.file = file
        self.marks = set()

    def fail(self, where, message):
        raise TrackError("%s: %s" % (self.file, where) if where else self.file, message)

    def number(self, v, where, lo=-WORLD, hi=WORLD, positive=False):
        if isinstance(v, bool) or not isinstance(v, (int, float)):
            self.fail(where, "must be a number")
        if not math.isfinite(v):
            self.fail(where, "must be a finite number")
        if v < lo or v > hi or (positive and v <= 0):
            if positive:
                self.fail(where, "must be a number above 0 and at most %g" % hi)
            self.fail(where, "must be a number from %g to %g" % (lo, hi))
        return v

    def integer(self, v, where, lo, hi):
        if isinstance(v, bool) or not isinstance(v, int) or v < lo or v > hi:
            self.fail(where, "must be a whole number from %d to %d" % (lo, hi))
        return v

    def text(self, v, where):
        if not isinstance(v, str) or not v or len(v) > 200:
            self.fail(where, "must be a text of 1 to 200 characters")
        return v

    def key(self, v, where):
        """A string key ("place.junction") of the app's string tables."""
        if not isinstance(v, str) or not 1 <= len(v) <= 80 or not all(
                c.isalnum() or c in "._" for c in v):
            self.fail(where, "must be a string key such as \"place.junction\"")
        return v

    def flag(self, v, where):
        if not isinstance(v, bool):
            self.fail(where, "must be true or false")

    def numbers(self, v, where, n_min, n_max, **bounds):
        if not isinstance(v, list) or not n_min <= len(v) <= n_max:
            self.fail(where, "must be a list of %s numbers" %
                      (n_min if n_min == n_max else "%d to %d" % (n_min, n_max)))
        for i, x in enumerate(v):
            self.number(x, "%s[%d]" % (where, i), **bounds)
        return v

    def size(self, v, where, hi=1000.0):
        return self.numbers(v, where, 2, 2, lo=0, hi=hi, positive=True)

    def list_of(self, v, where, cap):
        if not isinstance(v, list):
            self.fail(where, "must be a list")
        if len(v) > cap:
            self.fail(where, "has %d entries; at most %d" % (len(v), cap))
        return v

    def place(self, v, where):
        """An "at": "@start", "@name" of a mark, or [x, z]."""
        if isinstance(v, str):
            if v != "@start" and (not v.startswith("@") or v[1:] not in self.marks):
                self.fail(where, "names no mark of the route (\"@start\" or \"@name\" of a mark)")
            return
        self.numbers(v, where, 2, 2)

    def optional(self, item, key, where, check, *args, **kw):
        if key in item:
            check(item[key], "%s.%s" % (where, key), *args, **kw)

    def spacing(self, item, where):
        self.optional(item, "every", where, self.number, lo=MIN_SPACING, hi=WORLD)
        return item.get("every", 2.0)

    def points_list(self, v, where, extra=1, colour=False):
        self.list_of(v, where, MAX_POINTS_PER_SHAPE)
        for i, p in enumerate(v):
            pw = "%s[%d]" % (where, i)
            if not isinstance(p, list) or not 2 <= len(p) <= 2 + extra + (1 if colour else 0):
                self.fail(pw, "must be [x, z] or [x, z, heading]")
            for k, x in enumerate(p[:2 + extra]):
                self.number(x, "%s[%d]" % (pw, k))
            if colour and len(p) > 3:
                self.text(p[3], "%s[3]" % pw)

    def shape(self, item, where):
        """The line, arc, list of points or corridor a hazard is laid along."""
        every = self.spacing(item, where)
        if "from" in item or "to" in item:
            for key in ("from", "to"):
                if key not in item:
                    self.fail(where, "a line needs \"from\" and \"to\"")
                self.place(item[key], "%s.%s" % (where, key))
            if isinstance(item["from"], list) and isinstance(item["to"], list):
                n = math.hypot(item["to"][0] - item["from"][0], item["to"][1] - item["from"][1]) / every
                if n > MAX_POINTS_PER_SHAPE:
                    self.fail(where, "makes %d pieces; at most %d (a larger \"every\")" %
                              (n, MAX_POINTS_PER_SHAPE))
        elif "centre" in item:
            self.place(item["centre"], where + ".centre")
            r = self.number(item.get("radius"), where + ".radius", hi=1000, positive=True)
            a0 = self.number(item.get("from_deg"), where + ".from_deg", lo=-720, hi=720)
            a1 = self.number(item.get("to_deg"), where + ".to_deg", lo=-720, hi=720)
            if abs(math.radians(a1 - a0)) * r / every > MAX_POINTS_PER_SHAPE:
                self.fail(where, "makes more than %d pieces (a larger \"every\")" % MAX_POINTS_PER_SHAPE)
        elif "points" in item:
            self.points_list(item["points"], where + ".points")
        elif "corridor" in item:
            self.number(item["corridor"], where + ".corridor", lo=0, hi=100, positive=True)
            self.optional(item, "range", where, self.numbers, 2, 2, lo=0, hi=WORLD)
        else:
            self.fail(where, "must be a line (\"from\", \"to\"), an arc (\"centre\"), \"points\" "
                      "or a \"corridor\"")

    def route(self, steps):
        self.list_of(steps, "route", MAX_ROUTE_STEPS)
        if not steps:
            self.fail("route", "must have at least one step")
        arrows, finish = 0, False
        for i, step in enumerate(steps):
            where = "route[%d]" % i
            if not isinstance(step, dict):
                self.fail(where, "must be an object")
            kinds = [k for k in ROUTE_STEPS if k in step]
            if len(kinds) != 1:
                self.fail(where, "must be one of %s" % ", ".join('"%s"' % k for k in ROUTE_STEPS))
            kind = kinds[0]
            self.optional(step, "reverse", where, self.flag)
            self.optional(step, "where", where, self.key)
            if kind in ("go", "turn"):
                if kind == "go":
                    self.number(step["go"], where + ".go", lo=0, hi=2000, positive=True)
                else:
                    self.number(step["turn"], where + ".turn", lo=-720, hi=720)
                    self.number(step.get("radius"), where + ".radius", lo=0, hi=500, positive=True)
                    self.optional(step, "indicate", where, self.flag)
                self.optional(step, "arrows", where, self.integer, 0, MAX_ARROWS_PER_STEP)
                arrows += step.get("arrows", 0)
            elif kind in ("stop", "finish"):
                self.size(step[kind], "%s.%s" % (where, kind), hi=100)
                finish = finish or kind == "finish"
                self.optional(step, "gradient", where, self.flag)
                if "bay" in step:
                    bay = step["bay"]
                    if not isinstance(bay, dict):
                        self.fail(where + ".bay", "must be an object")
                    self.optional(bay, "angle", where + ".bay", self.number, lo=0, hi=90, positive=True)
                    self.optional(bay, "offset", where + ".bay", self.number, lo=0, hi=10, positive=True)
            else:
                self.text(step["mark"], where + ".mark")
                self.marks.add(step["mark"])
        if arrows > MAX_ARROWS:
            self.fail("route", "has %d arrows; at most %d" % (arrows, MAX_ARROWS))
        if not finish:
            self.fail("route", "has no finish")

    def hazards(self, items):
        self.list_of(items, "hazards", MAX_ITEMS)
        for i, item in enumerate(items):
            where = "hazards[%d]" % i
            if not isinstance(item, dict):
                self.fail(where, "must be an object")
            kind = item.get("kind")
            if kind not in HAZARD_KINDS:
                self.fail(where + ".kind", "must be one of %s" % ", ".join(HAZARD_KINDS))
            if kind == "car":
                self.points_list(item.get("points"), where + ".points", colour=True)
            else:
                self.shape(item, where)

    def scenery(self, items):
        self.list_of(items, "scenery", MAX_ITEMS)
        for i, item in enumerate(items):
            where = "scenery[%d]" % i
            if not isinstance(item, dict):
                self.fail(where, "must be an object")
            kinds = [k for k in SCENERY_KINDS if k in item]
            if not kinds:
                self.fail(where, "must be one of %s" % ", ".join('"%s"' % k for k in SCENERY_KINDS))
            kind = kinds[0]
            for key in ("heading", "tilt"):
                self.optional(item, key, where, self.number, lo=-720, hi=720)
            self.optional(item, "y", where, self.number, lo=-100, hi=100)
            self.optional(item, "width", where, self.number, lo=0, hi=100, positive=True)
            if kind in ("piece", "sign", "paint", "board"):
                self.text(item[kind], "%s.%s" % (where, kind))
                self.place(item.get("at"), where + ".at")
                if kind == "piece" or "size" in item:
                    self.size(item.get("size"), where + ".size", hi=2000)
                self.optional(item, "note", where, self.text)
            elif kind == "model":
                self.text(item["model"], where + ".model")
                self.points_list(item.get("points"), where + ".points")
                self.optional(item, "solid", where, self.numbers, 3, 3, lo=0, hi=100)
            elif kind in ("hump", "outline", "booth"):
                self.place(item[kind], "%s.%s" % (where, kind))
                if kind == "outline":
                    self.size(item.get("size"), where + ".size", hi=2000)
            elif kind == "ramp":
                r = item["ramp"]
                if not isinstance(r, dict):
                    self.fail(where + ".ramp", "must be an object")
                self.numbers(r.get("at"), where + ".ramp.at", 2, 2)
                for key in ("width", "up", "top", "down"):
                    self.number(r.get(key), "%s.ramp.%s" % (where, key), lo=0, hi=500, positive=True)
                self.number(r.get("grade"), where + ".ramp.grade", lo=0, hi=1, positive=True)
            elif kind in ("line", "fence"):
                pts = self.list_of(item[kind], "%s.%s" % (where, kind), MAX_POINTS_PER_SHAPE)
                if len(pts) < 2:
                    self.fail("%s.%s" % (where, kind), "needs at least two points")
                for k, p in enumerate(pts):
                    self.place(p, "%s.%s[%d]" % (where, kind, k))
                self.optional(item, "dash", where, self.numbers, 2, 2, lo=0, hi=100, positive=True)
            elif kind == "edges":
                self.number(item["edges"], where + ".edges", lo=0, hi=100, positive=True)
                self.optional(item, "range", where, self.numbers, 2, 2, lo=0, hi=WORLD)
            elif kind in ("limit", "lane"):
                if kind == "limit":
                    self.number(item["limit"], where + ".limit", lo=0, hi=200, positive=True)
                for key in ("from", "to"):
                    self.place(item.get(key), "%s.%s" % (where, key))
                self.optional(item, "centre", where, self.integer, -1, 1)
            elif kind == "corner":
                self.place(item["corner"], where + ".corner")
                self.number(item.get("radius"), where + ".radius", lo=0, hi=100, positive=True)
                q = self.numbers(item.get("quadrant"), where + ".quadrant", 2, 2, lo=-1, hi=1)
                if any(abs(v) != 1 for v in q):
                    self.fail(where + ".quadrant", "must be [±1, ±1]")
                self.optional(item, "step", where, self.number, lo=0.05, hi=10, positive=True)
            elif kind == "spot":
                self.key(item["spot"], where + ".spot")
                self.place(item.get("at"), where + ".at")
            elif kind in ("light", "crossing", "traffic"):
                self.traffic_item(item, kind, where)
            if kind != "spot":
                self.optional(item, "where", where, self.key)
            if kind == "hump":
                self.optional(item, "kmh", where, self.number, lo=0, hi=200, positive=True)

    def traffic_item(self, item, kind, where):
        """The town's light, zebra crossing with its people, and cars."""
        if kind == "light":
            self.text(item["light"], where + ".light")
            self.place(item.get("at"), where + ".at")
            self.place(item.get("pole"), where + ".pole")
            for key in ("green", "amber", "red"):
                self.optional(item, key, where, self.number, lo=0, hi=600, positive=True)
            self.optional(item, "offset", where, self.number, lo=-600, hi=600)
        elif kind == "crossing":
            self.text(item["crossing"], where + ".crossing")
            self.place(item.get("at"), where + ".at")
            self.size(item.get("size"), where + ".size", hi=100)
            people = self.list_of(item.get("people", []), where + ".people", 20)
            for i, p in enumerate(people):
                pw = "%s.people[%d]" % (where, i)
                if not isinstance(p, dict):
                    self.fail(pw, "must be an object")
                for key in ("from", "to"):
                    self.number(p.get(key), "%s.%s" % (pw, key), lo=-100, hi=100)
                for key in ("first", "every", "speed"):
                    self.optional(p, key, pw, self.number, lo=0, hi=600, positive=True)
        else:
            cars = self.list_of(item["traffic"], where + ".traffic", 20)
            for i, c in enumerate(cars):
                cw = "%s.traffic[%d]" % (where, i)
                if not isinstance(c, dict):
                    self.fail(cw, "must be an object")
                route = self.list_of(c.get("route"), cw + ".route", MAX_POINTS_PER_SHAPE)
                if len(route) < 2:
                    self.fail(cw + ".route", "needs at least two points")
                for k, p in enumerate(route):
                    self.place(p, "%s.route[%d]" % (cw, k))
                for key in ("speed", "start"):
                    self.optional(c, key, cw, self.number, lo=0, hi=WORLD)
                stops = self.list_of(c.get("stops", []), cw + ".stops", 20)
                for k, st in enumerate(stops):
                    if (not isinstance(st, list) or len(st) != 2 or isinstance(st[0], bool) or
                            not isinstance(st[0], int) or not 0 <= st[0] < len(route)):
                        self.fail("%s.stops[%d]" % (cw, k),
                                  "must be [a point of the route, the name of a light or crossing]")
                    self.text(st[1], "%s.stops[%d][1]" % (cw, k))

    def description(self, desc, number=None):
        if not isinstance(desc, dict):
            self.fail("", "must hold one JSON object")
        if number is not None and desc.get("track") != number:
            self.fail("track", "must be %d" % number)
        self.integer(desc.get("track"), "track", 0, 999)
        self.text(desc.get("title"), "title")
        self.text(desc.get("teaches"), "teaches")
        self.numbers(desc.get("start"), "start", 3, 3)
        # Marks are named by the route; the scenery and hazards use them.
        self.route(desc.get("route"))
        crit = self.list_of(desc.get("criteria", []), "criteria", len(CRITERIA))
        for i, c in enumerate(crit):
            if c not in CRITERIA:
                self.fail("criteria[%d]" % i, "must be one of %s" % ", ".join(CRITERIA))
        self.scenery(desc.get("scenery", []))
        self.hazards(desc.get("hazards", []))


def check(desc, file, number=None):
    """Raises a TrackError naming the file and the field of the first problem."""
    _Checker(file).description(desc, number)


def count_objects(o):
    return 1 + sum(count_objects(c) for c in o.get("children", []))


def check_built(track, file):
    """Caps on what a description made (after trackgen laid it out)."""
    if len(track.hazards) > MAX_HAZARDS:
        raise TrackError(file, "places %d hazards; at most %d" % (len(track.hazards), MAX_HAZARDS))


def check_part(objects, text, where):
    """Caps on the scene part of all tracks, as the app will load it."""
    n = sum(count_objects(o) for o in objects)
    if n > MAX_PART_OBJECTS:
        raise TrackError(where, "the tracks make %d objects; at most %d" % (n, MAX_PART_OBJECTS))
    size = len(text.encode("utf-8"))
    if size > MAX_PART_BYTES:
        raise TrackError(where, "the scene part would be %.1f MB; at most %d MB" %
                         (size / (1 << 20), MAX_PART_BYTES >> 20))
