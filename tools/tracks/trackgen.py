#!/usr/bin/env python3
"""Lays out the driving tracks.

Reads the track descriptions in assets/tracks/track<N>.json and writes
  assets/scenes/level/tracks.json   the objects of all eight tracks, included
                                    by GameScene: per track its arrow path,
                                    start marker and obstacle group;
  assets/ui/tracks/track<N>.svg     the intro picture of each practice track,
                                    drawn from those same objects, so the
                                    picture always shows the track as built.

Run it after editing a track:  tools/tracks/trackgen.py
The test command runs it with --check, which fails when the committed files
are not what the descriptions give; --validate FILE... only checks
descriptions and lays them out, writing nothing.

Every description is checked first (validate.py): a problem is one line
naming the file and the field ("route[2].arrows: must be a whole number from
0 to 100"), and caps on counts keep the scene part within what the app loads.

A description moves a cursor (x, z, heading) along the route:
  {"go": L, "arrows": n}              straight on for L metres, n arrows
                                      evenly spaced, the last at the end
  {"turn": deg, "radius": R, "arrows": n}
                                      an arc; positive degrees turn right
  "reverse": true                     on a step: the car backs along it (the
                                      arrows are reverse arrows)
  {"stop": [w, l]}                    a stop zone centred on the cursor
  {"finish": [w, l]}                  the finish box centred on the cursor
  {"mark": "name"}                    remembers the cursor for "at": "@name"
Everything else ("scenery", "hazards") is placed in track coordinates.
Scenery that dresses a test yard:
  {"line": [[x, z], ...], "width": w, "dash": [paint, gap]}
                                      a painted white line (dashed with "dash")
  {"outline": at, "size": [w, l], "heading": h}
                                      a painted rectangle (a bay, the start box)
  {"edges": d, "range": [m0, m1]}     painted lines on both sides of the route,
                                      d metres out from its centre
  {"paint": "STOP", "at": at, "heading": h, "size": [w, l]}
                                      a word painted on the ground
  {"board": "H-TRACK", "at": at, "heading": h}
                                      a name board on two posts; with "note", a
                                      second, smaller line
  {"booth": at, "heading": h}         the examiner's booth (solid)
  {"fence": [[x, z], ...]}            a railing along a polyline (solid)
"at" may be "@start" (the car's start) or "@name" (a "mark" of the route).
Units are metres; x right, z forward, heading in degrees clockwise seen
from above (0 faces +z).
"""

import argparse
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import validate  # noqa: E402
from validate import TrackError  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
TRACKS = os.path.join(ROOT, "assets", "tracks")
SCENE_PART = os.path.join(ROOT, "assets", "scenes", "level", "tracks.json")
PICTURES = os.path.join(ROOT, "assets", "ui", "tracks")
BOARDS = os.path.join(ROOT, "assets", "ui", "boards")
PAINT = os.path.join(ROOT, "assets", "ui", "paint")
LINE_WIDTH = 0.12  # painted lines, metres
# The stop_line picture's bar fills this share of its piece's length.
STOP_LINE_BAR = 38 / 64
# Nothing that stands up beside the route (booths, fences, boards, models)
# comes nearer than this to the line the car's centre follows: half a car's
# width and a margin, so dressing never stands in the driving line.
DRESSING_CLEARANCE = 2.0
# The car's body (metres) swept along the route must keep this far from every
# hazard: a learner who follows the arrows fits through every gap.
CAR_WIDTH, CAR_LENGTH = 1.65, 3.7
BODY_CLEARANCE = 0.15

ARROW_GATE = [3.2, 2.0, 1.2]  # trigger of a path arrow: across, up, along
FORWARD_COLOUR = "#FCA311FF"
REVERSE_COLOUR = "#3FA7F5FF"
FINISH_COLOUR = "#3DDC84FF"


def r3(v):
    return round(v, 3)


def fwd(h):
    a = math.radians(h)
    return (math.sin(a), math.cos(a))


def right(h):
    a = math.radians(h)
    return (math.cos(a), -math.sin(a))


class Cursor:
    def __init__(self, x, z, h):
        self.x, self.z, self.h = x, z, h

    def pose(self):
        return (self.x, self.z, self.h)


def obj(name, pos=None, heading=0.0, components=None, children=None, active=True, tag=None,
        scale=None, y=0.0, tilt=0.0):
    o = {"name": name}
    if not active:
        o["active"] = False
    if tag:
        o["tag"] = tag
    if pos is not None:
        o["position"] = [r3(pos[0]), r3(y), r3(pos[1])]
    if heading or tilt:
        o["rotation"] = [r3(tilt), r3(heading % 360), 0]
    if scale is not None:
        o["scale"] = [r3(s) for s in scale]
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def arrow_mark(colour, heading, y=0.8, size=1.3):
    """A 3D arrow floating over the road, pointing along the direction of travel:
    a shaft and a two-bar head."""
    def bar(name, x, z, h, w, l):
        return obj(name, (x * size, z * size), h, scale=[w * size, 0.14, l * size],
                   components=[mesh(mesh_name="box", color=colour)])
    return obj("Mark", heading=heading, y=y, children=[
        bar("Shaft", 0, -0.3, 0, 0.42, 1.3),
        bar("HeadL", -0.32, 0.38, 45, 0.36, 1.05),
        bar("HeadR", 0.32, 0.38, -45, 0.36, 1.05)])


def mesh(model=None, mesh_name=None, color=None, paint=None):
    c = {"type": "MeshRenderer"}
    if model:
        c["model"] = "models/%s.gltf" % model
    if mesh_name:
        c["mesh"] = mesh_name
    if color:
        c["color"] = color
    if paint:
        c["paint"] = paint
    return c


