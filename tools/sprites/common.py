"""Small helpers shared by the sprite scripts: colours, deterministic noise, file output."""
import math
import os
import random

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "sprites")


def rng(name):
    # Each sprite has its own seed so editing one never reshuffles another.
    return random.Random(sum((i + 1) * ord(c) for i, c in enumerate(name)))


def hexrgb(h):
    h = h.lstrip("#")
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


def rgbhex(c):
    return "#%02x%02x%02x" % tuple(max(0, min(255, int(round(v)))) for v in c)


def mix(a, b, t):
    a, b = hexrgb(a), hexrgb(b)
    return rgbhex([a[i] + (b[i] - a[i]) * t for i in range(3)])


def shade(c, t):
    """t > 0 lightens towards white, t < 0 darkens towards black."""
    return mix(c, "#ffffff", t) if t >= 0 else mix(c, "#000000", -t)


def f(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


def pts(points):
    return " ".join("%s,%s" % (f(x), f(y)) for x, y in points)


def lin(id_, x1, y1, x2, y2, stops, units="userSpaceOnUse"):
    s = "".join('<stop offset="%s" stop-color="%s"%s/>' % (
        f(o), c, (' stop-opacity="%s"' % f(a)) if a is not None and a < 1 else "")
        for o, c, a in norm_stops(stops))
    return ('<linearGradient id="%s" gradientUnits="%s" x1="%s" y1="%s" x2="%s" y2="%s">%s</linearGradient>'
            % (id_, units, f(x1), f(y1), f(x2), f(y2), s))


def rad(id_, cx, cy, r, stops, fx=None, fy=None, units="userSpaceOnUse"):
    s = "".join('<stop offset="%s" stop-color="%s"%s/>' % (
        f(o), c, (' stop-opacity="%s"' % f(a)) if a is not None and a < 1 else "")
        for o, c, a in norm_stops(stops))
    foc = ""
    if fx is not None:
        foc = ' fx="%s" fy="%s"' % (f(fx), f(fy))
    return ('<radialGradient id="%s" gradientUnits="%s" cx="%s" cy="%s" r="%s"%s>%s</radialGradient>'
            % (id_, units, f(cx), f(cy), f(r), foc, s))


def norm_stops(stops):
    out = []
    for s in stops:
        if len(s) == 2:
            out.append((s[0], s[1], None))
        else:
            out.append(s)
    return out


def svg(w, h, defs, body, vb=None):
    vb = vb or "0 0 %d %d" % (w, h)
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="%s">\n'
            '<defs>%s</defs>\n%s\n</svg>\n' % (w, h, vb, "".join(defs), "\n".join(body)))


def save(name, text):
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, name + ".svg"), "w") as fh:
        fh.write(text)


def circle_chords(cx, cy, r, spacing, angle):
    """Grid lines of a net cut to a circle (no clip paths in the rasteriser)."""
    out = []
    ca, sa = math.cos(angle), math.sin(angle)
    n = int(r / spacing)
    for k in range(-n, n + 1):
        d = k * spacing
        if abs(d) >= r:
            continue
        half = math.sqrt(r * r - d * d)
        # point on the line at offset d along the normal, then +-half along it
        px, py = cx - sa * d, cy + ca * d
        out.append((px - ca * half, py - sa * half, px + ca * half, py + sa * half))
    return out


def star_points(cx, cy, r_out, r_in, n=5, rot=-90):
    p = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180.0 / n)
        p.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return p


def wavy(x0, y0, x1, y1, amp, waves, r, steps=24):
    """A gently wavering line from (x0,y0) to (x1,y1), like wood grain."""
    dx, dy = x1 - x0, y1 - y0
    L = math.hypot(dx, dy) or 1
    nx, ny = -dy / L, dx / L
    ph = r.uniform(0, 6.28)
    ph2 = r.uniform(0, 6.28)
    d = []
    for i in range(steps + 1):
        t = i / steps
        o = amp * (math.sin(t * waves * 6.283 + ph) + 0.4 * math.sin(t * waves * 2.7 * 6.283 + ph2))
        d.append((x0 + dx * t + nx * o, y0 + dy * t + ny * o))
    return "M" + " L".join("%s %s" % (f(x), f(y)) for x, y in d)
