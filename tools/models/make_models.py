#!/usr/bin/env python3
"""Makes the 3D models and ground textures of the driving world.

    tools/models/make_models.py [ASSET_DIR]     (default: assets/ of this tree)
    tools/models/make_models.py --check [ASSET_DIR]

writes ASSET_DIR/models/*.gltf (glTF 2.0, buffers embedded) and
ASSET_DIR/textures/*.png; --check writes them to a temporary folder and
fails, naming the files, where the assets differ from what this makes. Standard library only; the output is the same on
every run, so a change to a model shows as a change to its file.

Conventions: metres, y up, z forward. Every model stands on the ground
(y = 0) centred on its origin unless its maker says otherwise. Faces are
flat-shaded (each face has its own vertices) for a clean low-poly look.
"""

import base64
import json
import math
import os
import struct
import sys
import zlib

# ---------------------------------------------------------------- geometry


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def norm(a):
    n = math.sqrt(a[0] ** 2 + a[1] ** 2 + a[2] ** 2)
    return (a[0] / n, a[1] / n, a[2] / n) if n > 0 else (0.0, 1.0, 0.0)


def lerp3(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def bilinear(p00, p10, p01, p11, u, v):
    return lerp3(lerp3(p00, p10, u), lerp3(p01, p11, u), v)


class Mesh:
    """Flat polygons grouped by material name: each polygon's corners are
    shared by its triangles (fewer vertices for the renderer to transform)."""

    def __init__(self):
        self.parts = {}  # material -> ([(pos, normal, uv)], [index])

    def poly(self, mat, pts, uvs=None, outward=None):
        """A flat convex polygon; `outward` (a point inside the solid) turns
        its normal away from that point."""
        n = norm(cross(sub(pts[1], pts[0]), sub(pts[2], pts[0])))
        if outward is not None:
            c = tuple(sum(p[i] for p in pts) / len(pts) for i in range(3))
            d = sub(c, outward)
            if n[0] * d[0] + n[1] * d[1] + n[2] * d[2] < 0:
                pts = list(reversed(pts))
                uvs = list(reversed(uvs)) if uvs else None
                n = (-n[0], -n[1], -n[2])
        uvs = uvs or [(0.0, 0.0)] * len(pts)
        verts, idx = self.parts.setdefault(mat, ([], []))
        base = len(verts)
        verts.extend((pts[k], n, uvs[k]) for k in range(len(pts)))
        for i in range(1, len(pts) - 1):
            idx.extend((base, base + i, base + i + 1))

    def quad(self, mat, a, b, c, d, outward=None, uvs=None):
        self.poly(mat, [a, b, c, d], uvs, outward)

    def hexa(self, mat, bottom, top, faces=None):
        """A solid from a bottom and a top quad (corners in the same order);
        `faces` maps 'bottom', 'top', 'side0'..'side3' to materials."""
        faces = faces or {}
        c = tuple(sum(p[i] for p in bottom + top) / 8 for i in range(3))
        self.poly(faces.get("bottom", mat), bottom, outward=c)
        self.poly(faces.get("top", mat), top, outward=c)
        for i in range(4):
            j = (i + 1) % 4
            self.quad(faces.get("side%d" % i, mat), bottom[i], bottom[j], top[j], top[i], outward=c)

    def box(self, mat, x0, y0, z0, x1, y1, z1, faces=None):
        b = [(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)]
        t = [(x0, y1, z0), (x1, y1, z0), (x1, y1, z1), (x0, y1, z1)]
        self.hexa(mat, b, t, faces)

    def frustum(self, mat, axis, a0, a1, r0, r1, segs, centre=(0.0, 0.0), caps=True, cap_mat=None,
                phase=0.0):
        """A cylinder or cone piece along 'x' or 'y' from a0 (radius r0) to a1
        (radius r1), around `centre` (the two other coordinates)."""

        def at(a, ang, r):
            u, v = centre[0] + r * math.cos(ang), centre[1] + r * math.sin(ang)
            return (a, u, v) if axis == "x" else (u, a, v)

        inside = at((a0 + a1) / 2, 0, 0)
        for i in range(segs):
            t0 = phase + 2 * math.pi * i / segs
            t1 = phase + 2 * math.pi * (i + 1) / segs
            if r0 > 0 and r1 > 0:
                self.quad(mat, at(a0, t0, r0), at(a0, t1, r0), at(a1, t1, r1), at(a1, t0, r1),
                          outward=inside)
            elif r1 > 0:
                self.poly(mat, [at(a0, 0, 0), at(a1, t1, r1), at(a1, t0, r1)], outward=inside)
            else:
                self.poly(mat, [at(a0, t0, r0), at(a0, t1, r0), at(a1, 0, 0)], outward=inside)
        if caps:
            for a, r in ((a0, r0), (a1, r1)):
                if r > 0:
                    self.poly(cap_mat or mat, [at(a, 2 * math.pi * i / segs + phase, r)
                                               for i in range(segs)], outward=inside)

    def extrude_x(self, mat, profile, x0, x1, side_mat=None):
        """A convex (z, y) profile extruded from x0 to x1."""
        left = [(x0, y, z) for z, y in profile]
        right = [(x1, y, z) for z, y in profile]
        c = ((x0 + x1) / 2, sum(y for _, y in profile) / len(profile),
             sum(z for z, _ in profile) / len(profile))
        self.poly(side_mat or mat, left, outward=c)
        self.poly(side_mat or mat, right, outward=c)
        n = len(profile)
        for i in range(n):
            j = (i + 1) % n
            self.quad(mat, left[i], left[j], right[j], right[i], outward=c)

    def blob(self, mat, cx, cy, cz, rx, ry, rz, rings=4, segs=7, seed=0):
        """A faceted, slightly lumpy ellipsoid (tree crowns)."""
        pts = []
        for r in range(rings + 1):
            phi = math.pi * r / rings
            row = []
            for s in range(segs):
                th = 2 * math.pi * (s + 0.5 * (r % 2)) / segs
                wob = 1.0 + 0.10 * math.sin(3.1 * s + 1.7 * r + seed)
                if r in (0, rings):
                    wob = 1.0
                row.append((cx + rx * wob * math.sin(phi) * math.cos(th), cy + ry * math.cos(phi),
                            cz + rz * wob * math.sin(phi) * math.sin(th)))
            pts.append(row)
        centre = (cx, cy, cz)
        for r in range(rings):
            for s in range(segs):
                a, b = pts[r][s], pts[r][(s + 1) % segs]
                c, d = pts[r + 1][(s + 1) % segs], pts[r + 1][s]
                if r == 0:
                    self.poly(mat, [a, c, d], outward=centre)
                elif r == rings - 1:
                    self.poly(mat, [a, b, d], outward=centre)
                else:
                    self.poly(mat, [a, b, c], outward=centre)
                    self.poly(mat, [a, c, d], outward=centre)


# ---------------------------------------------------------------- glTF writer

MATERIALS = {
    # name: (base colour RGBA, picture file relative to models/ or None)
    "Paint": ((0.70, 0.07, 0.09, 1), None),
    "Glass": ((0.10, 0.14, 0.19, 1), None),
    "Trim": ((0.07, 0.07, 0.08, 1), None),
    "Chrome": ((0.72, 0.74, 0.76, 1), None),
    "HeadLight": ((0.98, 0.96, 0.86, 1), None),
    # Unlit: the car's lit lamps are objects of their own over these.
    "Indicator": ((0.60, 0.34, 0.07, 1), None),
    "TailLight": ((1.00, 0.10, 0.08, 1), None),
    "Plate": ((0.96, 0.96, 0.94, 1), None),
    "Tyre": ((0.09, 0.09, 0.09, 1), None),
    "Rim": ((0.66, 0.68, 0.70, 1), None),
    "ConeOrange": ((1.00, 0.36, 0.05, 1), None),
    "White": ((0.95, 0.95, 0.95, 1), None),
    "Red": ((0.82, 0.08, 0.08, 1), None),
    "Yellow": ((0.98, 0.78, 0.08, 1), None),
    "Black": ((0.10, 0.10, 0.10, 1), None),
    "Concrete": ((0.70, 0.69, 0.66, 1), None),
    "Metal": ((0.55, 0.57, 0.60, 1), None),
    "Bark": ((0.38, 0.26, 0.16, 1), None),
    "Leaves": ((0.22, 0.50, 0.18, 1), None),
    "LeavesDark": ((0.15, 0.40, 0.15, 1), None),
    "WallCream": ((0.93, 0.86, 0.70, 1), None),
    "WallPink": ((0.89, 0.66, 0.60, 1), None),
    "WallBlue": ((0.62, 0.74, 0.84, 1), None),
    "Roof": ((0.55, 0.52, 0.48, 1), None),
    "Window": ((0.20, 0.30, 0.40, 1), None),
    "Door": ((0.42, 0.27, 0.16, 1), None),
    "Awning": ((0.10, 0.45, 0.55, 1), None),
    # A sign board's face: the renderer shows the board's sign picture here.
    "SignFace": ((1, 1, 1, 1), None),
}


def write_gltf(path, name, mesh):
    blob = bytearray()
    views, accessors, prims, materials = [], [], [], []
    for mat in sorted(mesh.parts):
        tris, indices = mesh.parts[mat]
        colour, _ = MATERIALS[mat]
        materials.append({"name": mat, "pbrMetallicRoughness": {
            "baseColorFactor": [round(c, 4) for c in colour], "metallicFactor": 0.0,
            "roughnessFactor": 0.9}})
        pos = [v[0] for v in tris]
        lo = [min(p[i] for p in pos) for i in range(3)]
        hi = [max(p[i] for p in pos) for i in range(3)]
        acc = {}
        for attr, comps, pick in (("POSITION", 3, 0), ("NORMAL", 3, 1), ("TEXCOORD_0", 2, 2)):
            data = b"".join(struct.pack("<%df" % comps, *[round(c, 5) for c in v[pick]])
                            for v in tris)
            while len(blob) % 4:
                blob.append(0)
            views.append({"buffer": 0, "byteOffset": len(blob), "byteLength": len(data),
                          "target": 34962})
            blob.extend(data)
            a = {"bufferView": len(views) - 1, "componentType": 5126, "count": len(tris),
                 "type": "VEC%d" % comps}
            if attr == "POSITION":
                a["min"], a["max"] = [round(c, 5) for c in lo], [round(c, 5) for c in hi]
            accessors.append(a)
            acc[attr] = len(accessors) - 1
        data = struct.pack("<%dH" % len(indices), *indices)
        while len(blob) % 4:
            blob.append(0)
        views.append({"buffer": 0, "byteOffset": len(blob), "byteLength": len(data),
                      "target": 34963})
        blob.extend(data)
        accessors.append({"bufferView": len(views) - 1, "componentType": 5123,
                          "count": len(indices), "type": "SCALAR"})
        prims.append({"attributes": acc, "indices": len(accessors) - 1,
                      "material": len(materials) - 1, "mode": 4})
    doc = {
        "asset": {"version": "2.0", "generator": "Learner Lane tools/models/make_models.py"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"name": name, "mesh": 0}],
        "meshes": [{"name": name, "primitives": prims}],
        "materials": materials,
        "buffers": [{"byteLength": len(blob), "uri": "data:application/octet-stream;base64," +
                     base64.b64encode(bytes(blob)).decode()}],
        "bufferViews": views,
        "accessors": accessors,
    }
    with open(path, "w") as f:
        json.dump(doc, f, separators=(",", ":"))
        f.write("\n")
    return sum(len(i) for _, i in mesh.parts.values()) // 3


