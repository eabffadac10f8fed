"""Carrom men, queens and strikers: 200 px square sprites filled by the disc."""
import math
from common import *

S = 200
M = 100.0


def turned_disc(name, base, rim, ring, hi_op=0.55, ring_op=0.45, centre=None, extra=None):
    """A lathe-turned man: bevelled rim, concentric grooves, a dished centre."""
    r = rng(name)
    defs, body = [], []
    defs.append(rad("b", 80, 72, 118, [(0, shade(base, 0.28)), (0.55, base), (1, shade(base, -0.35))]))
    defs.append(lin("rim", 0, 0, 200, 200, [(0, shade(rim, 0.35)), (0.5, rim), (1, shade(rim, -0.45))]))
    defs.append(rad("dish", 100, 100, 44, [(0, shade(base, -0.18)), (0.8, shade(base, 0.05)), (1, shade(base, 0.15))]))
    defs.append(rad("gloss", 0, 0, 1, [(0, "#ffffff", hi_op), (0.55, "#ffffff", hi_op * 0.45), (1, "#ffffff", 0)]))
    body.append('<circle cx="100" cy="100" r="99" fill="url(#rim)"/>')
    body.append('<circle cx="100" cy="100" r="90" fill="url(#b)"/>')
    # grooves: a dark cut with a light edge beside it, like a turned piece
    for rr, w in ((84, 2.6), (70, 2.0), (58, 1.6)):
        body.append('<circle cx="100" cy="100" r="%s" fill="none" stroke="%s" stroke-opacity="%s" stroke-width="%s"/>' % (f(rr), shade(ring, -0.3), f(ring_op), f(w)))
        body.append('<circle cx="100" cy="100" r="%s" fill="none" stroke="%s" stroke-opacity="%s" stroke-width="1.2"/>' % (f(rr - 2.2), shade(ring, 0.6), f(ring_op * 0.7)))
    body.append('<circle cx="100" cy="100" r="44" fill="url(#dish)"/>')
    body.append('<circle cx="100" cy="100" r="44" fill="none" stroke="%s" stroke-opacity="0.5" stroke-width="2"/>' % shade(ring, -0.35))
    body.append('<circle cx="100" cy="100" r="30" fill="none" stroke="%s" stroke-opacity="%s" stroke-width="1.4"/>' % (shade(ring, 0.4), f(ring_op * 0.8)))
    if centre:
        body.append(centre)
    if extra:
        for e in extra(r):
            body.append(e)
    body.append('<circle cx="100" cy="100" r="12" fill="%s" fill-opacity="0.35"/>' % shade(base, -0.4))
    # gloss crescent and a dark lower rim
    # the scaled unit circle carries its gradient along, so the sheen fades as an ellipse
    body.append('<circle cx="0" cy="0" r="1" transform="translate(76 60) rotate(-35) scale(56 36)" fill="url(#gloss)"/>')
    body.append('<circle cx="100" cy="100" r="98" fill="none" stroke="#000000" stroke-opacity="0.35" stroke-width="2.5"/>')
    return svg(S, S, defs, body)


def marble_veins(col, n=7):
    def gen(r):
        out = []
        for _ in range(n):
            a = r.uniform(0, math.tau)
            x0, y0 = 100 + 85 * math.cos(a), 100 + 85 * math.sin(a)
            b = a + math.pi + r.uniform(-0.8, 0.8)
            x1, y1 = 100 + 85 * math.cos(b), 100 + 85 * math.sin(b)
            out.append('<path d="%s" fill="none" stroke="%s" stroke-opacity="%s" stroke-width="%s"/>'
                       % (wavy(x0, y0, x1, y1, r.uniform(4, 10), r.uniform(1, 2.5), r, 16), col,
                          f(r.uniform(0.2, 0.5)), f(r.uniform(0.8, 2.4))))
        return out
    return gen


def neon_glow(col):
    def gen(r):
        return ['<circle cx="100" cy="100" r="%s" fill="none" stroke="%s" stroke-opacity="%s" stroke-width="%s"/>'
                % (f(rr), col, f(op), f(w)) for rr, op, w in ((84, 0.25, 9), (84, 0.95, 3), (58, 0.25, 7), (58, 0.9, 2.4), (30, 0.9, 2))]
    return gen


