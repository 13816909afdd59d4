#!/usr/bin/env python3
"""Writes assets/scenes/Town3D.json: a short town street dressed with every
model and road piece (a look-book for the renderer, its tests and the drawn-
frame benchmark). Re-run after changing the layout below."""

import json
import os

objects = []


def obj(name, pos, comps, rot=None, scale=None, children=None):
    o = {"name": name, "position": [round(v, 3) for v in pos]}
    if rot:
        o["rotation"] = rot
    if scale:
        o["scale"] = scale
    o["components"] = comps
    if children:
        o["children"] = children
    return o


def model(name, pos, m, rot=None, scale=None, paint=None):
    c = {"type": "MeshRenderer", "model": "models/%s.gltf" % m}
    if paint:
        c["paint"] = paint
    return obj(name, pos, [c], rot, scale)


def road(name, kind, pos, size, rot=None):
    return obj(name, pos, [{"type": "RoadPiece", "kind": kind, "size": size}], rot)


objects.append(obj("Sun", [0, 30, 0], [{"type": "Sun", "shadowDistance": 28}], rot=[48, 150, 0]))
objects.append(obj("Main Camera", [-1.75, 2.7, -7.2], [{"type": "Camera", "fieldOfView": 55}],
                   rot=[11, 0, 0]))

objects.append(road("Grass", "grass", [0, 0, 40], [240, 240]))
objects.append(road("Road", "road", [0, 0, 40], [7, 126]))
for s in (-1, 1):
    objects.append(road("Footpath" + ("L" if s < 0 else "R"), "yard", [s * 5.15, 0, 40], [3, 126]))
objects.append(road("Zebra", "zebra", [0, 0, 22], [7, 3]))
objects.append(road("StopLine", "stop_line", [-1.75, 0, 19.6], [3.5, 0.5]))

for i in range(63):
    z = -22 + 2 * i
    for s in (-1, 1):
        # The bevel (+x) faces the road.
        objects.append(model("Kerb", [s * 3.65, 0, z + 1], "kerb", rot=[0, 180, 0] if s > 0 else None))

# The car: a body and four wheels, as the vehicle kit expects them.
car = obj("Car", [-1.75, 0, 0], [], children=[
    model("Body", [0, 0, 0], "car_body"),
    model("WheelFL", [-0.725, 0.29, 1.2], "wheel"),
    model("WheelFR", [0.725, 0.29, 1.2], "wheel"),
    model("WheelRL", [-0.725, 0.29, -1.2], "wheel"),
    model("WheelRR", [0.725, 0.29, -1.2], "wheel"),
])
objects.append(car)
# A second car coming the other way, white.
objects.append(obj("Oncoming", [1.75, 0, 34], [], rot=[0, 180, 0], children=[
    model("Body", [0, 0, 0], "car_body", paint="#EDEDEAFF"),
    model("WheelFL", [-0.725, 0.29, 1.2], "wheel"),
    model("WheelFR", [0.725, 0.29, 1.2], "wheel"),
    model("WheelRL", [-0.725, 0.29, -1.2], "wheel"),
    model("WheelRR", [0.725, 0.29, -1.2], "wheel"),
]))

# Road works on the right lane: cones, poles and tape.
for i in range(6):
    objects.append(model("Cone", [0.6 + 0.45 * i, 0, 44 + 1.6 * i], "cone"))
for k, (x, z) in enumerate(((0.5, 50), (3.2, 50), (3.2, 58), (0.5, 58))):
    objects.append(model("Pole", [x, 0, z], "pole"))
objects.append(model("Ribbon", [1.85, 0, 50], "barrier_ribbon", rot=[0, 90, 0], scale=[1, 1, 2.7]))
objects.append(model("Ribbon", [0.5, 0, 54], "barrier_ribbon", scale=[1, 1, 8]))
objects.append(model("Ribbon", [1.85, 0, 58], "barrier_ribbon", rot=[0, 90, 0], scale=[1, 1, 2.7]))

for s in (-1, 1):
    for z in (20.2, 23.8):
        objects.append(model("Bollard", [s * 4.0, 0, z], "bollard"))

signs = [(-4.3, 12, "signs/informatory/bus-stop"), (-4.3, 16.5, "signs/mandatory/stop"),
         (-4.3, 34, "signs/mandatory/speed-limit-50"), (-4.3, 48, "signs/cautionary/men-at-work")]
for x, z, sign in signs:
    objects.append(obj("SignBoard", [x, 0, z], [
        {"type": "MeshRenderer", "model": "models/sign_board.gltf"},
        {"type": "SignBoard", "sign": sign}], rot=[0, 180, 0]))

buildings = ["house", "shop", "apartment", "house", "shop", "apartment", "house"]
for i, b in enumerate(buildings):
    z = -6 + 16 * i
    objects.append(model("Building", [-13.5, 0, z], b, rot=[0, 90, 0]))
    objects.append(model("Building", [13.5, 0, z + 8], buildings[(i + 2) % 7], rot=[0, -90, 0]))
for i in range(12):
    z = -8 + 9 * i
    for s in (-1, 1):
        kind = "tree" if (i + (s > 0)) % 3 else "tree_conifer"
        objects.append(model("Tree", [s * 7.6, 0, z + (2 if s > 0 else 0)], kind,
                             rot=[0, (37 * i) % 360, 0]))

doc_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets",
                        "scenes", "Town3D.json")
with open(doc_path, "w") as f:
    f.write("// A short town street dressed with every model and road piece: the\n")
    f.write("// renderer's look-book. Made by tools/models/make_town_scene.py.\n")
    f.write('{\n  "objects": [\n')
    lines = []
    for o in objects:
        if "children" in o:
            kids = o.pop("children")
            head = json.dumps(o)[:-1] + ', "children": [\n'
            head += ",\n".join("      " + json.dumps(k) for k in kids) + "\n    ]}"
            lines.append("    " + head)
        else:
            lines.append("    " + json.dumps(o))
    f.write(",\n".join(lines))
    f.write("\n  ]\n}\n")