# ---------------------------------------------------------------- models

# The car: a small hatchback 3.7 m long, 1.65 m wide, 1.5 m high; wheelbase
# 2.4 m, track 1.45 m, wheels of radius 0.29 m (drawn by wheel.gltf).
CAR_L, CAR_W, CAR_H = 3.7, 1.65, 1.5
WHEEL_R, WHEEL_W, WHEELBASE, TRACK = 0.29, 0.19, 2.4, 1.45


def car_body():
    m = Mesh()
    hl, hw = CAR_L / 2 - 0.05, CAR_W / 2  # the bumpers take the last 5 cm
    # Lower body: a side profile swept across the car's width, its top
    # line rising from a low nose over the bonnet to the windscreen and a
    # short upright tail, its bottom line cut round the wheels.
    top_line = [(-hl, 0.86), (-hl + 0.10, 0.97), (0.62, 0.93), (hl - 0.30, 0.80), (hl, 0.64)]
    arch = WHEEL_R + 0.07

    def top_at(z):
        for (z0, y0), (z1, y1) in zip(top_line, top_line[1:]):
            if z <= z1:
                return y0 + (y1 - y0) * (z - z0) / (z1 - z0)
        return top_line[-1][1]

    def bottom_at(z):
        y = 0.30
        for zc in (WHEELBASE / 2, -WHEELBASE / 2):
            d = abs(z - zc)
            if d < arch:
                y = max(y, WHEEL_R + math.sqrt(arch * arch - d * d))
        return y

    zs = {-hl, hl} | {z for z, _ in top_line}
    for zc in (WHEELBASE / 2, -WHEELBASE / 2):
        zs |= {zc + arch * math.cos(math.pi * k / 12) for k in range(13)}
    zs = sorted(zs)
    for z0, z1 in zip(zs, zs[1:]):
        b0, b1, t0, t1 = bottom_at(z0), bottom_at(z1), top_at(z0), top_at(z1)
        for x in (-hw, hw):
            m.quad("Paint", (x, b0, z0), (x, b1, z1), (x, t1, z1), (x, t0, z0),
                   outward=(0, (b0 + t0) / 2, z0))
        m.quad("Paint", (-hw, t0, z0), (hw, t0, z0), (hw, t1, z1), (-hw, t1, z1),
               outward=(0, 0, (z0 + z1) / 2))
        # Underside, and the wheel wells under the arches.
        m.quad("Trim", (-hw, b0, z0), (hw, b0, z0), (hw, b1, z1), (-hw, b1, z1),
               outward=(0, 2, (z0 + z1) / 2))
    for z in (-hl, hl):
        m.quad("Paint", (-hw, 0.30, z), (hw, 0.30, z), (hw, top_at(z), z), (-hw, top_at(z), z),
               outward=(0, 0.5, 0))
    # Cabin: windscreen raked back, roof, a near-upright hatch.
    zb0, zb1, zt0, zt1 = -hl + 0.14, 0.62, -hl + 0.34, -0.30
    xb, xt, yb, yt = hw - 0.06, hw - 0.20, 0.95, CAR_H - 0.035  # roof rails on top
    bottom = [(-xb, yb, zb0), (xb, yb, zb0), (xb, yb, zb1), (-xb, yb, zb1)]
    top = [(-xt, yt, zt0), (xt, yt, zt0), (xt, yt, zt1), (-xt, yt, zt1)]
    m.hexa("Paint", bottom, top)
    off = 0.006

    def glass(p00, p10, p01, p11, u0, u1, v0, v1, normal):
        pts = [bilinear(p00, p10, p01, p11, u, v) for u, v in ((u0, v0), (u1, v0), (u1, v1),
                                                                (u0, v1))]
        pts = [tuple(p[i] + normal[i] * off for i in range(3)) for p in pts]
        m.poly("Glass", pts, outward=tuple(pts[0][i] - normal[i] for i in range(3)))

    # Windscreen and hatch window, inset from the pillars.
    fn = norm(cross(sub(top[3], bottom[3]), sub(bottom[2], bottom[3])))
    glass(bottom[3], bottom[2], top[3], top[2], 0.07, 0.93, 0.08, 0.90, (0, fn[1], abs(fn[2])))
    rn = norm(cross(sub(bottom[1], bottom[0]), sub(top[0], bottom[0])))
    glass(bottom[0], bottom[1], top[0], top[1], 0.10, 0.90, 0.12, 0.88, (0, abs(rn[1]), -abs(rn[2])))
    # Side windows: front door, rear door, a small rear quarter light.
    for s in (-1, 1):
        i0, i1 = (0, 3) if s < 0 else (1, 2)
        sn = norm((s * (yt - yb), xb - xt, 0))
        b0, b1, t0, t1 = bottom[i0], bottom[i1], top[i0], top[i1]
        glass(b0, b1, t0, t1, 0.57, 0.90, 0.10, 0.86, sn)
        glass(b0, b1, t0, t1, 0.25, 0.54, 0.10, 0.86, sn)
        glass(b0, b1, t0, t1, 0.07, 0.21, 0.14, 0.80, sn)
        # Mirror on the front of the door.
        mx0, mx1 = sorted((s * (hw - 0.10), s * (hw + 0.08)))
        m.box("Trim", mx0, 0.96, 0.42, mx1, 1.08, 0.56)
        # Door handles and the shut line between the doors.
        x = s * (hw + 0.005)
        for z in (0.05, -0.75):
            m.quad("Trim", (x, 0.84, z), (x, 0.84, z + 0.16), (x, 0.87, z + 0.16), (x, 0.87, z),
                   outward=(0, 0.85, z))
        for z in (0.60, -0.35):
            m.quad("Trim", (x, 0.36, z), (x, 0.36, z + 0.015), (x, 0.93, z + 0.015), (x, 0.93, z),
                   outward=(0, 0.6, z))
        # Wheel arches: dark flares round the cut-outs.
        for zc in (WHEELBASE / 2, -WHEELBASE / 2):
            segs = 12
            for k in range(segs):
                a0, a1 = math.pi * k / segs, math.pi * (k + 1) / segs
                r0, r1 = arch, arch + 0.06
                pts = [(zc + r0 * math.cos(a0), WHEEL_R + r0 * math.sin(a0)),
                       (zc + r1 * math.cos(a0), WHEEL_R + r1 * math.sin(a0)),
                       (zc + r1 * math.cos(a1), WHEEL_R + r1 * math.sin(a1)),
                       (zc + r0 * math.cos(a1), WHEEL_R + r0 * math.sin(a1))]
                xx = s * (hw + 0.01)
                m.poly("Trim", [(xx, max(y, 0.30), z) for z, y in pts], outward=(0, WHEEL_R, zc))
        # Side skirt.
        m.box("Trim", s * hw - 0.01 if s < 0 else hw - 0.03, 0.26, -WHEELBASE / 2 + 0.40,
              s * hw + 0.03 if s < 0 else hw + 0.01, 0.34, WHEELBASE / 2 - 0.40)
    # Bumpers, front and rear, wrapping a little round the corners.
    m.box("Trim", -hw - 0.01, 0.22, hl - 0.14, hw + 0.01, 0.44, hl + 0.04)
    m.box("Trim", -hw - 0.01, 0.22, -hl - 0.05, hw + 0.01, 0.44, -hl + 0.14)
    # Grille and a chrome strip across it.
    m.box("Trim", -0.40, 0.46, hl - 0.10, 0.40, 0.62, hl + 0.012)
    m.box("Chrome", -0.40, 0.56, hl - 0.08, 0.40, 0.58, hl + 0.02)
    # Headlights with indicators beside them.
    for s in (-1, 1):
        x0, x1 = sorted((s * 0.42, s * 0.76))
        m.box("HeadLight", x0, 0.54, hl - 0.12, x1, 0.68, hl - 0.004)
        xi0, xi1 = sorted((s * 0.76, s * 0.82))
        m.box("Indicator", xi0, 0.54, hl - 0.14, xi1, 0.66, hl - 0.03)
    # The tailgate's dark light panel, tail lights at its ends with a white
    # reversing lamp and an amber indicator in each.
    m.box("Trim", -hw + 0.04, 0.63, -hl - 0.008, hw - 0.04, 0.83, -hl + 0.05)
    for s in (-1, 1):
        x0, x1 = sorted((s * 0.46, s * 0.79))
        m.box("TailLight", x0, 0.65, -hl - 0.016, x1, 0.81, -hl + 0.04)
        r0, r1 = sorted((s * 0.46, s * 0.55))
        m.box("HeadLight", r0, 0.655, -hl - 0.020, r1, 0.805, -hl + 0.03)
        a0, a1 = sorted((s * 0.70, s * 0.79))
        m.box("Indicator", a0, 0.655, -hl - 0.020, a1, 0.805, -hl + 0.03)
    # Number plates: front on the bumper, rear on the tailgate.
    m.box("Plate", -0.26, 0.27, hl + 0.04, 0.26, 0.39, hl + 0.05)
    m.box("Plate", -0.26, 0.48, -hl - 0.012, 0.26, 0.60, -hl + 0.01)
    # Roof rails.
    for s in (-1, 1):
        x0, x1 = sorted((s * (xt - 0.06), s * (xt - 0.02)))
        m.box("Trim", x0, yt, zt0 + 0.08, x1, yt + 0.035, zt1 - 0.08)
    return m