class Track:
    def __init__(self, desc):
        self.desc = desc
        self.n = desc["track"]
        sx, sz, sh = desc["start"]
        self.start = (sx, sz, sh)
        self.cursor = Cursor(sx, sz, sh)
        self.marks = {}
        self.arrows = []      # (x, z, heading, reverse)
        self.finish = None    # (x, z, heading, w, l)
        self.stops = []       # (x, z, heading, w, l)
        self.stop_opts = []   # per stop zone: its step (gradient, where)
        self.finish_opts = {}
        self.turns = []       # indicated turns: (x, z, heading, side, end x, end z, where)
        self.exam = []        # the examiner's own objects (limits, lanes, places)
        self.lights = {}      # light name -> its object's path
        self.crossings = {}   # crossing name -> its object's path
        self.traffic_items = []
        self.traffic_routes = []
        self.route = [(sx, sz, False)]  # polyline of the car's centre, with reverse flags
        self.hazards = []     # for the picture: (kind, x, z, heading, length)
        self.surfaces = []    # for the picture: (kind, x, z, heading, w, l)
        self.objects = {"hazards": [], "scenery": []}
        self.lines = []       # for the picture: painted segments ((x0, z0), (x1, z1))
        self.solids = []      # for the picture: booths (x, z, heading, w, l)
        self.boards = {}      # picture name -> (title, note)
        self.paints = {}      # picture name -> word
        self.counts = {}

    def error(self, message):
        """A TrackError naming the description's file (or its track number)."""
        return TrackError(getattr(self, "file", "track %d" % self.n), message)

    def name(self, base):
        self.counts[base] = self.counts.get(base, 0) + 1
        return "%s%d" % (base, self.counts[base])

    # ---- the route -------------------------------------------------------------------------

    def walk(self):
        for step in self.desc["route"]:
            rev = bool(step.get("reverse", False))
            if "go" in step:
                self.go(step["go"], step.get("arrows", 0), rev)
            elif "turn" in step:
                before = self.cursor.pose()
                self.turn(step["turn"], step["radius"], step.get("arrows", 0), rev)
                if step.get("indicate"):
                    side = 1 if step["turn"] > 0 else -1
                    self.turns.append((before[0], before[1], before[2], side, self.cursor.x,
                                       self.cursor.z, step.get("where", "place.turn")))
            elif "stop" in step:
                w, l = step["stop"]
                self.stops.append((self.cursor.x, self.cursor.z, self.cursor.h, w, l))
                self.stop_opts.append(step)
            elif "finish" in step:
                w, l = step["finish"]
                self.finish = (self.cursor.x, self.cursor.z, self.cursor.h, w, l)
                self.finish_opts = step
            elif "mark" in step:
                self.marks[step["mark"]] = self.cursor.pose()
            else:
                raise self.error("unknown route step %r" % (step))
        if not self.finish:
            raise self.error("the route has no finish")

    def go(self, length, arrows, rev):
        c = self.cursor
        dx, dz = fwd(c.h)
        sign = -1 if rev else 1
        steps = max(1, int(math.ceil(length / 0.5)))
        for i in range(1, steps + 1):
            d = length * i / steps
            self.route.append((c.x + sign * dx * d, c.z + sign * dz * d, rev))
        for k in range(1, arrows + 1):
            d = length * k / arrows
            self.arrows.append((c.x + sign * dx * d, c.z + sign * dz * d, c.h, rev))
        c.x += sign * dx * length
        c.z += sign * dz * length

    def turn(self, degrees, radius, arrows, rev):
        # The arc is described by the direction of travel; backing up, the
        # car faces the other way.
        c = self.cursor
        travel = c.h + (180 if rev else 0)
        side = 1 if degrees > 0 else -1
        rx, rz = right(travel)
        cx, cz = c.x + side * rx * radius, c.z + side * rz * radius

        def at(t):
            tx, tz = right(t)
            return (cx - side * tx * radius, cz - side * tz * radius)

        steps = max(2, int(math.ceil(abs(math.radians(degrees)) * radius / 0.5)))
        for i in range(1, steps + 1):
            x, z = at(travel + degrees * i / steps)
            self.route.append((x, z, rev))
        for k in range(1, arrows + 1):
            t = travel + degrees * k / arrows
            x, z = at(t)
            self.arrows.append((x, z, t - (180 if rev else 0), rev))
        c.x, c.z = at(travel + degrees)
        c.h = (c.h + degrees) % 360

    # ---- placing things --------------------------------------------------------------------

    def resolve(self, at):
        if at == "@start":
            return (self.start[0], self.start[1])
        if isinstance(at, str) and at.startswith("@"):
            x, z, _ = self.marks[at[1:]]
            return (x, z)
        return (at[0], at[1])

    def points(self, shape, every):
        """Runs of points along a line, an arc, a list or the route's sides."""
        if "from" in shape:
            (x0, z0), (x1, z1) = self.resolve(shape["from"]), self.resolve(shape["to"])
            length = math.hypot(x1 - x0, z1 - z0)
            n = max(1, int(round(length / every)))
            h = math.degrees(math.atan2(x1 - x0, z1 - z0))
            return [[(x0 + (x1 - x0) * i / n, z0 + (z1 - z0) * i / n, h) for i in range(n + 1)]]
        if "centre" in shape:
            cx, cz = self.resolve(shape["centre"])
            r = shape["radius"]
            a0, a1 = shape["from_deg"], shape["to_deg"]
            n = max(1, int(round(abs(math.radians(a1 - a0)) * r / every)))
            pts = []
            for i in range(n + 1):
                a = math.radians(a0 + (a1 - a0) * i / n)
                pts.append((cx + r * math.sin(a), cz + r * math.cos(a),
                            math.degrees(a) + (90 if a1 > a0 else -90)))
            return [pts]
        if "points" in shape:
            return [[(p[0], p[1], p[2] if len(p) > 2 else 0) for p in shape["points"]]]
        if "corridor" in shape:
            return self.corridor(shape["corridor"], every, shape.get("range"))
        raise self.error("%r is not a line, an arc or a list of points" % (shape))

    def samples(self, every, rng=None):
        """Points along the route, `every` metres apart, with their direction of travel."""
        out, carry = [], 0.0
        d0, d1 = rng if rng else (0.0, 1e9)
        dist = 0.0
        for (a, b) in zip(self.route, self.route[1:]):
            seg = math.hypot(b[0] - a[0], b[1] - a[1])
            if seg == 0:
                continue
            h = math.degrees(math.atan2(b[0] - a[0], b[1] - a[1]))
            t = carry
            while t <= seg:
                if d0 <= dist + t <= d1:
                    out.append((a[0] + (b[0] - a[0]) * t / seg, a[1] + (b[1] - a[1]) * t / seg, h))
                t += every
            carry = t - seg
            dist += seg
        return out

    def clearance(self, x, z):
        """Distance from a point to the route the car's centre follows."""
        best = 1e9
        for (a, b) in zip(self.route, self.route[1:]):
            vx, vz = b[0] - a[0], b[1] - a[1]
            L2 = vx * vx + vz * vz
            t = 0 if L2 == 0 else max(0, min(1, ((x - a[0]) * vx + (z - a[1]) * vz) / L2))
            best = min(best, math.hypot(x - a[0] - vx * t, z - a[1] - vz * t))
        return best

    def corridor(self, half_width, every, rng):
        """Runs of points lining each side of the route at half_width from its
        centre, leaving out any that would stand in another part of the route."""
        runs, kept = [], []
        for side in (-1, 1):
            run = []
            for (x, z, h) in self.samples(every, rng):
                rx, rz = right(h)
                px, pz = x + side * rx * half_width, z + side * rz * half_width
                gap = run and math.hypot(px - run[-1][0], pz - run[-1][1]) > every * 1.6
                if gap and len(run) > 1:
                    runs.append(run)
                if gap:
                    run = []
                if self.clearance(px, pz) < half_width - 0.05 or \
                        any(math.hypot(px - q[0], pz - q[1]) < every * 0.7 for q in kept):
                    if len(run) > 1:
                        runs.append(run)
                    run = []
                    continue
                kept.append((px, pz))
                run.append((px, pz, h))
            if len(run) > 1:
                runs.append(run)
        return runs

    def hazard(self, kind, x, z, h, collider, visual, length=0.0, y=0.0):
        self.hazards.append((kind, x, z, h, length))
        self.objects["hazards"].append(
            obj(self.name(kind.capitalize()), (x, z), h, [collider] + visual, tag="GameOver", y=y))

    def place_hazards(self):
        for item in self.desc.get("hazards", []):
            kind = item["kind"]
            if kind in ("cone", "pole", "bollard"):
                pts = [p for run in self.points(item, item.get("every", 2.0)) for p in run]
                for (x, z, h) in pts:
                    if kind == "cone":
                        col = {"type": "CylinderCollider", "radius": 0.2, "height": 0.9, "center": [0, 0.45, 0]}
                    elif kind == "pole":
                        col = {"type": "CylinderCollider", "radius": 0.16, "height": 1.2, "center": [0, 0.6, 0]}
                    else:
                        col = {"type": "CylinderCollider", "radius": 0.12, "height": 0.9, "center": [0, 0.45, 0]}
                    self.hazard(kind, x, z, 0, col, [mesh(kind)])
            elif kind in ("kerb", "ribbon"):
                segs = [(a, b) for run in self.points(item, item.get("every", 2.0)) for (a, b) in zip(run, run[1:])]
                for (a, b) in segs:
                    x, z = (a[0] + b[0]) / 2, (a[1] + b[1]) / 2
                    length = math.hypot(b[0] - a[0], b[1] - a[1])
                    h = math.degrees(math.atan2(b[0] - a[0], b[1] - a[1]))
                    if kind == "kerb":
                        # Taller than it looks, so a wheel over the kerb line
                        # meets it as the car's body would.
                        col = {"type": "BoxCollider", "size": [0.3, 0.7, r3(length)], "center": [0, 0.35, 0]}
                        vis = obj("Look", scale=[1, 1, length / 2.0], components=[mesh("kerb")])
                    else:
                        # A tape stops nothing: it is a volume that reports the
                        # touch, and the touched piece gives way (BarrierTape).
                        col = {"type": "BoxCollider", "isTrigger": True, "size": [0.12, 0.3, r3(length)],
                               "center": [0, 0.89, 0]}
                        vis = obj("Look", scale=[1, 1, length], components=[mesh("barrier_ribbon")])
                    comps = [col] if kind == "kerb" else [col, {"type": "BarrierTape"}]
                    self.hazards.append((kind, x, z, h, length))
                    self.objects["hazards"].append(
                        obj(self.name(kind.capitalize()), (x, z), h, comps, children=[vis], tag="GameOver"))
            elif kind == "car":
                for p in item["points"]:
                    x, z, h = p[0], p[1], p[2]
                    paint = p[3] if len(p) > 3 else "#B23A48FF"
                    col = {"type": "BoxCollider", "size": [1.8, 1.3, 3.8], "center": [0, 0.85, 0]}
                    wheels = [obj(n, (wx, wz), y=0.29, components=[mesh("wheel")])
                              for n, wx, wz in (("WheelFL", -0.72, 1.2), ("WheelFR", 0.72, 1.2),
                                                ("WheelRL", -0.72, -1.2), ("WheelRR", 0.72, -1.2))]
                    body = obj("Body", components=[mesh("car_body", paint=paint)])
                    self.hazards.append(("car", x, z, h, 3.7))
                    self.objects["hazards"].append(
                        obj(self.name("ParkedCar"), (x, z), h, [col], children=[body] + wheels, tag="GameOver"))
            else:
                raise self.error("unknown hazard kind %r" % (kind))

    def keep_clear(self, what, points):
        for (x, z) in points:
            if self.clearance(x, z) < DRESSING_CLEARANCE:
                raise self.error("%s at (%.2f, %.2f) stands %.2f m from the route (at least %.1f)"
                                 % (what, x, z, self.clearance(x, z), DRESSING_CLEARANCE))

    def footprint(self, x, z, h, w, l):
        fx, fz = fwd(h)
        rx, rz = right(h)
        return [(x + rx * w / 2 * a + fx * l / 2 * b, z + rz * w / 2 * a + fz * l / 2 * b)
                for a in (-1, 0, 1) for b in (-1, 0, 1)]

    def place_scenery(self):
        out = self.objects["scenery"]
        for item in self.desc.get("scenery", []):
            if "piece" in item:
                x, z = self.resolve(item["at"])
                h = item.get("heading", 0)
                w, l = item["size"]
                self.surfaces.append((item["piece"], x, z, h, w, l))
                comps = [{"type": "RoadPiece", "kind": item["piece"], "size": [w, l]}]
                out.append(obj(self.name(item["piece"].title().replace("_", "")), (x, z), h, comps,
                               y=item.get("y", 0.0), tilt=item.get("tilt", 0.0)))
            elif "model" in item:
                for p in item["points"]:
                    h = p[2] if len(p) > 2 else 0
                    self.keep_clear(item["model"], [(p[0], p[1])])
                    comps = [mesh(item["model"], paint=item.get("paint"))]
                    if item.get("solid"):
                        comps.append({"type": "BoxCollider", "size": item["solid"],
                                      "center": [0, item["solid"][1] / 2, 0]})
                    out.append(obj(self.name(item["model"].title().replace("_", "")), (p[0], p[1]), h, comps))
            elif "sign" in item:
                x, z = self.resolve(item["at"])
                # A sign of the study pages ("mandatory/stop"), or a picture of
                # the app's own ("ui/road/limit30").
                picture = item["sign"] if item["sign"].startswith("ui/") else "signs/" + item["sign"]
                comps = [mesh("sign_board"), {"type": "SignBoard", "sign": picture}]
                out.append(obj(self.name("Sign"), (x, z), item.get("heading", 0), comps))
            elif "hump" in item:
                x, z = self.resolve(item["hump"])
                w = item.get("width", 7)
                h = item.get("heading", 0)
                # A low round hump: the top of a wide cylinder lying across the road.
                col = {"type": "CylinderCollider", "radius": 2.4, "height": w, "direction": 0,
                       "center": [0, -2.28, 0]}
                look = obj("Look", y=0.05, scale=[w, 0.1, 1.4],
                           components=[mesh(mesh_name="box", color="#F2C94CFF")])
                judge = {"type": "ExamBreaker", "kmh": item.get("kmh", 10), "width": w,
                         "place": item.get("where", "place.breaker")}
                out.append(obj(self.name("SpeedBreaker"), (x, z), h, [col, judge], children=[look]))
                self.surfaces.append(("hump", x, z, h, w, 1.4))
            elif "ramp" in item:
                self.place_ramp(item["ramp"], out)
            elif "limit" in item or "lane" in item:
                # A strip of road from "from" to "to", "width" across: under a
                # speed limit, or a lane whose centre line is on its "centre" side.
                (x0, z0), (x1, z1) = self.resolve(item["from"]), self.resolve(item["to"])
                length = math.hypot(x1 - x0, z1 - z0)
                h = math.degrees(math.atan2(x1 - x0, z1 - z0))
                size = [item.get("width", 7.0), r3(length)]
                if "limit" in item:
                    comp = {"type": "ExamLimit", "kmh": item["limit"], "size": size,
                            "place": item.get("where", "place.road")}
                    name = self.name("SpeedLimit")
                else:
                    comp = {"type": "ExamLane", "size": size, "centreSide": item.get("centre", 1),
                            "place": item.get("where", "place.road")}
                    name = self.name("Lane")
                self.exam.append(obj(name, ((x0 + x1) / 2, (z0 + z1) / 2), h, [comp]))
            elif "corner" in item:
                self.place_corner(item, out)
            elif "light" in item:
                self.place_light(item, out)
            elif "crossing" in item:
                self.place_crossing(item, out)
            elif "traffic" in item:
                self.traffic_items.append(item)
            elif "spot" in item:
                x, z = self.resolve(item["at"])
                self.exam.append(obj(self.name("Place"), (x, z), 0,
                                     [{"type": "ExamPlace", "name": item["spot"]}]))
            elif "line" in item:
                pts = [self.resolve(p) for p in item["line"]]
                for a, b in zip(pts, pts[1:]):
                    self.paint_line(out, a, b, item.get("width", LINE_WIDTH), item.get("dash"))
            elif "outline" in item:
                x, z = self.resolve(item["outline"])
                w, l = item["size"]
                h = item.get("heading", self.start[2] if item["outline"] == "@start" else 0)
                fx, fz = fwd(h)
                rx, rz = right(h)
                c = [(x + rx * w / 2 * a + fx * l / 2 * b, z + rz * w / 2 * a + fz * l / 2 * b)
                     for a, b in ((-1, -1), (1, -1), (1, 1), (-1, 1), (-1, -1))]
                for a, b in zip(c, c[1:]):
                    self.paint_line(out, a, b, item.get("width", LINE_WIDTH), None)
            elif "edges" in item:
                for run in self.corridor(item["edges"], 0.5, item.get("range")):
                    run = simplify([p[:2] for p in run], 0.015)
                    for a, b in zip(run, run[1:]):
                        self.paint_line(out, a[:2], b[:2], item.get("width", LINE_WIDTH), None,
                                        overlap=0.03)
            elif "paint" in item:
                x, z = self.resolve(item["at"])
                word = item["paint"]
                name = "ui/paint/" + word.lower().replace(" ", "_")
                self.paints[name] = word
                w, l = item.get("size", [2.4, 2.0])
                comps = [mesh("road_text"), {"type": "SignBoard", "sign": name}]
                o = obj(self.name("Paint"), (x, z), item.get("heading", 0), comps)
                o["scale"] = [r3(w), 1, r3(l)]
                out.append(o)
            elif "board" in item:
                x, z = self.resolve(item["at"])
                name = "ui/boards/track%d" % self.n
                if name in self.boards:
                    name += "-%d" % len(self.boards)
                self.boards[name] = (item["board"], item.get("note", ""))
                self.keep_clear("a name board", self.footprint(x, z, item.get("heading", 0), 2.6, 0.2))
                comps = [mesh("name_board"), {"type": "SignBoard", "sign": name}]
                out.append(obj(self.name("Board"), (x, z), item.get("heading", 0), comps))
            elif "booth" in item:
                x, z = self.resolve(item["booth"])
                h = item.get("heading", 0)
                self.keep_clear("the booth", self.footprint(x, z, h, 3.4, 3.0))
                comps = [mesh("booth"), {"type": "BoxCollider", "size": [3.4, 2.8, 2.6], "center": [0, 1.4, 0.1]}]
                out.append(obj(self.name("Booth"), (x, z), h, comps))
                self.solids.append((x, z, h, 3.2, 2.4))
            elif "fence" in item:
                pts = [self.resolve(p) for p in item["fence"]]
                for a, b in zip(pts, pts[1:]):
                    length = math.hypot(b[0] - a[0], b[1] - a[1])
                    h = math.degrees(math.atan2(b[0] - a[0], b[1] - a[1]))
                    # One object per side, solid along its length, drawn in
                    # pieces of the 10 m railing model.
                    n = max(1, int(round(length / 10.0)))
                    seg = length / n
                    self.keep_clear("a fence", [(a[0] + (b[0] - a[0]) * i / (4 * n), a[1] + (b[1] - a[1]) * i / (4 * n))
                                                for i in range(4 * n + 1)])
                    comps = [{"type": "BoxCollider", "size": [0.12, 1.15, r3(length)],
                              "center": [0, 0.575, r3(length / 2)]}]
                    looks = [obj("Look", (0, seg * i), scale=[1, 1, seg / 10.0], components=[mesh("fence")])
                             for i in range(n)]
                    out.append(obj(self.name("Fence"), a, h, comps, children=looks))
                    self.lines.append(("fence", a, b))
            else:
                raise self.error("unknown scenery item %r" % (item))

    def place_corner(self, item, out):
        """Asphalt filling a rounded road corner: the square from the kerb
        arc's centre to (centre + quadrant × radius), less the quarter disc of
        the pavement inside the arc, laid in strips that never overlap (no two
        road surfaces of one layer share a pixel, so nothing flickers)."""
        cx, cz = self.resolve(item["corner"])
        r = item["radius"]
        sx, sz = item["quadrant"]
        step = item.get("step", 0.25)
        pieces = []
        # Strips across x where the arc is flat, across z where it is steep:
        # past 45 degrees each way, so no step is longer than `step`.
        k = r / math.sqrt(2)
        n = max(1, int(math.ceil(k / step)))
        for i in range(n):
            a, b = k * i / n, k * (i + 1) / n          # along x from the centre
            edge = math.sqrt(max(r * r - a * a, 0.0))  # the arc's z at the strip's inner edge
            pieces.append((a, b, edge, r))
        for i in range(n):
            a, b = k * i / n, k * (i + 1) / n          # along z from the centre
            edge = math.sqrt(max(r * r - a * a, 0.0))
            pieces.append((edge, r, a, b))
        for (x0, x1, z0, z1) in pieces:
            if x1 - x0 < 1e-3 or z1 - z0 < 1e-3:
                continue
            mx, mz = cx + sx * (x0 + x1) / 2, cz + sz * (z0 + z1) / 2
            comps = [{"type": "RoadPiece", "kind": "asphalt", "size": [r3(x1 - x0), r3(z1 - z0)]}]
            out.append(obj(self.name("Corner"), (mx, mz), 0, comps))
            self.surfaces.append(("asphalt", mx, mz, 0, x1 - x0, z1 - z0))

    def place_light(self, item, out):
        """A traffic light: its object on the stop line's middle facing along
        the road that comes to it, a painted stop line, and a pole at "pole"
        whose head faces the drivers who come."""
        x, z = self.resolve(item["at"])
        h = item.get("heading", 0)
        w = item.get("width", 3.5)
        px, pz = self.resolve(item["pole"])
        name = "Light" + item["light"]
        base = "Tracks/Track%d/LevelObsticleSet/Scenery/%s" % (self.n, name)
        # The pole in the light's frame: the head turns to face back down the road.
        fx, fz = fwd(h)
        rx, rz = right(h)
        lx = (px - x) * rx + (pz - z) * rz
        lz = (px - x) * fx + (pz - z) * fz
        lamps, looks = [], []
        colours = [("Red", "#E63946FF", "#4A1418FF"), ("Amber", "#FCA311FF", "#4A3410FF"),
                   ("Green", "#3DDC84FF", "#123F26FF")]
        for i, (lamp, lit, dim) in enumerate(colours):
            y = 3.55 - 0.42 * i
            looks.append(obj("Dim" + lamp, (0, 0.17), y=y, scale=[0.3, 0.3, 0.04],
                             components=[mesh(mesh_name="box", color=dim)]))
            looks.append(obj(lamp, (0, 0.18), y=y, scale=[0.34, 0.34, 0.05], active=False,
                             components=[mesh(mesh_name="box", color=lit)]))
            lamps.append("%s/Pole/%s" % (base, lamp))
        pole = obj("Pole", (lx, lz), 180, children=[
            obj("Post", y=1.6, scale=[0.16, 1.6, 0.16], components=[mesh(mesh_name="cylinder", color="#5C6370FF")]),
            obj("Head", y=3.13, scale=[0.5, 1.36, 0.3], components=[mesh(mesh_name="box", color="#1B1F27FF")])]
            + looks)
        line = obj("Line", (0, 0.25 * STOP_LINE_BAR), y=0.03,
                   components=[{"type": "RoadPiece", "kind": "stop_line", "size": [w, 0.5]}])
        comp = {"type": "TrafficLight", "green": item.get("green", 12), "amber": item.get("amber", 3),
                "red": item.get("red", 15), "offset": item.get("offset", 0), "width": w,
                "lamps": lamps, "place": item.get("where", "place.light")}
        self.keep_clear("a traffic light's pole", [(px, pz)])
        out.append(obj(name, (x, z), h, [comp], children=[line, pole]))
        self.lights[item["light"]] = base
        self.solids.append((px, pz, 0, 0.4, 0.4))

    def place_crossing(self, item, out):
        """A zebra crossing with the people who cross it."""
        x, z = self.resolve(item["at"])
        h = item.get("heading", 0)
        w, l = item["size"]
        name = "Crossing" + item["crossing"]
        base = "Tracks/Track%d/LevelObsticleSet/Scenery/%s" % (self.n, name)
        people = []
        shirts = ["#2E86ABFF", "#E76F51FF", "#8AB17DFF", "#6D597AFF"]
        for i, p in enumerate(item.get("people", [])):
            shirt = shirts[i % len(shirts)]
            body = [
                obj("LegL", (-0.1, 0), y=0.42, scale=[0.13, 0.84, 0.16], components=[mesh(mesh_name="box", color="#2B2D42FF")]),
                obj("LegR", (0.1, 0), y=0.42, scale=[0.13, 0.84, 0.16], components=[mesh(mesh_name="box", color="#2B2D42FF")]),
                obj("Torso", y=1.17, scale=[0.44, 0.66, 0.24], components=[mesh(mesh_name="box", color=shirt)]),
                obj("Head", y=1.62, scale=[0.22, 0.24, 0.22], components=[mesh(mesh_name="box", color="#A0673DFF")])]
            comps = [{"type": "Rigidbody", "isKinematic": True, "useGravity": False, "mass": 70},
                     {"type": "CapsuleCollider", "radius": 0.3, "height": 1.75, "center": [0, 0.875, 0]},
                     {"type": "Pedestrian", "from": p["from"], "to": p["to"], "speed": p.get("speed", 1.2),
                      "first": p.get("first", 4), "every": p.get("every", 14)}]
            people.append(obj("Pedestrian%d" % (i + 1), (p["from"], 0), 90, comps, children=body,
                              tag="GameOver"))
        zebra = obj("Zebra", y=0.0, components=[{"type": "RoadPiece", "kind": "zebra", "size": [w, l]}])
        self.surfaces.append(("zebra", x, z, h, w, l))
        comp = {"type": "ZebraCrossing", "size": [w, l], "place": item.get("where", "place.zebra")}
        out.append(obj(name, (x, z), h, [comp], children=[zebra] + people))
        self.crossings[item["crossing"]] = base

    def place_traffic(self):
        """Cars that keep their lanes, each looping along its route."""
        cars = []
        for item in self.traffic_items:
            for i, c in enumerate(item["traffic"]):
                route = [self.resolve(p) for p in c["route"]]
                stops, stop_for = [], []
                for (k, what) in c.get("stops", []):
                    ref = self.lights.get(what) or self.crossings.get(what)
                    if not ref:
                        raise self.error("traffic stops for %r, which is no light or crossing" % what)
                    stops.append(k)
                    stop_for.append(ref)
                paint = c.get("paint", "#E9C46AFF")
                wheels = [obj(n, (wx, wz), y=0.29, components=[mesh("wheel")])
                          for n, wx, wz in (("WheelFL", -0.72, 1.2), ("WheelFR", 0.72, 1.2),
                                            ("WheelRL", -0.72, -1.2), ("WheelRR", 0.72, -1.2))]
                body = obj("Body", components=[mesh("car_body", paint=paint)])
                comps = [{"type": "Rigidbody", "isKinematic": True, "useGravity": False, "mass": 1000},
                         {"type": "BoxCollider", "size": [1.7, 1.3, 3.7], "center": [0, 0.85, 0]},
                         {"type": "TrafficCar", "route": [[r3(x), r3(z)] for x, z in route],
                          "speed": c.get("speed", 6), "startAt": c.get("start", 0),
                          "stopPoints": stops, "stopFor": stop_for}]
                x0, z0 = route[0]
                cars.append(obj(self.name("TrafficCar"), (x0, z0), 0, comps, children=[body] + wheels,
                                tag="GameOver"))
                self.traffic_routes.append(route)
        if cars:
            self.objects["hazards"].append(obj("Traffic", children=cars))

    def paint_line(self, out, a, b, width, dash, overlap=0.0):
        """White paint from a to b, `width` metres wide: a stop-line piece
        turned to run along the line (its bar lies across the piece)."""
        length = math.hypot(b[0] - a[0], b[1] - a[1])
        if length < 1e-6:
            return
        h = math.degrees(math.atan2(b[0] - a[0], b[1] - a[1]))
        pieces = [(0.0, length)]
        if dash:
            paint, gap = dash
            pieces, d = [], 0.0
            while d < length - 1e-6:
                pieces.append((d, min(length, d + paint)))
                d += paint + gap
        for d0, d1 in pieces:
            t0, t1 = d0 / length, d1 / length
            p0 = (a[0] + (b[0] - a[0]) * t0, a[1] + (b[1] - a[1]) * t0)
            p1 = (a[0] + (b[0] - a[0]) * t1, a[1] + (b[1] - a[1]) * t1)
            mx, mz = (p0[0] + p1[0]) / 2, (p0[1] + p1[1]) / 2
            comps = [{"type": "RoadPiece", "kind": "stop_line",
                      "size": [r3(d1 - d0 + overlap), r3(width / STOP_LINE_BAR)]}]
            gy, _ = self.ground(mx, mz)
            out.append(obj(self.name("Line"), (mx, mz), h + 90, comps, y=gy))
            self.lines.append(("paint", p0, p1))

    def place_ramp(self, shape, out):
        """A slope up to a flat top and a slope down, along +z from `at`."""
        x, z0 = shape["at"]
        w = shape["width"]
        grade = shape["grade"]  # rise over run
        up, top, down = shape["up"], shape["top"], shape["down"]
        angle = math.degrees(math.atan(grade))
        height = up * grade
        thick = 0.6

        def slab(name, zc, yc, length, tilt):
            # The top face of the slab is the driving surface; with "kerbs"
            # a kerb runs along each of its edges, a hazard like any other.
            comps = [{"type": "BoxCollider", "size": [w, thick, r3(length)], "center": [0, -thick / 2, 0]},
                     {"type": "RoadPiece", "kind": "asphalt", "size": [w, r3(length)]}]
            kerbs = []
            if shape.get("kerbs"):
                for side in (-1, 1):
                    kx = side * (w / 2 - 0.15)
                    col = {"type": "BoxCollider", "size": [0.3, 0.7, r3(length)], "center": [0, 0.35, 0]}
                    vis = obj("Look", scale=[1, 1, length / 2.0], components=[mesh("kerb")])
                    kerbs.append(obj(self.name("RampKerb"), (kx, 0), 180 if side > 0 else 0, [col],
                                     children=[vis], tag="GameOver"))
                    self.hazards.append(("kerb", x + kx, zc, 0, length))
            out.append(obj(name, (x, zc), 0, comps, y=yc, tilt=tilt, children=kerbs or None))

        lu = up / math.cos(math.radians(angle))
        ld = down / math.cos(math.radians(angle))
        slab(self.name("RampUp"), z0 + up / 2, height / 2, lu, -angle)
        slab(self.name("RampTop"), z0 + up + top / 2, height, top, 0)
        slab(self.name("RampDown"), z0 + up + top + down / 2, height / 2, ld, angle)
        self.surfaces.append(("ramp", x, z0 + (up + top + down) / 2, 0, w, up + top + down))

    def check_swept(self):
        """The car's body along the route, facing along it (backwards on the
        reverse legs), must clear every hazard by BODY_CLEARANCE: the gaps the
        route goes through are gaps a car can take."""
        hw, hl = CAR_WIDTH / 2 + BODY_CLEARANCE, CAR_LENGTH / 2 + BODY_CLEARANCE
        shapes = []  # (x, z, reach, points [(x, z, radius)])
        for (kind, x, z, h, length) in self.hazards:
            if kind in ("cone", "pole", "bollard"):
                r = {"cone": 0.2, "pole": 0.16, "bollard": 0.12}[kind]
                shapes.append((x, z, r, [(x, z, r)], kind))
            else:
                fx, fz = fwd(h)
                if kind == "car":
                    rx, rz = right(h)
                    pts = [(x + rx * a + fx * b, z + rz * a + fz * b, 0.05)
                           for a in (-0.9, -0.45, 0, 0.45, 0.9) for b in [i * 0.25 - 1.9 for i in range(16)]]
                    shapes.append((x, z, 2.2, pts, kind))
                    continue
                n = max(1, int(math.ceil(length / 0.1)))
                r = 0.15 if kind == "kerb" else 0.06
                pts = [(x + fx * (i / n - 0.5) * length, z + fz * (i / n - 0.5) * length, r)
                       for i in range(n + 1)]
                shapes.append((x, z, length / 2 + r, pts, kind))
        reach = math.hypot(hw, hl)
        # The body with its middle on the route, facing along it (backwards
        # on the reverse legs; a box, so the same either way).
        pts = self.route
        for i in range(1, len(pts)):
            cx, cz, rev = pts[i]
            ax, az = pts[i - 1][0], pts[i - 1][1]
            if math.hypot(cx - ax, cz - az) < 1e-6:
                continue
            facing = math.degrees(math.atan2(cx - ax, cz - az))
            fx, fz = fwd(facing)
            rx, rz = right(facing)
            bx, bz = cx, cz
            for (sx, sz, sr, spts, kind) in shapes:
                if math.hypot(sx - bx, sz - bz) > reach + sr:
                    continue
                for (px, pz, pr) in spts:
                    dx, dz = px - bx, pz - bz
                    u, v = dx * rx + dz * rz, dx * fx + dz * fz
                    ox_, oz_ = max(abs(u) - hw, 0), max(abs(v) - hl, 0)
                    if math.hypot(ox_, oz_) < pr:
                        raise self.error("the car following the route at (%.2f, %.2f) comes within "
                                         "%.2f m of a %s at (%.2f, %.2f): a learner who follows "
                                         "the arrows does not fit" % (bx, bz, BODY_CLEARANCE, kind, px, pz))

    # ---- the scene objects -----------------------------------------------------------------

    def ground(self, x, z):
        """Height and slope (degrees, nose up positive) of the driving surface."""
        for (rx, z0, w, grade, up, top, down) in self.ramps:
            if abs(x - rx) > w / 2 or not (z0 <= z <= z0 + up + top + down):
                continue
            angle = math.degrees(math.atan(grade))
            if z <= z0 + up:
                return (z - z0) * grade, angle
            if z <= z0 + up + top:
                return up * grade, 0.0
            return (z0 + up + top + down - z) * grade, -angle
        return 0.0, 0.0

    def build(self):
        self.ramps = [(r["ramp"]["at"][0], r["ramp"]["at"][1], r["ramp"]["width"], r["ramp"]["grade"],
                       r["ramp"]["up"], r["ramp"]["top"], r["ramp"]["down"])
                      for r in self.desc.get("scenery", []) if "ramp" in r]
        self.walk()
        self.place_hazards()
        self.place_scenery()
        self.place_traffic()
        self.check_swept()
        path = []
        for i, (x, z, h, rev) in enumerate(self.arrows):
            mark_heading = 180 if rev else 0
            mark = arrow_mark(REVERSE_COLOUR if rev else FORWARD_COLOUR, 180 if rev else 0)
            gy, slope = self.ground(x, z)
            path.append(obj("Arrow%d" % (i + 1), (x, z), h, active=i < 4, y=gy, tilt=-slope if h % 360 == 0 else 0, components=[
                {"type": "BoxCollider", "isTrigger": True, "size": ARROW_GATE, "center": [0, 1.0, 0]},
                {"type": "PathArrowScript", "Reverce": rev, "counttext": "Canvas/counttext",
                 "endOver": "Canvas/endOver"}], children=[mark]))
        fx, fz, fh, fw, fl = self.finish
        gy, _ = self.ground(fx, fz)
        finish_comps = [
            {"type": "BoxCollider", "isTrigger": True, "size": [fw, 2.0, fl], "center": [0, 1.0, 0]},
            {"type": "PathArrowScript", "Reverce": False, "counttext": "Canvas/counttext",
             "endOver": "Canvas/endOver"}]
        if "bay" in self.finish_opts:
            bay = self.finish_opts["bay"]
            finish_comps.append({"type": "ExamBay", "size": [fw, fl], "angle": bay.get("angle", 8),
                                 "offset": bay.get("offset", 0.4),
                                 "place": self.finish_opts.get("where", "place.bay")})
        path.append(obj("Finish", (fx, fz), fh, tag="LevelComplete", active=len(path) < 4, y=gy,
                        components=finish_comps, children=[
            obj("Box", y=0.02, components=[{"type": "RoadPiece", "kind": "box", "size": [fw, fl]}]),
            arrow_mark(FINISH_COLOUR, 0, y=1.0, size=1.4)]))
        stops = []
        for i, (x, z, h, w, l) in enumerate(self.stops):
            gy, slope = self.ground(x, z)
            opts = self.stop_opts[i]
            # The stop line's near edge: the painted bar (STOP_LINE_BAR of its
            # 0.5 m piece) ends the zone.
            judge = {"type": "ExamStop", "line": r3(l / 2 - 0.25 - 0.25 * STOP_LINE_BAR), "width": w,
                     "gradient": bool(opts.get("gradient", False)),
                     "place": opts.get("where", "place.stopLine")}
            stops.append(obj("StopZone%d" % (i + 1), (x, z), h, y=gy, tilt=-slope if h % 360 == 0 else 0, components=[
                {"type": "BoxCollider", "isTrigger": True, "size": [w, 2.0, l], "center": [0, 1.0, 0]},
                {"type": "StopScript"}, judge], children=[
                obj("Box", y=0.02, components=[{"type": "RoadPiece", "kind": "box", "size": [w, l]}]),
                obj("Line", (0, l / 2 - 0.25), y=0.03,
                    components=[{"type": "RoadPiece", "kind": "stop_line", "size": [w, 0.5]}])]))
        sx, sz, sh = self.start
        if any(self.ground(x, z)[0] > 0.01 for (x, z, _) in [self.start]):
            raise self.error("the start must be on flat ground")
        for i, (x, z, h, side, ex, ez, where) in enumerate(self.turns):
            self.exam.append(obj("Turn%d" % (i + 1), (x, z), h, [
                {"type": "ExamTurn", "side": side, "end": [r3(ex), r3(ez)], "place": where}]))
        frame = self.map_frame()
        info = {"type": "TrackInfo", "title": self.desc["title"], "teaches": self.desc["teaches"],
                "criteria": self.desc.get("criteria", []), "map": "ui/tracks/track%d_map" % self.n,
                "mapSize": [frame["W"], frame["H"]], "mapOrigin": [r3(frame["u0"]), r3(frame["v0"])],
                "mapOffset": [r3(frame["ou"]), r3(frame["ov"])], "mapScale": r3(frame["scale"]),
                "mapTurned": frame["turned"]}
        track = obj("Track%d" % self.n, components=[info], children=[
            obj("Levelpath", children=path),
            obj("LevelStartPoint", (sx, sz), sh, y=0.0),
            obj("LevelObsticleSet", children=[
                obj("Scenery", children=self.objects["scenery"]),
                obj("Hazards", children=self.objects["hazards"]),
                obj("StopZones", children=stops),
                obj("Examiner", children=self.exam)])])
        # The level builds only the track being driven; the others stay empty
        # objects of their names, in their places.
        return {"name": track.pop("name"), "buildIf": {"pref": "SelectedTrack", "is": self.n}, **track}

    # ---- the intro picture -----------------------------------------------------------------

    def map_frame(self):
        """Where the picture seen from above puts the world: framed on the
        route and what stands near it. The app draws the path driven and the
        examiner's marks over the picture with the same numbers."""
        near = [h for h in self.hazards if self.clearance(h[1], h[2]) < 6]
        xs = [p[0] for p in self.route] + [h[1] for h in near]
        zs = [p[1] for p in self.route] + [h[2] for h in near]
        margin = 4.0
        # Long tracks lie along the picture: with more length than width the
        # view turns so that +z points right (and the driver's right is down).
        turned = (max(zs) - min(zs)) > (max(xs) - min(xs))
        us = zs if turned else xs
        vs = xs if turned else zs
        u0, u1 = min(us) - margin, max(us) + margin
        v0, v1 = min(vs) - margin, max(vs) + margin
        W, H = 640, 400
        scale = min(W / (u1 - u0), H / (v1 - v0))
        return {"turned": turned, "u0": u0, "v0": v0, "W": W, "H": H, "scale": scale,
                "ou": (W - (u1 - u0) * scale) / 2, "ov": (H - (v1 - v0) * scale) / 2}

    def picture(self, route=True):
        """A top view of the track: surfaces, hazards, the route, start and finish."""
        f = self.map_frame()
        turned, u0, v0, W, H, scale, ou, ov = (f["turned"], f["u0"], f["v0"], f["W"], f["H"],
                                               f["scale"], f["ou"], f["ov"])

        def P(x, z):  # track coordinates to picture
            if turned:
                return (ou + (z - u0) * scale, ov + (x - v0) * scale)
            return (ou + (x - u0) * scale, H - (ov + (z - v0) * scale))

        def poly(points, **attrs):
            d = " ".join("%.1f,%.1f" % P(x, z) for x, z in points)
            extra = " ".join('%s="%s"' % (k.replace("_", "-"), v) for k, v in attrs.items())
            return '<polyline points="%s" %s/>' % (d, extra)

        def rect(x, z, h, w, l, **attrs):
            fx, fz = fwd(h)
            rx, rz = right(h)
            corners = []
            for a, b in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                corners.append((x + rx * w / 2 * a + fx * l / 2 * b, z + rz * w / 2 * a + fz * l / 2 * b))
            d = " ".join("%.1f,%.1f" % P(cx, cz) for cx, cz in corners)
            extra = " ".join('%s="%s"' % (k.replace("_", "-"), v) for k, v in attrs.items())
            return '<polygon points="%s" %s/>' % (d, extra)

        out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">' % (W, H, W, H),
               '<rect width="%d" height="%d" rx="24" fill="#5E8C4A"/>' % (W, H)]
        fills = {"grass": "#5E8C4A", "yard": "#B9B4A8", "asphalt": "#4A4D52", "road": "#4A4D52",
                 "zebra": "#E9ECEF", "stop_line": "#FFFFFF", "box": "none", "hump": "#F2C94C", "ramp": "#6B6F75"}
        order = ["grass", "yard", "asphalt", "road", "ramp", "zebra", "stop_line", "hump", "box"]
        for kind in order:
            for (k, x, z, h, w, l) in self.surfaces:
                if k == kind and k != "box":
                    if k == "zebra":
                        fx, fz = fwd(h)
                        rx, rz = right(h)
                        n = int(w)
                        for i in range(n):
                            off = -w / 2 + 0.5 + i
                            out.append(rect(x + rx * off, z + rz * off, h, 0.5, l, fill=fills[k]))
                    else:
                        out.append(rect(x, z, h, w, l, fill=fills[k]))
        for (kind, a, b) in self.lines:
            if kind == "paint":
                out.append(poly([a, b], stroke="#FFFFFF", stroke_width="%.1f" % max(1.5, 0.12 * scale),
                                fill="none", stroke_opacity="0.85"))
            else:
                out.append(poly([a, b], stroke="#8D99AE", stroke_width="2", fill="none",
                                stroke_dasharray="4,3"))
        for (x, z, h, w, l) in self.solids:
            # A booth only part in the picture would read as a stray shape: it shows whole or not at all.
            fx, fz = fwd(h)
            rx, rz = right(h)
            corners = [P(x + rx * w / 2 * a + fx * l / 2 * c, z + rz * w / 2 * a + fz * l / 2 * c)
                       for a in (-1, 1) for c in (-1, 1)]
            if not all(0 <= u <= W and 0 <= v <= H for u, v in corners):
                continue
            out.append(rect(x, z, h, w, l, fill="#E9D8A6", stroke="#6C757D", stroke_width="1.5"))
        for (x, z, h, w, l) in self.stops:
            out.append(rect(x, z, h, w, l, fill="#F2C94C", fill_opacity="0.35", stroke="#F2C94C",
                            stroke_width="3"))
        for (kind, x, z, h, length) in self.hazards:
            if kind in ("kerb",):
                fx, fz = fwd(h)
                a = (x - fx * length / 2, z - fz * length / 2)
                b = (x + fx * length / 2, z + fz * length / 2)
                out.append(poly([a, b], stroke="#F5F5F5", stroke_width="%.1f" % max(2, 0.3 * scale),
                                fill="none", stroke_dasharray="6,4"))
            elif kind == "ribbon":
                fx, fz = fwd(h)
                a = (x - fx * length / 2, z - fz * length / 2)
                b = (x + fx * length / 2, z + fz * length / 2)
                out.append(poly([a, b], stroke="#E63946", stroke_width="2", fill="none"))
            elif kind == "car":
                out.append(rect(x, z, h, 1.8, 3.8, fill="#B23A48", stroke="#1B1B1B", stroke_width="1.5"))
            else:
                cx, cy = P(x, z)
                colour = {"cone": "#FF7F11", "pole": "#E63946", "bollard": "#FFD166"}[kind]
                out.append('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="%s" stroke="#1B1B1B" stroke-width="1"/>'
                           % (cx, cy, max(3.5, 0.25 * scale), colour))
        fx, fz, fh, fw, fl = self.finish
        out.append(rect(fx, fz, fh, fw, fl, fill="#3DDC84", fill_opacity="0.35", stroke="#3DDC84",
                        stroke_width="3"))
        if not route:
            # The yard alone, for the result screens to draw the path driven on.
            out.append("</svg>")
            return "\n".join(out) + "\n"
        # The route, forward legs solid amber and reverse legs dashed blue.
        legs, cur = [], [self.route[0]]
        for p in self.route[1:]:
            if p[2] != cur[-1][2] and len(cur) > 1:
                legs.append(cur)
                cur = [cur[-1]]
            cur.append(p)
        legs.append(cur)
        for leg in legs:
            rev = leg[-1][2]
            out.append(poly([(p[0], p[1]) for p in leg], fill="none",
                            stroke="#3FA7F5" if rev else "#FCA311", stroke_width="5",
                            stroke_linecap="round", stroke_linejoin="round",
                            **({"stroke_dasharray": "12,8"} if rev else {})))
        for (x, z, h, rev) in self.arrows:
            travel = h + (180 if rev else 0)
            fx_, fz_ = fwd(travel)
            rx, rz = right(travel)
            tip = (x + fx_ * 1.2, z + fz_ * 1.2)
            l_ = (x - fx_ * 0.6 - rx * 0.9, z - fz_ * 0.6 - rz * 0.9)
            r_ = (x - fx_ * 0.6 + rx * 0.9, z - fz_ * 0.6 + rz * 0.9)
            out.append('<polygon points="%s" fill="%s" stroke="#14213D" stroke-width="1.5"/>'
                       % (" ".join("%.1f,%.1f" % P(*q) for q in (tip, l_, r_)),
                          "#3FA7F5" if rev else "#FCA311"))
        sx, sz, sh = self.start
        out.append(rect(sx, sz, sh, 1.65, 3.7, fill="#FFFFFF", stroke="#14213D", stroke_width="2"))
        fx_, fz_ = fwd(sh)
        out.append(poly([(sx, sz), (sx + fx_ * 1.4, sz + fz_ * 1.4)], stroke="#14213D", stroke_width="3",
                        fill="none", stroke_linecap="round"))
        out.append("</svg>")
        return "\n".join(out) + "\n"