def wood_grain(col, inlay):
    """Ebony's figure: dark grain streaks across the face and a brass inlay ring."""
    def gen(r):
        out = []
        for i in range(8):
            y = 30 + i * 20 + r.uniform(-4, 4)
            # each streak runs from rim to rim of the face, inside the bevel
            half = math.sqrt(max(0.0, 86 ** 2 - (y - 100) ** 2))
            out.append('<path d="%s" fill="none" stroke="%s" stroke-opacity="%s" stroke-width="%s"/>'
                       % (wavy(100 - half, y, 100 + half, y + r.uniform(-4, 4), r.uniform(1.5, 3), r.uniform(1, 2), r, 20),
                          col, f(r.uniform(0.35, 0.6)), f(r.uniform(2.5, 5))))
        out.append('<circle cx="100" cy="100" r="76" fill="none" stroke="%s" stroke-width="7"/>' % inlay)
        out.append('<circle cx="100" cy="100" r="20" fill="%s"/>' % inlay)
        return out
    return gen


def gold_star(col):
    def gen(r):
        return ['<polygon points="%s" fill="%s" fill-opacity="0.85"/>' % (pts(star_points(100, 100, 26, 11)), col)]
    return gen


SETS = {
    # set: (black man, white man, queen): each base, rim, ring colours and decoration
    "classic": [("#24211f", "#121110", "#8a8580", None), ("#f1e6cf", "#d8c6a2", "#a8906a", None), ("#c8232c", "#8e141a", "#f2b0a0", None)],
    "ebony":   [("#5a3420", "#2a160c", "#e0b060", wood_grain("#1e0e06", "#e0b060")), ("#fbf5e6", "#e8dcc0", "#c8b48a", None), ("#9e1730", "#5c0b1a", "#e8c37a", gold_star("#e8c37a"))],
    "neon":    [("#161a2e", "#0b0e1c", "#39e6ff", neon_glow("#39e6ff")), ("#2a1030", "#140716", "#ff5ae0", neon_glow("#ff5ae0")), ("#2b0c0c", "#160505", "#ff3b3b", neon_glow("#ff6a3b"))],
    "marble":  [("#2f4a3e", "#17271f", "#9fc2ae", marble_veins("#d6ebdd")), ("#eeeae4", "#cfc8be", "#9c948a", marble_veins("#8e8a86")), ("#b3263a", "#6e1222", "#f2c2c2", marble_veins("#f6d2d2"))],
    "royal":   [("#7b7f86", "#4a4d52", "#e9edf2", None), ("#e6b93c", "#a9791a", "#fff0b0", None), ("#d0213a", "#7a0f1e", "#ffd86a", gold_star("#ffd86a"))],
}


def men():
    for set_name, trio in SETS.items():
        for kind, (base, rim, ring, extra) in zip(("black", "white", "queen"), trio):
            name = "puck_%s_%s" % (set_name, kind)
            save(name, turned_disc(name, base, rim, ring, ring_op=0.6 if kind != "white" else 0.45, extra=extra))


def striker(name, body_fn):
    defs, body = [], []
    body_fn(defs, body)
    # every striker shares the same polished edge and gloss so they read as one family
    defs.append(rad("sg", 0, 0, 1, [(0, "#ffffff", 0.6), (0.55, "#ffffff", 0.28), (1, "#ffffff", 0)]))
    body.append('<circle cx="0" cy="0" r="1" transform="translate(74 56) rotate(-35) scale(60 34)" fill="url(#sg)"/>')
    body.append('<circle cx="100" cy="100" r="97.5" fill="none" stroke="#000000" stroke-opacity="0.4" stroke-width="3"/>')
    body.append('<circle cx="100" cy="100" r="94" fill="none" stroke="#ffffff" stroke-opacity="0.35" stroke-width="1.5"/>')
    save("striker_" + name, svg(S, S, defs, body))


def s_classic(defs, body):
    defs.append(rad("a", 80, 70, 120, [(0, "#ffffff"), (0.6, "#eef0f2"), (1, "#b9bec6")]))
    body.append('<circle cx="100" cy="100" r="99" fill="url(#a)"/>')
    for rr in (86, 62):
        body.append('<circle cx="100" cy="100" r="%d" fill="none" stroke="#c61f2b" stroke-width="4"/>' % rr)
    body.append('<polygon points="%s" fill="#c61f2b"/>' % pts(star_points(100, 100, 34, 14)))