def wheel():
    m = Mesh()
    hw = WHEEL_W / 2
    m.frustum("Tyre", "x", -hw, hw, WHEEL_R, WHEEL_R, 18, caps=False)
    for s in (-1, 1):
        # Sidewall ring from the tread to the rim, then the rim disc.
        x = s * hw
        segs = 18
        for i in range(segs):
            a0, a1 = 2 * math.pi * i / segs, 2 * math.pi * (i + 1) / segs
            pts = [(x, WHEEL_R * math.cos(a0) * 0 + 0.19 * math.cos(a0), 0.19 * math.sin(a0)),
                   (x, WHEEL_R * math.cos(a0), WHEEL_R * math.sin(a0)),
                   (x, WHEEL_R * math.cos(a1), WHEEL_R * math.sin(a1)),
                   (x, 0.19 * math.cos(a1), 0.19 * math.sin(a1))]
            m.poly("Tyre", pts, outward=(0, 0, 0))
        m.frustum("Rim", "x", s * (hw - 0.02), s * (hw + 0.004), 0.19, 0.18, 18, caps=False)
        m.poly("Rim", [(s * (hw + 0.004), 0.18 * math.cos(2 * math.pi * i / 18),
                        0.18 * math.sin(2 * math.pi * i / 18)) for i in range(18)],
               outward=(0, 0, 0))
        # Five dark slots between the spokes, so a turning wheel shows it.
        xs = s * (hw + 0.006)
        for k in range(5):
            a = 2 * math.pi * k / 5
            c, r = (0.115 * math.cos(a), 0.115 * math.sin(a)), 0.045
            pts = [(xs, c[0] + r * math.cos(a + t), c[1] + r * math.sin(a + t))
                   for t in (0, 1.3, 2.5, 3.8, 5.0)]
            m.poly("Trim", pts, outward=(0, 0, 0))
        m.frustum("Chrome", "x", s * (hw + 0.004), s * (hw + 0.02), 0.045, 0.03, 8, caps=True)
    return m


