#!/usr/bin/env python3
"""Makes the driving level's sounds from noise and tones (no recordings):
assets/sounds/crash.wav (a short thud with a crunch) and
assets/sounds/engine.wav (a one-second idle hum that loops seamlessly)."""

import math
import os
import random
import struct
import wave

RATE = 22050
OUT = os.path.join(os.path.dirname(__file__), "..", "..", "assets", "sounds")


def write(name, samples):
    with wave.open(os.path.join(OUT, name), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, s)) * 30000)) for s in samples))


def crash():
    rnd = random.Random(7)
    n = int(RATE * 0.7)
    out, low = [], 0.0
    for i in range(n):
        t = i / RATE
        noise = rnd.uniform(-1, 1)
        low += (noise - low) * 0.08  # a darker noise for the body of the hit
        thud = math.sin(2 * math.pi * (70 - 30 * t) * t) * math.exp(-t * 9)
        crunch = noise * math.exp(-t * 14) * 0.5
        out.append(0.8 * thud + 0.9 * low * math.exp(-t * 5) + crunch)
    return out


def engine():
    # Whole numbers of cycles in one second, so the loop has no click.
    n = RATE
    out = []
    for i in range(n):
        t = i / RATE
        firing = 0.55 * math.sin(2 * math.pi * 38 * t) + 0.3 * math.sin(2 * math.pi * 76 * t + 0.6)
        rumble = 0.15 * math.sin(2 * math.pi * 19 * t) + 0.1 * math.sin(2 * math.pi * 114 * t + 1.3)
        pulse = 0.75 + 0.25 * math.sin(2 * math.pi * 12 * t)
        out.append(0.45 * (firing + rumble) * pulse)
    return out


if __name__ == "__main__":
    write("crash.wav", crash())
    write("engine.wav", engine())
    print("wrote crash.wav and engine.wav")