def s_wood(defs, body):
    r = rng("striker_wood")
    defs.append(rad("a", 85, 75, 120, [(0, "#e2a866"), (0.6, "#b8702f"), (1, "#6e3a14")]))
    body.append('<circle cx="100" cy="100" r="99" fill="url(#a)"/>')
    for i in range(14):
        rr = 10 + i * 6.2 + r.uniform(-1.5, 1.5)
        body.append('<ellipse cx="%s" cy="100" rx="%s" ry="%s" fill="none" stroke="#5a2d0e" stroke-opacity="%s" stroke-width="%s"/>'
                    % (f(92 + i * 0.6), f(rr * 1.15), f(rr), f(r.uniform(0.15, 0.35)), f(r.uniform(1, 2.2))))
    body.append('<circle cx="100" cy="100" r="88" fill="none" stroke="#3e1d08" stroke-opacity="0.6" stroke-width="3"/>')


def s_gem(defs, body):
    defs.append(rad("a", 80, 70, 120, [(0, "#8fe3ff"), (0.5, "#1f7fe0"), (1, "#0b2a7a")]))
    body.append('<circle cx="100" cy="100" r="99" fill="url(#a)"/>')
    # facets: a ring of triangles of alternating light
    n = 12
    for i in range(n):
        a0 = i * math.tau / n
        a1 = (i + 1) * math.tau / n
        p = [(100, 100), (100 + 88 * math.cos(a0), 100 + 88 * math.sin(a0)), (100 + 88 * math.cos(a1), 100 + 88 * math.sin(a1))]
        op = 0.08 + 0.22 * (0.5 + 0.5 * math.cos(a0 + 2.4))
        body.append('<polygon points="%s" fill="#ffffff" fill-opacity="%s" stroke="#bff0ff" stroke-opacity="0.35" stroke-width="1"/>' % (pts(p), f(op)))
    oct_ = [(100 + 40 * math.cos(i * math.tau / 8 + math.pi / 8), 100 + 40 * math.sin(i * math.tau / 8 + math.pi / 8)) for i in range(8)]
    body.append('<polygon points="%s" fill="#d8f6ff" fill-opacity="0.55" stroke="#ffffff" stroke-opacity="0.7" stroke-width="1.5"/>' % pts(oct_))
    body.append('<circle cx="100" cy="100" r="88" fill="none" stroke="#cfe9ff" stroke-width="3"/>')


def s_fire(defs, body):
    defs.append(rad("a", 100, 120, 110, [(0, "#fff3a0"), (0.35, "#ffb52e"), (0.75, "#e8471c"), (1, "#7a1206")]))
    body.append('<circle cx="100" cy="100" r="99" fill="url(#a)"/>')
    for i in range(9):
        a = -math.pi / 2 + (i - 4) * 0.36
        bx, by = 100 + 18 * math.cos(a + math.pi) , 130
        tx, ty = 100 + 78 * math.cos(a), 112 + 78 * math.sin(a)
        w = 14
        d = "M%s %s Q%s %s %s %s Q%s %s %s %s Z" % (f(bx - w), f(by), f(bx - w * 1.6), f((by + ty) / 2), f(tx), f(ty),
                                                   f(bx + w * 0.4), f((by + ty) / 2 + 10), f(bx + w), f(by))
        body.append('<path d="%s" fill="#fff2a8" fill-opacity="0.38"/>' % d)
    body.append('<circle cx="100" cy="100" r="88" fill="none" stroke="#ffdd66" stroke-opacity="0.8" stroke-width="3"/>')


def s_star(defs, body):
    defs.append(rad("a", 85, 75, 120, [(0, "#4b5fb8"), (0.6, "#1d2766"), (1, "#0b0f33")]))
    defs.append(lin("g", 70, 60, 130, 140, [(0, "#fff1a6"), (0.5, "#f2c230"), (1, "#c48a10")]))
    body.append('<circle cx="100" cy="100" r="99" fill="url(#a)"/>')
    r = rng("striker_star")
    for _ in range(26):
        a, d = r.uniform(0, math.tau), r.uniform(10, 88)
        body.append('<circle cx="%s" cy="%s" r="%s" fill="#ffffff" fill-opacity="%s"/>'
                    % (f(100 + d * math.cos(a)), f(100 + d * math.sin(a)), f(r.uniform(0.8, 2.2)), f(r.uniform(0.4, 0.9))))
    body.append('<polygon points="%s" fill="url(#g)" stroke="#8a5a06" stroke-width="2"/>' % pts(star_points(100, 102, 62, 26)))
    body.append('<circle cx="100" cy="100" r="88" fill="none" stroke="#f2c230" stroke-width="3"/>')