def cone():
    """A traffic cone 0.5 m high on a square base, with two reflective bands."""
    m = Mesh()
    m.box("Black", -0.18, 0.0, -0.18, 0.18, 0.03, 0.18)
    top = 0.50
    bands = [(0.03, 0.17, "ConeOrange"), (0.17, 0.27, "White"), (0.27, 0.36, "ConeOrange"),
             (0.36, 0.42, "White"), (0.42, top, "ConeOrange")]
    r = lambda y: 0.14 - (y - 0.03) * (0.11 / (top - 0.03))
    for y0, y1, mat in bands:
        m.frustum(mat, "y", y0, y1, r(y0), r(y1), 14, caps=(y1 == top))
    return m


def pole():
    """A striped marker pole 1.2 m high on a round foot."""
    m = Mesh()
    m.frustum("Concrete", "y", 0.0, 0.06, 0.16, 0.14, 12)
    stripes = 6
    for i in range(stripes):
        y0, y1 = 0.06 + i * 0.19, 0.06 + (i + 1) * 0.19
        m.frustum("Red" if i % 2 == 0 else "White", "y", y0, y1, 0.04, 0.04, 10,
                  caps=(i == stripes - 1))
    return m


def barrier_ribbon():
    """Barrier tape 1 m long along z (centred on the origin: scale z to the
    span between two poles), hanging at 0.9 m."""
    m = Mesh()
    n = 8
    for i in range(n):
        z0, z1 = -0.5 + i / n, -0.5 + (i + 1) / n
        mat = "Red" if i % 2 == 0 else "White"
        for x in (-0.004, 0.004):
            m.quad(mat, (x, 0.84, z0), (x, 0.84, z1), (x, 0.94, z1), (x, 0.94, z0),
                   outward=(-x, 0.89, (z0 + z1) / 2))
    return m