def simplify(points, tolerance):
    """The polyline with the points dropped that lie within `tolerance` of the
    line through their neighbours kept (Douglas-Peucker); the ends stay."""
    if len(points) < 3:
        return list(points)
    (ax, az), (bx, bz) = points[0], points[-1]
    L = math.hypot(bx - ax, bz - az)
    worst, at = -1.0, 0
    for i in range(1, len(points) - 1):
        px, pz = points[i]
        d = abs((bx - ax) * (az - pz) - (ax - px) * (bz - az)) / L if L > 1e-9 else math.hypot(px - ax, pz - az)
        if d > worst:
            worst, at = d, i
    if worst <= tolerance:
        return [points[0], points[-1]]
    return simplify(points[:at + 1], tolerance)[:-1] + simplify(points[at:], tolerance)


def xml(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def board_picture(title, note):
    """A name board: white letters on the blue of an information sign."""
    W, H = 600, 200
    size = min(96, int(1.25 * W / max(4, len(title))))
    y = 112 if note else 132
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">' % (W, H, W, H),
           '<rect width="%d" height="%d" fill="#1D4E9E"/>' % (W, H),
           '<rect x="10" y="10" width="%d" height="%d" rx="10" fill="none" stroke="#FFFFFF" stroke-width="8"/>'
           % (W - 20, H - 20),
           '<text x="%d" y="%d" text-anchor="middle" font-family="DejaVu Sans" font-weight="bold" '
           'font-size="%d" fill="#FFFFFF">%s</text>' % (W // 2, y, size, xml(title))]
    if note:
        out.append('<text x="%d" y="164" text-anchor="middle" font-family="DejaVu Sans" font-weight="bold" '
                   'font-size="34" fill="#FFFFFF">%s</text>' % (W // 2, xml(note)))
    out.append("</svg>")
    return "\n".join(out) + "\n"


def paint_picture(word):
    """A word painted on the road, white on nothing. The picture is wide and
    low; laid on a piece longer than that, its letters come out tall, as road
    paint is drawn so that it reads at a driver's low angle."""
    W, H = 300, 100
    size = min(120, (W - 20) / (0.82 * max(1, len(word))))
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">' % (W, H, W, H),
           '<text x="%d" y="%.1f" text-anchor="middle" font-family="DejaVu Sans" font-weight="bold" '
           'font-size="%.1f" fill="#F2F2EC">%s</text>' % (W // 2, H / 2 + 0.73 * size / 2, size, xml(word)),
           "</svg>"]
    return "\n".join(out) + "\n"


def load_track(path, number=None):
    """A checked, laid-out track; a TrackError naming the file and the field
    when the description is not one the tool can lay out."""
    desc = validate.load(path)
    validate.check(desc, os.path.relpath(path, ROOT) if path.startswith(ROOT) else path, number)
    t = Track(desc)
    t.file = path
    return t


def load_tracks():
    return [load_track(os.path.join(TRACKS, "track%d.json" % n), n) for n in range(8)]


def outputs(tracks=None):
    tracks = tracks or load_tracks()
    objects = []
    for t in tracks:
        try:
            objects.append(t.build())
        except (KeyError, IndexError, TypeError, ValueError, ZeroDivisionError) as e:
            raise TrackError(t.file, "cannot be laid out (%s: %s)" % (type(e).__name__, e))
        validate.check_built(t, t.file)
    part = {"objects": [{"name": "Tracks", "children": objects}]}
    text = ("// Made by tools/tracks/trackgen.py from assets/tracks/; edit those, then run it.\n"
            + json.dumps(part, indent=1, ensure_ascii=False) + "\n")
    validate.check_part(objects, text, ", ".join(t.file for t in tracks) if len(tracks) < 8
                        else os.path.relpath(TRACKS, ROOT))
    files = {SCENE_PART: text}
    for t in tracks:
        if t.n <= 6:
            files[os.path.join(PICTURES, "track%d.svg" % t.n)] = t.picture()
        files[os.path.join(PICTURES, "track%d_map.svg" % t.n)] = t.picture(route=False)
        for name, (title, note) in t.boards.items():
            files[os.path.join(ROOT, "assets", name + ".svg")] = board_picture(title, note)
        for name, word in t.paints.items():
            files[os.path.join(ROOT, "assets", name + ".svg")] = paint_picture(word)
    summary = {t.n: {"arrows": len(t.arrows), "reverse": sum(1 for a in t.arrows if a[3]),
                     "stops": len(t.stops), "hazards": len(t.hazards)} for t in tracks}
    return files, summary


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--check", action="store_true", help="fail when the committed files are out of date")
    ap.add_argument("--validate", nargs="+", metavar="FILE",
                    help="only check these descriptions and lay them out, writing nothing")
    args = ap.parse_args()
    try:
        if args.validate:
            tracks = [load_track(os.path.abspath(f)) for f in args.validate]
            outputs(tracks)
            print("valid: " + ", ".join(args.validate))
            return 0
        files, summary = outputs()
    except TrackError as e:
        print("trackgen: %s" % e, file=sys.stderr)
        return 1
    stale = []
    for path, text in files.items():
        old = open(path).read() if os.path.exists(path) else None
        if old != text:
            stale.append(os.path.relpath(path, ROOT))
            if not args.check:
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write(text)
    if args.check:
        if stale:
            print("out of date (run tools/tracks/trackgen.py): " + ", ".join(stale))
            return 1
        print("tracks: up to date")
        return 0
    for n, s in summary.items():
        print("track %d: %d arrows (%d reverse), %d stop zones, %d hazards" %
              (n, s["arrows"], s["reverse"], s["stops"], s["hazards"]))
    print("wrote %d files" % len(stale) if stale else "nothing changed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