def s_royal(defs, body):
    defs.append(rad("a", 85, 75, 120, [(0, "#b46ae0"), (0.6, "#6a1f9a"), (1, "#2e0a48")]))
    defs.append(lin("g", 60, 60, 140, 140, [(0, "#fff0a8"), (0.5, "#e5b53a"), (1, "#a8760e")]))
    body.append('<circle cx="100" cy="100" r="99" fill="url(#a)"/>')
    body.append('<circle cx="100" cy="100" r="86" fill="none" stroke="url(#g)" stroke-width="6"/>')
    for i in range(16):
        a = i * math.tau / 16
        body.append('<circle cx="%s" cy="%s" r="3" fill="#f5d06a"/>' % (f(100 + 76 * math.cos(a)), f(100 + 76 * math.sin(a))))
    crown = [(58, 126), (52, 72), (76, 96), (100, 62), (124, 96), (148, 72), (142, 126)]
    body.append('<polygon points="%s" fill="url(#g)" stroke="#7a5208" stroke-width="2.5" stroke-linejoin="round"/>' % pts(crown))
    body.append('<rect x="58" y="126" width="84" height="14" rx="4" fill="url(#g)" stroke="#7a5208" stroke-width="2.5"/>')
    for x, y in ((52, 72), (100, 62), (148, 72)):
        body.append('<circle cx="%d" cy="%d" r="6" fill="#e8334a" stroke="#7a5208" stroke-width="1.5"/>' % (x, y))


def s_ocean(defs, body):
    defs.append(lin("a", 0, 0, 0, 200, [(0, "#7be0d6"), (0.5, "#1aa39a"), (1, "#064c5a")]))
    body.append('<circle cx="100" cy="100" r="99" fill="url(#a)"/>')
    for k in range(5):
        y = 60 + k * 22
        d = "M10 %s" % f(y) + "".join(" Q%s %s %s %s" % (f(x + 15), f(y - 9), f(x + 30), f(y)) for x in range(10, 190, 30))
        body.append('<path d="%s" fill="none" stroke="#e8fffb" stroke-opacity="%s" stroke-width="3" stroke-linecap="round"/>' % (d, f(0.25 + 0.1 * (k % 2))))
    # trim the waves that ran past the disc with a thick rim
    body.append('<circle cx="100" cy="100" r="112" fill="none" stroke="#1d2b3a" stroke-opacity="0" stroke-width="0"/>')
    body.append('<circle cx="100" cy="100" r="92" fill="none" stroke="#0a5d66" stroke-width="6"/>')


def s_carbon(defs, body):
    defs.append(rad("a", 85, 75, 120, [(0, "#5b5f66"), (0.6, "#2a2d33"), (1, "#0e0f12")]))
    body.append('<circle cx="100" cy="100" r="99" fill="url(#a)"/>')
    for ang in (math.radians(45), math.radians(-45)):
        for x1, y1, x2, y2 in circle_chords(100, 100, 90, 9, ang):
            body.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="#8a9099" stroke-opacity="0.18" stroke-width="3"/>' % (f(x1), f(y1), f(x2), f(y2)))
    body.append('<circle cx="100" cy="100" r="88" fill="none" stroke="#ff4a3a" stroke-width="5"/>')
    body.append('<circle cx="100" cy="100" r="30" fill="none" stroke="#ff4a3a" stroke-width="5"/>')
    body.append('<circle cx="100" cy="100" r="12" fill="#ff4a3a"/>')


STRIKERS = [("classic", s_classic), ("wood", s_wood), ("gem", s_gem), ("fire", s_fire),
            ("star", s_star), ("royal", s_royal), ("ocean", s_ocean), ("carbon", s_carbon)]


def main():
    men()
    for n, fn in STRIKERS:
        striker(n, fn)


if __name__ == "__main__":
    main()