def kerb():
    """A kerb 2 m long along z, 0.3 m wide, 0.15 m high, striped black and
    white in 0.5 m blocks, its road-side top edge bevelled."""
    m = Mesh()
    for i in range(4):
        z0, z1 = -1.0 + 0.5 * i, -0.5 + 0.5 * i
        mat = "White" if i % 2 == 0 else "Black"
        prof = [(0.15, 0.0), (-0.15, 0.0), (-0.15, 0.15), (0.10, 0.15), (0.15, 0.10)]
        left = [(x, y, z0) for x, y in prof]
        right = [(x, y, z1) for x, y in prof]
        c = (0, 0.07, (z0 + z1) / 2)
        m.poly(mat, left, outward=c)
        m.poly(mat, right, outward=c)
        for k in range(len(prof)):
            j = (k + 1) % len(prof)
            m.quad(mat, left[k], left[j], right[j], right[k], outward=c)
    return m


def bollard():
    """A bollard 0.9 m high, yellow with black bands and a domed top."""
    m = Mesh()
    bands = [(0.0, 0.35, "Black"), (0.35, 0.55, "Yellow"), (0.55, 0.65, "Black"),
             (0.65, 0.82, "Yellow")]
    for y0, y1, mat in bands:
        m.frustum(mat, "y", y0, y1, 0.11, 0.11, 12, caps=(y0 == 0.0))
    m.frustum("Yellow", "y", 0.82, 0.88, 0.11, 0.08, 12, caps=False)
    m.frustum("Yellow", "y", 0.88, 0.90, 0.08, 0.0, 12, caps=False)
    return m


def tree():
    """A broadleaf tree about 6 m high: a trunk with two branches and a
    lumpy crown."""
    m = Mesh()
    m.frustum("Bark", "y", 0.0, 2.6, 0.22, 0.14, 8)
    m.blob("Leaves", 0.0, 3.9, 0.0, 2.1, 1.7, 2.0, seed=1)
    m.blob("LeavesDark", 0.9, 4.8, 0.4, 1.3, 1.1, 1.3, seed=2)
    m.blob("Leaves", -0.8, 4.7, -0.5, 1.2, 1.0, 1.2, seed=3)
    return m


def tree_conifer():
    """A tall narrow tree (ashoka style) about 7 m high."""
    m = Mesh()
    m.frustum("Bark", "y", 0.0, 1.2, 0.16, 0.12, 7)
    layers = [(1.0, 3.0, 1.3), (2.4, 4.6, 1.05), (3.9, 6.0, 0.8), (5.3, 7.2, 0.5)]
    for i, (y0, y1, r) in enumerate(layers):
        m.frustum("LeavesDark" if i % 2 else "Leaves", "y", y0, y1, r, 0.0, 9, phase=0.3 * i)
        m.frustum("LeavesDark", "y", y0, y0, 0.0, r, 9, caps=False, phase=0.3 * i)
    return m


def windows(m, x0, x1, y0, z0, z1, floors, per_floor, floor_h, face, door=None):
    """Windows on one wall: face 'x+'/'x-' (wall at x0, running z0..z1) or
    'z+'/'z-' (wall at z0, running x0..x1)."""
    for f in range(floors):
        for k in range(per_floor):
            if door is not None and f == 0 and k == door:
                continue
            t0, t1 = (k + 0.28) / per_floor, (k + 0.72) / per_floor
            ya, yb = y0 + f * floor_h + 0.9, y0 + f * floor_h + 2.2
            if face[0] == "z":
                a, b = x0 + (x1 - x0) * t0, x0 + (x1 - x0) * t1
                z = z0 + (0.02 if face == "z+" else -0.02)
                m.quad("Window", (a, ya, z), (b, ya, z), (b, yb, z), (a, yb, z),
                       outward=(0, ya, z0 - (1 if face == "z+" else -1)))
                m.box("Concrete", a - 0.06, ya - 0.10, min(z0, z), b + 0.06, ya,
                      max(z0, z) + (0.10 if face == "z+" else 0) - (0.10 if face == "z-" else 0))
            else:
                a, b = z0 + (z1 - z0) * t0, z0 + (z1 - z0) * t1
                x = x0 + (0.02 if face == "x+" else -0.02)
                m.quad("Window", (x, ya, a), (x, ya, b), (x, yb, b), (x, yb, a),
                       outward=(x0 - (1 if face == "x+" else -1), ya, a))


def building(w, d, floors, wall, awning=False):
    """A flat-roofed town building w × d m with `floors` storeys, its front
    (door, shop awning) facing +z."""
    m = Mesh()
    fh = 3.0
    h = floors * fh
    hw, hd = w / 2, d / 2
    m.box(wall, -hw, 0, -hd, hw, h, hd, faces={"top": "Roof"})
    # Parapet round the roof and a water tank on it.
    for x0, z0, x1, z1 in ((-hw, -hd, hw, -hd + 0.2), (-hw, hd - 0.2, hw, hd),
                           (-hw, -hd, -hw + 0.2, hd), (hw - 0.2, -hd, hw, hd)):
        m.box(wall, x0, h, z0, x1, h + 0.7, z1, faces={"top": "Concrete"})
    m.frustum("Black", "y", h, h + 1.1, 0.5, 0.5, 10, centre=(hw * 0.45, -hd * 0.4))
    # Floor bands.
    for f in range(1, floors):
        m.box("Concrete", -hw - 0.05, f * fh - 0.1, -hd - 0.05, hw + 0.05, f * fh + 0.1, hd + 0.05)
    per = max(2, int(w / 2.6))
    door = per // 2
    windows(m, -hw, hw, 0, hd, hd, floors, per, fh, "z+", door=door)
    windows(m, -hw, hw, 0, -hd, -hd, floors, per, fh, "z-")
    per_side = max(2, int(d / 2.6))
    windows(m, hw, hw, 0, -hd, hd, floors, per_side, fh, "x+")
    windows(m, -hw, -hw, 0, -hd, hd, floors, per_side, fh, "x-")
    # Door (or a shop front) at the front.
    a, b = -hw + w * (door + 0.22) / per, -hw + w * (door + 0.78) / per
    if awning:
        a, b = -hw + 0.6, hw - 0.6
        m.quad("Window", (a, 0.3, hd + 0.02), (b, 0.3, hd + 0.02), (b, 2.4, hd + 0.02),
               (a, 2.4, hd + 0.02), outward=(0, 1, 0))
        m.hexa("Awning", [(-hw, 2.55, hd), (hw, 2.55, hd), (hw, 2.45, hd + 1.3), (-hw, 2.45, hd + 1.3)],
               [(-hw, 2.75, hd), (hw, 2.75, hd), (hw, 2.55, hd + 1.3), (-hw, 2.55, hd + 1.3)])
    else:
        m.quad("Door", (a, 0.0, hd + 0.02), (b, 0.0, hd + 0.02), (b, 2.2, hd + 0.02),
               (a, 2.2, hd + 0.02), outward=(0, 1, 0))
        m.box("Concrete", a - 0.3, 0.0, hd, b + 0.3, 0.15, hd + 0.8)
    return m


def sign_board():
    """A road-side sign on a 2.4 m post: the face (0.76 m square, 2.0 m up
    at its centre, seen from +z) shows the picture of the board's sign on a
    grey plate in front of the post. The scenes' world is left-handed (x to
    the right looking along +z), so seen from +z the picture's left edge
    lies at +x."""
    m = Mesh()
    m.frustum("Metal", "y", 0.0, 2.4, 0.035, 0.035, 8)
    m.box("Metal", -0.40, 1.58, 0.04, 0.40, 2.42, 0.06)
    y0, y1, z = 1.62, 2.38, 0.062
    m.quad("SignFace", (-0.38, y0, z), (0.38, y0, z), (0.38, y1, z), (-0.38, y1, z),
           outward=(0, 2.0, 0.0), uvs=[(1, 1), (0, 1), (0, 0), (1, 0)])
    return m


def name_board():
    """A wide board on two posts naming what is tested where it stands: the
    face (2.4 × 0.8 m, 2.0 m up at its centre, seen from +z) shows the
    board's picture, mapped as on sign_board."""
    m = Mesh()
    for x in (-1.28, 1.28):
        m.box("Metal", x - 0.05, 0.0, -0.05, x + 0.05, 2.5, 0.05)
    m.box("Metal", -1.3, 1.54, 0.05, 1.3, 2.46, 0.09)
    y0, y1, z = 1.6, 2.4, 0.092
    m.quad("SignFace", (-1.2, y0, z), (1.2, y0, z), (1.2, y1, z), (-1.2, y1, z),
           outward=(0, 2.0, 0.0), uvs=[(1, 1), (0, 1), (0, 0), (1, 0)])
    return m


def booth():
    """The examiner's booth at the edge of a test yard: a cabin 3.2 × 2.4 m,
    2.6 m high, with a window band and a door on its front (+z), a window on
    each side and a flat roof that overhangs the front."""
    m = Mesh()
    hw, hd, h = 1.6, 1.2, 2.6
    m.box("Concrete", -hw - 0.1, 0.0, -hd - 0.1, hw + 0.1, 0.2, hd + 0.5)
    m.box("WallCream", -hw, 0.2, -hd, hw, h, hd, faces={"top": "Roof"})
    m.box("Roof", -hw - 0.2, h, -hd - 0.2, hw + 0.2, h + 0.18, hd + 0.7)
    z = hd + 0.02
    m.quad("Window", (-hw + 0.25, 1.05, z), (0.35, 1.05, z), (0.35, 2.25, z), (-hw + 0.25, 2.25, z),
           outward=(0, 1.6, 0))
    m.box("White", -hw + 0.2, 0.95, hd, 0.4, 1.05, hd + 0.12)
    m.quad("Door", (0.7, 0.2, z), (1.35, 0.2, z), (1.35, 2.2, z), (0.7, 2.2, z), outward=(0, 1.2, 0))
    for x, face in ((hw + 0.02, 1), (-hw - 0.02, -1)):
        m.quad("Window", (x, 1.1, -0.55), (x, 1.1, 0.55), (x, 2.1, 0.55), (x, 2.1, -0.55),
               outward=(x - face, 1.6, 0))
    # A split air-conditioner's box on the back wall.
    m.box("White", -0.5, 1.6, -hd - 0.3, 0.5, 2.2, -hd)
    return m


def lamp_post():
    """A street light 6.5 m high whose arm reaches 1.6 m out over +z."""
    m = Mesh()
    m.frustum("Metal", "y", 0.0, 6.5, 0.09, 0.06, 8)
    m.box("Metal", -0.04, 6.35, 0.0, 0.04, 6.45, 1.6)
    m.box("Trim", -0.16, 6.2, 1.3, 0.16, 6.4, 1.95)
    m.box("HeadLight", -0.12, 6.18, 1.35, 0.12, 6.2, 1.9)
    return m


def fence():
    """A railing 10 m along +z from its origin: a post every 2.5 m, a top and
    a middle rail, 1.1 m high, painted in bands. One piece covers a long
    stretch, so a yard's railing is a handful of objects."""
    m = Mesh()
    for i in range(5):
        z = 2.5 * i
        m.box("White", -0.05, 0.0, z - 0.05, 0.05, 1.15, z + 0.05)
    m.box("Yellow", -0.03, 1.0, 0.0, 0.03, 1.1, 10.0)
    m.box("Black", -0.03, 0.5, 0.0, 0.03, 0.58, 10.0)
    return m


def road_text():
    """Words painted on the ground: a flat square 1 × 1 m over the road
    (scale it to the word's size), its face showing the picture so that it
    reads for a driver heading along +z: the picture's top at +z, its left
    at -x. It floats 0.12 m up: the renderer draws road pieces pulled
    towards the camera (each layer over the one below), and at a driver's low
    angle that pull reaches about that high."""
    m = Mesh()
    y = 0.12
    m.quad("SignFace", (-0.5, y, -0.5), (0.5, y, -0.5), (0.5, y, 0.5), (-0.5, y, 0.5),
           outward=(0, -1.0, 0), uvs=[(0, 1), (1, 1), (1, 0), (0, 0)])
    return m


MODELS = {
    "car_body": car_body,
    "wheel": wheel,
    "cone": cone,
    "pole": pole,
    "barrier_ribbon": barrier_ribbon,
    "kerb": kerb,
    "bollard": bollard,
    "tree": tree,
    "tree_conifer": tree_conifer,
    "house": lambda: building(8.0, 7.0, 2, "WallCream"),
    "shop": lambda: building(10.0, 6.0, 1, "WallBlue", awning=True),
    "apartment": lambda: building(12.0, 9.0, 4, "WallPink"),
    "sign_board": sign_board,
    "name_board": name_board,
    "booth": booth,
    "lamp_post": lamp_post,
    "fence": fence,
    "road_text": road_text,
}

# ---------------------------------------------------------------- textures


def write_png(path, w, h, pixel):
    """pixel(x, y) -> (r, g, b, a) in 0..255."""
    rows = bytearray()
    for y in range(h):
        rows.append(0)
        for x in range(w):
            rows.extend(pixel(x, y))

    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def hash2(x, y, seed):
    n = (x * 374761393 + y * 668265263 + seed * 982451653) & 0xFFFFFFFF
    n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((n ^ (n >> 16)) & 0xFFFF) / 65535.0


def noise(x, y, cell, period, seed):
    """Tileable value noise: `period` cells across the picture."""
    gx, gy = x / cell, y / cell
    x0, y0 = int(math.floor(gx)), int(math.floor(gy))
    fx, fy = gx - x0, gy - y0
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    v = [hash2((x0 + i) % period, (y0 + j) % period, seed) for j in (0, 1) for i in (0, 1)]
    return (v[0] * (1 - fx) + v[1] * fx) * (1 - fy) + (v[2] * (1 - fx) + v[3] * fx) * fy


def grain(x, y, size, seed):
    return (0.5 * noise(x, y, size / 4, 4, seed) + 0.3 * noise(x, y, size / 16, 16, seed + 1) +
            0.2 * hash2(x, y, seed + 2))


def clamp8(v):
    return max(0, min(255, int(round(v))))


def asphalt(x, y, size=256, seed=7):
    g = grain(x, y, size, seed)
    v = 70 + 34 * g
    return (v, v, v + 3)


def tex_asphalt(x, y):
    r, g, b = asphalt(x, y)
    return (clamp8(r), clamp8(g), clamp8(b), 255)


PAINT = (235, 235, 228)
YELLOW = (240, 190, 30)


def painted(base, paint, x, y, amount=1.0):
    wear = 0.82 + 0.18 * hash2(x, y, 99)
    t = amount * wear
    return tuple(clamp8(base[i] + (paint[i] - base[i]) * t) for i in range(3)) + (255,)


# The road picture: 256 px across 7.0 m (two 3.5 m lanes), 256 px along
# 9.0 m: edge lines 0.15 m in from each side, a 3 m centre dash, 6 m gap.
def tex_road(x, y):
    base = asphalt(x, y)
    m = x * 7.0 / 256
    along = y * 9.0 / 256
    edge = 0.15 <= m <= 0.30 or 6.70 <= m <= 6.85
    centre = 3.43 <= m <= 3.57 and along < 3.0
    if edge or centre:
        return painted(base, PAINT, x, y)
    return (clamp8(base[0]), clamp8(base[1]), clamp8(base[2]), 255)


# Zebra crossing marks, 256 px across 1.0 m of road width: a 0.5 m stripe
# and a 0.5 m gap, running along the road; transparent between stripes.
def tex_zebra(x, y):
    if x < 128:
        return painted((200, 200, 200), PAINT, x, y)
    return (0, 0, 0, 0)


# Stop line: 64 px across 0.5 m along the road, the white bar 0.3 m deep.
def tex_stop_line(x, y):
    if 13 <= y < 51:
        return painted((200, 200, 200), PAINT, x, y)
    return (0, 0, 0, 0)


# A stopping box: a yellow outline on the ground (stretched over the box).
def tex_box(x, y):
    b = 10
    if x < b or y < b or x >= 256 - b or y >= 256 - b:
        return painted((200, 170, 40), YELLOW, x, y)
    return (0, 0, 0, 0)


# Concrete yard slabs, 256 px for 4 m: 2 m slabs with dark joints.
def tex_yard(x, y):
    g = grain(x, y, 256, 21)
    slab = hash2(x // 128, y // 128, 5)
    v = 150 + 30 * g + 12 * slab
    if x % 128 < 2 or y % 128 < 2:
        v -= 45
    return (clamp8(v), clamp8(v - 2), clamp8(v - 8), 255)


# Grass, 256 px for 4 m.
def tex_grass(x, y):
    g = grain(x, y, 256, 33)
    blade = hash2(x, y, 3)
    return (clamp8(62 + 30 * g + 14 * blade), clamp8(112 + 40 * g + 18 * blade),
            clamp8(44 + 16 * g), 255)


TEXTURES = {
    "asphalt": (256, 256, tex_asphalt),
    "road": (256, 256, tex_road),
    "zebra": (256, 16, tex_zebra),
    "stop_line": (16, 64, tex_stop_line),
    "box": (256, 256, tex_box),
    "yard": (256, 256, tex_yard),
    "grass": (256, 256, tex_grass),
}


def png_pixels(data):
    """The decompressed image data of a PNG written by write_png."""
    out, i = b"", 8
    while i < len(data):
        n, tag = struct.unpack(">I4s", data[i:i + 8])
        if tag == b"IDAT":
            out += data[i + 8:i + 8 + n]
        i += 12 + n
    return data[16:33] + zlib.decompress(out)


def same(made, kept):
    """Equal files; pictures compared by their pixels (zlib builds differ)."""
    if not os.path.exists(kept):
        return False
    with open(made, "rb") as a, open(kept, "rb") as b:
        x, y = a.read(), b.read()
    if made.endswith(".png"):
        try:
            return png_pixels(x) == png_pixels(y)
        except (zlib.error, struct.error):
            return False
    return x == y


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    args = sys.argv[1:]
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    assets = args[0] if args else os.path.join(here, "..", "..", "assets")
    if check:
        import tempfile
        with tempfile.TemporaryDirectory() as tmp:
            make(tmp, quiet=True)
            stale = [os.path.join(d, f) for d in ("models", "textures")
                     for f in sorted(os.listdir(os.path.join(tmp, d)))
                     if not same(os.path.join(tmp, d, f), os.path.join(assets, d, f))]
        for f in stale:
            print("%s differs from what tools/models/make_models.py makes" % f)
        sys.exit(1 if stale else 0)
    make(assets)


def make(assets, quiet=False):
    models = os.path.join(assets, "models")
    textures = os.path.join(assets, "textures")
    os.makedirs(models, exist_ok=True)
    os.makedirs(textures, exist_ok=True)
    for name, make in MODELS.items():
        tris = write_gltf(os.path.join(models, name + ".gltf"), name, make())
        if not quiet:
            print("models/%s.gltf: %d triangles" % (name, tris))
    for name, (w, h, pixel) in TEXTURES.items():
        write_png(os.path.join(textures, name + ".png"), w, h, pixel)
        if not quiet:
            print("textures/%s.png: %d×%d" % (name, w, h))


if __name__ == "__main__":
    main()
