"""City backdrops, 1080 x 1920 portrait, flat layered skylines with sky gradients."""
import math
from common import *

W, H = 1080, 1920
G = 1380  # the horizon line


def sky(defs, body, stops, sun=None, sun_col="#fff3c0", glow="#ffd28a", sun_r=90):
    defs.append(lin("sky", 0, 0, 0, G, stops))
    body.append('<rect x="0" y="0" width="%d" height="%d" fill="url(#sky)"/>' % (W, H))
    if sun:
        defs.append(rad("glow", sun[0], sun[1], sun_r * 5, [(0, glow, 0.7), (0.4, glow, 0.2), (1, glow, 0)]))
        body.append('<circle cx="%s" cy="%s" r="%s" fill="url(#glow)"/>' % (f(sun[0]), f(sun[1]), f(sun_r * 5)))
        body.append('<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (f(sun[0]), f(sun[1]), f(sun_r), sun_col))


def clouds(body, r, n, y0, y1, col, op):
    for _ in range(n):
        cx, cy = r.uniform(-100, W + 100), r.uniform(y0, y1)
        s = r.uniform(0.6, 1.4)
        body.append('<g transform="translate(%s %s) scale(%s)" fill="%s" fill-opacity="%s">'
                    '<ellipse cx="0" cy="0" rx="150" ry="34"/><ellipse cx="-50" cy="-22" rx="70" ry="40"/>'
                    '<ellipse cx="40" cy="-30" rx="80" ry="52"/><ellipse cx="110" cy="-6" rx="60" ry="30"/></g>'
                    % (f(cx), f(cy), f(s), col, f(op)))


def stars(body, r, n, y1):
    for _ in range(n):
        body.append('<circle cx="%s" cy="%s" r="%s" fill="#ffffff" fill-opacity="%s"/>'
                    % (f(r.uniform(0, W)), f(r.uniform(0, y1)), f(r.uniform(0.8, 2.6)), f(r.uniform(0.3, 0.95))))


def skyline(body, r, base, hmin, hmax, col, op=1.0, wmin=40, wmax=110, lights=None, x0=-20, x1=W + 20):
    x = x0
    while x < x1:
        w = r.uniform(wmin, wmax)
        h = r.uniform(hmin, hmax)
        body.append('<rect x="%s" y="%s" width="%s" height="%s" fill="%s" fill-opacity="%s"/>' % (f(x), f(base - h), f(w + 1), f(h + 2), col, f(op)))
        if r.random() < 0.3:
            body.append('<rect x="%s" y="%s" width="%s" height="%s" fill="%s" fill-opacity="%s"/>' % (f(x + w * 0.3), f(base - h - 18), f(w * 0.4), f(20), col, f(op)))
        if lights:
            for wy in range(int(base - h + 14), int(base - 10), 22):
                for wx in range(int(x + 8), int(x + w - 10), 16):
                    if r.random() < 0.35:
                        body.append('<rect x="%d" y="%d" width="7" height="9" fill="%s" fill-opacity="%s"/>' % (wx, wy, lights, f(r.uniform(0.4, 0.9))))
        x += w + r.uniform(-5, 8)


def water(defs, body, top, c1, c2, r, glint="#ffffff", y1=H):
    defs.append(lin("water", 0, top, 0, y1, [(0, c1), (1, c2)]))
    body.append('<rect x="0" y="%s" width="%d" height="%s" fill="url(#water)"/>' % (f(top), W, f(y1 - top)))
    for _ in range(70):
        y = r.uniform(top + 6, y1)
        w = r.uniform(30, 160) * (0.5 + (y - top) / (y1 - top))
        x = r.uniform(-40, W)
        body.append('<rect x="%s" y="%s" width="%s" height="%s" rx="2" fill="%s" fill-opacity="%s"/>' % (f(x), f(y), f(w), f(r.uniform(2, 5)), glint, f(r.uniform(0.08, 0.28))))


def ground(defs, body, top, c1, c2):
    defs.append(lin("ground", 0, top, 0, H, [(0, c1), (1, c2)]))
    body.append('<rect x="0" y="%s" width="%d" height="%s" fill="url(#ground)"/>' % (f(top), W, f(H - top)))


def palm(body, x, y, h, col, lean=0.0):
    tx, ty = x + lean * h, y - h
    body.append('<path d="M%s %s Q%s %s %s %s" fill="none" stroke="%s" stroke-width="%s" stroke-linecap="round"/>'
                % (f(x), f(y), f(x + lean * h * 0.2), f(y - h * 0.5), f(tx), f(ty), col, f(h * 0.06)))
    for a in (-160, -130, -100, -70, -40, -10, 200):
        ra = math.radians(a)
        ex, ey = tx + h * 0.45 * math.cos(ra), ty + h * 0.45 * math.sin(ra) + h * 0.12
        mx, my = tx + h * 0.25 * math.cos(ra), ty + h * 0.25 * math.sin(ra) - h * 0.1
        body.append('<path d="M%s %s Q%s %s %s %s Q%s %s %s %s Z" fill="%s"/>'
                    % (f(tx), f(ty), f(mx), f(my - h * 0.05), f(ex), f(ey), f(mx), f(my + h * 0.05), f(tx), f(ty), col))


def tree(body, x, y, s, col):
    body.append('<rect x="%s" y="%s" width="%s" height="%s" fill="%s"/>' % (f(x - 5 * s), f(y - 40 * s), f(10 * s), f(40 * s), shade(col, -0.3)))
    for dx, dy, rr in ((0, -70, 36), (-26, -52, 28), (26, -52, 28)):
        body.append('<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (f(x + dx * s), f(y + dy * s), f(rr * s), col))


def arch_path(cx, base, w, h, ow, oh):
    """A block with a round-topped opening, as one even-odd path."""
    x0, x1 = cx - w / 2, cx + w / 2
    ox0, ox1 = cx - ow / 2, cx + ow / 2
    top = base - oh + ow / 2
    return ("M%s %s L%s %s L%s %s L%s %s Z M%s %s L%s %s A%s %s 0 0 1 %s %s L%s %s Z"
            % (f(x0), f(base), f(x0), f(base - h), f(x1), f(base - h), f(x1), f(base),
               f(ox0), f(base), f(ox0), f(top), f(ow / 2), f(ow / 2), f(ox1), f(top), f(ox1), f(base)))


def pointed_arch_path(cx, base, w, h, ow, oh):
    x0, x1 = cx - w / 2, cx + w / 2
    ox0, ox1 = cx - ow / 2, cx + ow / 2
    spring = base - oh + ow * 0.7
    return ("M%s %s L%s %s L%s %s L%s %s Z M%s %s L%s %s Q%s %s %s %s Q%s %s %s %s L%s %s Z"
            % (f(x0), f(base), f(x0), f(base - h), f(x1), f(base - h), f(x1), f(base),
               f(ox0), f(base), f(ox0), f(spring), f(ox0), f(base - oh + ow * 0.15), f(cx), f(base - oh),
               f(ox1), f(base - oh + ow * 0.15), f(ox1), f(spring), f(ox1), f(base)))


# --- Delhi: India Gate, Qutub Minar, Lotus Temple at sunset ---------------------
def delhi():
    r = rng("city_delhi")
    defs, body = [], []
    sky(defs, body, [(0, "#3a2a7a"), (0.45, "#c2508a"), (0.75, "#f28a4a"), (1, "#ffd27a")], sun=(300, 1120), sun_r=110)
    clouds(body, r, 7, 250, 900, "#ffd2c0", 0.28)
    for _ in range(5):  # kites over the old city
        x, y = r.uniform(100, 1000), r.uniform(300, 800)
        body.append('<polygon points="%s" fill="#2a1a3a" fill-opacity="0.55"/>' % pts([(x, y - 16), (x + 12, y), (x, y + 16), (x - 12, y)]))
        body.append('<path d="M%s %s q10 30 -6 60" fill="none" stroke="#2a1a3a" stroke-opacity="0.4" stroke-width="1.5"/>' % (f(x), f(y + 16)))
    skyline(body, r, G, 60, 170, "#7a3a6a", 0.55)
    # Qutub Minar, tall and tapering with balconies
    qx, qh = 820, 780
    defs.append(lin("qm", qx - 50, 0, qx + 50, 0, [(0, "#7a2e22"), (0.5, "#b4523a"), (1, "#6a281c")]))
    body.append('<polygon points="%s" fill="url(#qm)"/>' % pts([(qx - 52, G), (qx - 24, G - qh), (qx + 24, G - qh), (qx + 52, G)]))
    for k in range(1, 9):
        xx = qx - 52 + (104 / 9) * k
        body.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="#5a1e14" stroke-opacity="0.5" stroke-width="3"/>' % (f(xx), f(G), f(qx + (xx - qx) * 0.46), f(G - qh)))
    for t in (0.28, 0.5, 0.68, 0.84):
        y = G - qh * t
        half = 52 - 28 * t + 9
        body.append('<rect x="%s" y="%s" width="%s" height="14" rx="3" fill="#4e1a12"/>' % (f(qx - half), f(y - 7), f(half * 2)))
        body.append('<rect x="%s" y="%s" width="%s" height="4" fill="#e8a070" fill-opacity="0.6"/>' % (f(qx - half), f(y - 7), f(half * 2)))
    body.append('<path d="M%s %s Q%s %s %s %s Z" fill="#5a1e14"/>' % (f(qx - 26), f(G - qh), f(qx), f(G - qh - 60), f(qx + 26), f(G - qh)))
    # India Gate
    gx = 420
    defs.append(lin("ig", gx - 160, 0, gx + 160, 0, [(0, "#b0604a"), (0.5, "#e8a27a"), (1, "#a05444")]))
    body.append('<rect x="%s" y="%s" width="360" height="30" fill="#6a3028"/>' % (f(gx - 180), f(G - 30)))
    body.append('<path d="%s" fill="url(#ig)" fill-rule="evenodd"/>' % arch_path(gx, G - 30, 300, 420, 120, 270))
    for s in (-1, 1):
        body.append('<path d="%s" fill="#8a4434" fill-opacity="0.6" fill-rule="evenodd"/>' % arch_path(gx + s * 115, G - 30, 70, 200, 34, 120))
    body.append('<rect x="%s" y="%s" width="330" height="26" fill="#c8785a"/>' % (f(gx - 165), f(G - 476)))
    body.append('<rect x="%s" y="%s" width="240" height="60" fill="url(#ig)"/>' % (f(gx - 120), f(G - 536)))
    body.append('<rect x="%s" y="%s" width="260" height="12" fill="#8a4434"/>' % (f(gx - 130), f(G - 546)))
    body.append('<ellipse cx="%s" cy="%s" rx="60" ry="22" fill="#a05444"/>' % (f(gx), f(G - 556)))
    body.append('<rect x="%s" y="%s" width="300" height="8" fill="#6a3028" fill-opacity="0.7"/>' % (f(gx - 150), f(G - 330)))
    # Lotus Temple petals, in front on the left
    lx, ly = 170, G + 10
    for i, (a, s, col) in enumerate([(-62, 0.8, "#e8d4dc"), (62, 0.8, "#e8d4dc"), (-38, 0.95, "#f4e6ea"), (38, 0.95, "#f4e6ea"), (-14, 1.05, "#ffffff"), (14, 1.05, "#ffffff"), (0, 1.1, "#fdf4f6")]):
        body.append('<path d="M0 0 Q-40 -80 0 -150 Q40 -80 0 0 Z" transform="translate(%s %s) rotate(%s) scale(%s)" fill="%s" stroke="#b89aa8" stroke-width="2"/>'
                    % (f(lx), f(ly), f(a), f(s), col))
    body.append('<rect x="40" y="%s" width="260" height="24" rx="6" fill="#d8c0c8"/>' % f(G + 4))
    ground(defs, body, G + 20, "#5a7a3a", "#1e3a1a")
    defs.append(lin("path", 0, G + 30, 0, H, [(0, "#c89a7a"), (1, "#7a5244")]))
    body.append('<polygon points="%s" fill="url(#path)"/>' % pts([(gx - 60, G + 20), (gx + 60, G + 20), (gx + 520, H), (gx - 520, H)]))
    for i in range(8):
        for s in (-1, 1):
            t = i / 8
            x = gx + s * (80 + 560 * t)
            tree(body, x, G + 30 + 560 * t, 0.7 + 1.6 * t, "#2e5a2a")
    save("city_delhi", svg(W, H, defs, body))


# --- Dubai: Burj Khalifa, Burj Al Arab, dunes at dusk ---------------------------
def dubai():
    r = rng("city_dubai")
    defs, body = [], []
    sky(defs, body, [(0, "#0e2a5a"), (0.5, "#2a7aa8"), (0.8, "#f0a86a"), (1, "#ffd89a")], sun=(860, 1200), sun_r=80, glow="#ffc07a")
    stars(body, r, 40, 500)
    clouds(body, r, 5, 500, 1000, "#ffe2c8", 0.2)
    skyline(body, r, G, 80, 320, "#3a5a7a", 0.6, 30, 80, lights="#ffe8a0")
    # Burj Khalifa: stepped tiers around a spire
    bx = 560
    defs.append(lin("bk", bx - 80, 0, bx + 80, 0, [(0, "#3a4a6a"), (0.45, "#a8c4dc"), (0.55, "#7a94b4"), (1, "#2a3a5a")]))
    tiers = [(160, 0.0, 0.16), (130, 0.16, 0.32), (104, 0.32, 0.47), (80, 0.47, 0.6), (60, 0.6, 0.72), (42, 0.72, 0.82), (26, 0.82, 0.9)]
    bh = 1150
    for w, a, b in tiers:
        body.append('<rect x="%s" y="%s" width="%s" height="%s" fill="url(#bk)"/>' % (f(bx - w / 2), f(G - bh * b), f(w), f(bh * (b - a) + 2)))
        body.append('<rect x="%s" y="%s" width="%s" height="5" fill="#dff0ff" fill-opacity="0.5"/>' % (f(bx - w / 2), f(G - bh * b), f(w)))
    body.append('<polygon points="%s" fill="#8aa4c4"/>' % pts([(bx - 10, G - bh * 0.9), (bx, G - bh - 80), (bx + 10, G - bh * 0.9)]))
    for k in range(40):
        y = G - bh * 0.88 * k / 40
        body.append('<rect x="%s" y="%s" width="6" height="8" fill="#fff0b0" fill-opacity="0.75"/>' % (f(bx - 3), f(y - 10)))
    # Burj Al Arab: a sail on its own island
    ax = 250
    body.append('<path d="M%s %s Q%s %s %s %s L%s %s Z" fill="#f2f6fa" fill-opacity="0.95"/>' % (f(ax - 40), f(G), f(ax + 140), f(G - 260), f(ax - 30), f(G - 520), f(ax - 30), f(G)))
    body.append('<path d="M%s %s Q%s %s %s %s" fill="none" stroke="#c8d4e0" stroke-width="14"/>' % (f(ax - 40), f(G), f(ax + 150), f(G - 260), f(ax - 34), f(G - 540)))
    for k in range(1, 9):
        y = G - 60 * k
        body.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="#a8b8c8" stroke-width="2"/>' % (f(ax - 30), f(y), f(ax - 30 + 130 * math.sin(math.pi * k / 9)), f(y - 8)))
    body.append('<rect x="%s" y="%s" width="22" height="560" fill="#5a6a8a"/>' % (f(ax - 52), f(G - 560)))
    body.append('<ellipse cx="%s" cy="%s" rx="60" ry="10" fill="#e8eef4"/>' % (f(ax + 60), f(G - 380)))
    water(defs, body, G, "#2a6a8a", "#0e2a44", r, "#ffe0a8", G + 140)
    # dunes in front
    defs.append(lin("dune", 0, G + 100, 0, H, [(0, "#f0b46a"), (1, "#b0602a")]))
    body.append('<path d="M0 %s Q300 %s 560 %s Q820 %s 1080 %s L1080 1920 L0 1920 Z" fill="url(#dune)"/>' % (f(G + 180), f(G + 80), f(G + 170), f(G + 250), f(G + 150)))
    body.append('<path d="M0 %s Q360 %s 700 %s Q900 %s 1080 %s L1080 1920 L0 1920 Z" fill="#c8783a" fill-opacity="0.85"/>' % (f(G + 360), f(G + 260), f(G + 360), f(G + 420), f(G + 380)))
    palm(body, 90, G + 330, 260, "#3a2a1a", 0.15)
    palm(body, 980, G + 360, 300, "#3a2a1a", -0.15)
    save("city_dubai", svg(W, H, defs, body))


# --- Karachi: Mazar-e-Quaid, the harbour, a bright afternoon ---------------------
def karachi():
    r = rng("city_karachi")
    defs, body = [], []
    sky(defs, body, [(0, "#1a8aa8"), (0.6, "#7ad4d0"), (1, "#e8f6d8")], sun=(820, 380), sun_r=70, sun_col="#fffbe0", glow="#fff6c0")
    clouds(body, r, 9, 200, 1000, "#ffffff", 0.55)
    skyline(body, r, G, 70, 240, "#5a8a8a", 0.5, 40, 100)
    # cranes of the port
    for cx in (80, 960):
        body.append('<polyline points="%s" fill="none" stroke="#2a5a5a" stroke-opacity="0.6" stroke-width="8"/>' % pts([(cx, G), (cx, G - 330), (cx + (140 if cx < 500 else -140), G - 330)]))
        body.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="#2a5a5a" stroke-opacity="0.6" stroke-width="3"/>' % (f(cx), f(G - 380), f(cx + (140 if cx < 500 else -140)), f(G - 330)))
    # Mazar-e-Quaid: white cube, tall rounded dome, pointed arches
    mx = 540
    defs.append(lin("mz", mx - 220, 0, mx + 220, 0, [(0, "#c8d2d8"), (0.5, "#ffffff"), (1, "#b8c2c8")]))
    body.append('<rect x="%s" y="%s" width="600" height="40" fill="#b8a890"/>' % (f(mx - 300), f(G - 40)))
    body.append('<rect x="%s" y="%s" width="520" height="24" fill="#d8ccb8"/>' % (f(mx - 260), f(G - 64)))
    body.append('<rect x="%s" y="%s" width="400" height="300" fill="url(#mz)"/>' % (f(mx - 200), f(G - 364)))
    # the great pointed arch with its dark copper grille
    ab, ah, aw = G - 64, 250, 180

    def arch_top(x):
        u = abs(x - mx) / (aw / 2)
        return ab - ah + ah * 0.42 * (u ** 1.6) if u <= 1 else ab
    xs = [mx + aw / 2 * (i / 10.0 - 1) for i in range(21)]
    outline = [(mx - aw / 2, ab)] + [(x, arch_top(x)) for x in xs] + [(mx + aw / 2, ab)]
    body.append('<polygon points="%s" fill="#e8eef2" stroke="#c8d2d8" stroke-width="14" stroke-linejoin="round"/>' % pts(outline))
    body.append('<polygon points="%s" fill="#2a4a48"/>' % pts(outline))
    for i in range(1, 12):
        x = mx - aw / 2 + aw * i / 12
        body.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="#7aa8a0" stroke-opacity="0.55" stroke-width="2.5"/>' % (f(x), f(ab), f(x), f(arch_top(x) + 3)))
    for y in range(int(ab - 20), int(ab - ah + 10), -22):
        half = max([k for k in range(91) if arch_top(mx + k) <= y] or [0])
        body.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="#7aa8a0" stroke-opacity="0.55" stroke-width="2.5"/>' % (f(mx - half), f(y), f(mx + half), f(y)))
    for s_ in (-1, 1):
        body.append('<rect x="%s" y="%s" width="12" height="300" fill="#d8e0e6"/>' % (f(mx + s_ * 194 - 6), f(G - 364)))
    # the dome: a tall ogee-like curve
    body.append('<path d="M%s %s Q%s %s %s %s Q%s %s %s %s Z" fill="url(#mz)"/>'
                % (f(mx - 190), f(G - 364), f(mx - 200), f(G - 640), f(mx), f(G - 700), f(mx + 200), f(G - 640), f(mx + 190), f(G - 364)))
    body.append('<rect x="%s" y="%s" width="400" height="16" fill="#e8eef2"/>' % (f(mx - 200), f(G - 372)))
    body.append('<path d="M%s %s Q%s %s %s %s" fill="none" stroke="#ffffff" stroke-opacity="0.8" stroke-width="10"/>' % (f(mx - 120), f(G - 400), f(mx - 140), f(G - 600), f(mx - 30), f(G - 660)))
    body.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="#9aa8b0" stroke-width="6"/>' % (f(mx), f(G - 700), f(mx), f(G - 760)))
    body.append('<circle cx="%s" cy="%s" r="9" fill="#9aa8b0"/>' % (f(mx), f(G - 764)))
    # gardens and fountains, then the harbour
    ground(defs, body, G, "#3a8a4a", "#1a4a2a")
    for i in range(10):
        tree(body, 60 + i * 107, G + 20, 0.9, "#2a6a32")
    water(defs, body, G + 60, "#1a8aa0", "#0a3a5a", r)
    for bx, by, s in ((200, G + 300, 1.4), (760, G + 220, 1.0), (520, G + 420, 1.8)):
        body.append('<path d="M%s %s L%s %s L%s %s L%s %s Z" fill="#8a4a2a"/>' % (f(bx - 60 * s), f(by), f(bx + 60 * s), f(by), f(bx + 44 * s), f(by + 20 * s), f(bx - 44 * s), f(by + 20 * s)))
        body.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="#4a2a1a" stroke-width="%s"/>' % (f(bx), f(by), f(bx), f(by - 120 * s), f(3 * s)))
        body.append('<polygon points="%s" fill="#f4e8d0"/>' % pts([(bx + 4 * s, by - 116 * s), (bx + 4 * s, by - 10 * s), (bx + 70 * s, by - 10 * s)]))
        body.append('<polygon points="%s" fill="#e8c04a"/>' % pts([(bx - 4 * s, by - 100 * s), (bx - 4 * s, by - 14 * s), (bx - 50 * s, by - 14 * s)]))
    # the pier of Port Grand with lamps
    body.append('<rect x="0" y="%s" width="1080" height="30" fill="#6a4a3a"/>' % f(G + 620))
    for x in range(40, 1080, 120):
        body.append('<rect x="%d" y="%s" width="8" height="90" fill="#3a2a22"/>' % (x, f(G + 530)))
        body.append('<circle cx="%d" cy="%s" r="14" fill="#fff0a0"/>' % (x + 4, f(G + 526)))
    save("city_karachi", svg(W, H, defs, body))


# --- Mumbai: Gateway of India, the Taj, the sea link, monsoon evening ----------
def mumbai():
    r = rng("city_mumbai")
    defs, body = [], []
    sky(defs, body, [(0, "#2a1a5a"), (0.45, "#7a3a8a"), (0.8, "#f2786a"), (1, "#ffc28a")], sun=(200, 1180), sun_r=90, glow="#ffa07a")
    stars(body, r, 30, 500)
    clouds(body, r, 8, 300, 1000, "#ffb0c0", 0.25)
    # sea link far off: two pylons with cable fans
    deck = G - 120
    body.append('<rect x="0" y="%s" width="1080" height="10" fill="#3a2a5a" fill-opacity="0.7"/>' % f(deck))
    for px in (260, 700):
        top = deck - 330
        body.append('<polygon points="%s" fill="#3a2a5a" fill-opacity="0.8"/>' % pts([(px - 30, deck), (px - 6, top + 120), (px - 6, top), (px + 6, top), (px + 6, top + 120), (px + 30, deck), (px + 18, deck), (px, top + 150), (px - 18, deck)]))
        for k in range(1, 10):
            for s in (-1, 1):
                body.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="#5a4a7a" stroke-opacity="0.8" stroke-width="1.6"/>' % (f(px), f(top + 8 * k), f(px + s * 22 * k), f(deck)))
    skyline(body, r, G, 90, 260, "#4a2a5a", 0.75, 40, 90, lights="#ffd070")
    # Taj Mahal Palace: long building with a red dome and turrets
    tx = 790
    body.append('<rect x="%s" y="%s" width="520" height="280" fill="#e8d2b0"/>' % (f(tx - 260), f(G - 280)))
    for row in range(6):
        for col in range(14):
            body.append('<rect x="%s" y="%s" width="18" height="24" rx="8" fill="%s"/>' % (f(tx - 250 + col * 36), f(G - 266 + row * 44), "#ffd880" if r.random() < 0.6 else "#6a4a4a"))
    body.append('<path d="M%s %s Q%s %s %s %s Z" fill="#c23a2a"/>' % (f(tx - 80), f(G - 280), f(tx), f(G - 470), f(tx + 80), f(G - 280)))
    body.append('<rect x="%s" y="%s" width="6" height="40" fill="#7a2a1a"/>' % (f(tx - 3), f(G - 410)))
    for s in (-1, 1):
        for d in (160, 240):
            body.append('<path d="M%s %s Q%s %s %s %s Z" fill="#c23a2a"/>' % (f(tx + s * d - 22), f(G - 280), f(tx + s * d), f(G - 350), f(tx + s * d + 22), f(G - 280)))
    # Gateway of India: central arch, side bays, four turrets
    gx = 330
    defs.append(lin("gw", gx - 200, 0, gx + 200, 0, [(0, "#b88a4a"), (0.5, "#f2c88a"), (1, "#a87a3a")]))
    body.append('<rect x="%s" y="%s" width="440" height="30" fill="#7a5a3a"/>' % (f(gx - 220), f(G - 30)))
    body.append('<path d="%s" fill="url(#gw)" fill-rule="evenodd"/>' % arch_path(gx, G - 30, 200, 420, 110, 300))
    for s in (-1, 1):
        body.append('<path d="%s" fill="url(#gw)" fill-rule="evenodd"/>' % arch_path(gx + s * 150, G - 30, 110, 300, 54, 180))
    body.append('<rect x="%s" y="%s" width="420" height="16" fill="#8a6a3a"/>' % (f(gx - 210), f(G - 466)))
    body.append('<rect x="%s" y="%s" width="180" height="40" fill="url(#gw)"/>' % (f(gx - 90), f(G - 490)))
    for dx in (-190, -100, 100, 190):
        h = 150 if abs(dx) == 100 else 110
        base = G - 466
        body.append('<rect x="%s" y="%s" width="30" height="%s" fill="url(#gw)"/>' % (f(gx + dx - 15), f(base - h), f(h)))
        body.append('<rect x="%s" y="%s" width="40" height="10" fill="#8a6a3a"/>' % (f(gx + dx - 20), f(base - h)))
        body.append('<path d="M%s %s Q%s %s %s %s Z" fill="#c89a5a"/>' % (f(gx + dx - 20), f(base - h), f(gx + dx), f(base - h - 50), f(gx + dx + 20), f(base - h)))
    water(defs, body, G, "#5a3a7a", "#1a1a3a", r, "#ffc08a")
    for x, y, s in ((120, G + 260, 1.0), (900, G + 380, 1.3)):
        body.append('<path d="M%s %s Q%s %s %s %s L%s %s Q%s %s %s %s Z" fill="#2a1a2a"/>' % (f(x - 90 * s), f(y), f(x), f(y + 40 * s), f(x + 90 * s), f(y), f(x + 70 * s), f(y + 20 * s), f(x), f(y + 46 * s), f(x - 70 * s), f(y + 20 * s)))
        body.append('<rect x="%s" y="%s" width="%s" height="%s" fill="#ffd070"/>' % (f(x - 30 * s), f(y - 30 * s), f(60 * s), f(30 * s)))
    save("city_mumbai", svg(W, H, defs, body))


# --- Paris: Eiffel Tower and the Arc de Triomphe on a starry night ---------------
def paris():
    r = rng("city_paris")
    defs, body = [], []
    sky(defs, body, [(0, "#0a0e2a"), (0.55, "#1e2a6a"), (0.85, "#6a4a8a"), (1, "#e8a0a0")])
    stars(body, r, 120, 1000)
    defs.append(rad("moon", 820, 320, 260, [(0, "#fff8e0", 0.6), (1, "#fff8e0", 0)]))
    body.append('<circle cx="820" cy="320" r="260" fill="url(#moon)"/>')
    body.append('<circle cx="820" cy="320" r="70" fill="#fff6dc"/>')
    body.append('<circle cx="845" cy="300" r="62" fill="#1a2258" fill-opacity="0.0"/>')
    clouds(body, r, 5, 500, 1000, "#8a90c8", 0.18)
    # mansard rooftops with chimneys
    x = -20
    while x < W:
        w = r.uniform(80, 150)
        h = r.uniform(120, 220)
        body.append('<path d="M%s %s L%s %s L%s %s L%s %s L%s %s Z" fill="#2a2a5a"/>' % (f(x), f(G), f(x), f(G - h), f(x + 14), f(G - h - 40), f(x + w - 14), f(G - h - 40), f(x + w), f(G - h)))
        body.append('<rect x="%s" y="%s" width="%s" height="%s" fill="#2a2a5a"/>' % (f(x + w - 2), f(G - h), f(4), f(h)))
        body.append('<rect x="%s" y="%s" width="12" height="30" fill="#2a2a5a"/>' % (f(x + w * 0.3), f(G - h - 66)))
        for wy in range(int(G - h + 20), G - 20, 40):
            for wx in range(int(x + 16), int(x + w - 24), 30):
                if r.random() < 0.4:
                    body.append('<rect x="%d" y="%d" width="12" height="20" fill="#ffd27a" fill-opacity="0.8"/>' % (wx, wy))
        x += w
    # Eiffel Tower: curved legs, an arch, three platforms, lattice
    ex, base, top = 640, G + 10, 220
    col = "#3a2a2a"
    defs.append(lin("et", 0, top, 0, base, [(0, "#8a6a4a"), (1, "#4a3424")]))
    L = lambda t: 230 * (1 - t) ** 2.2 + 14  # half width at height fraction t
    ys = [base - (base - top) * t for t in [i / 40 for i in range(41)]]
    left = [(ex - L(i / 40), ys[i]) for i in range(41)]
    right = [(ex + L(i / 40), ys[i]) for i in range(41)][::-1]
    body.append('<polygon points="%s" fill="url(#et)" fill-opacity="0.35"/>' % pts(left + right))
    for side in (left, [(2 * ex - x, y) for x, y in left]):
        body.append('<polyline points="%s" fill="none" stroke="url(#et)" stroke-width="12"/>' % pts(side))
    # lattice cross bracing
    for i in range(0, 38, 2):
        t0, t1 = i / 40, (i + 2) / 40
        for s in (-1, 1):
            x0, x1 = ex + s * L(t0), ex + s * (L(t1) * 0.0 + L(t1))
            y0, y1 = base - (base - top) * t0, base - (base - top) * t1
            inner0, inner1 = ex + s * L(t0) * 0.55, ex + s * L(t1) * 0.55
            body.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="#6a4a34" stroke-width="2.4"/>' % (f(x0), f(y0), f(inner1), f(y1)))
            body.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="#6a4a34" stroke-width="2.4"/>' % (f(inner0), f(y0), f(x1), f(y1)))
    # the base arch, as a shape in sky-coloured void above ground
    body.append('<path d="M%s %s Q%s %s %s %s" fill="none" stroke="#5a4030" stroke-width="14"/>' % (f(ex - 150), f(base - 120), f(ex), f(base - 290), f(ex + 150), f(base - 120)))
    for t, w in ((0.18, 1.1), (0.42, 1.05), (0.8, 1.3)):
        y = base - (base - top) * t
        hw = L(t) * w + 12
        body.append('<rect x="%s" y="%s" width="%s" height="22" fill="#5a4030"/>' % (f(ex - hw), f(y - 11), f(hw * 2)))
        for k in range(int(hw * 2 / 14)):
            body.append('<circle cx="%s" cy="%s" r="3" fill="#ffd27a"/>' % (f(ex - hw + 7 + k * 14), f(y)))
    body.append('<rect x="%s" y="%s" width="10" height="90" fill="#5a4030"/>' % (f(ex - 5), f(top - 90)))
    body.append('<circle cx="%s" cy="%s" r="10" fill="#fff2a0"/>' % (f(ex), f(top - 94)))
    defs.append(rad("beam", ex, top - 94, 60, [(0, "#fff2a0", 0.7), (1, "#fff2a0", 0)]))
    body.append('<circle cx="%s" cy="%s" r="60" fill="url(#beam)"/>' % (f(ex), f(top - 94)))
    # Arc de Triomphe on the left
    ax = 200
    defs.append(lin("arc", ax - 140, 0, ax + 140, 0, [(0, "#8a7a8a"), (0.5, "#d8c8c0"), (1, "#7a6a7a")]))
    body.append('<path d="%s" fill="url(#arc)" fill-rule="evenodd"/>' % arch_path(ax, G + 10, 270, 330, 100, 200))
    body.append('<rect x="%s" y="%s" width="290" height="24" fill="#a898a0"/>' % (f(ax - 145), f(G - 344)))
    body.append('<rect x="%s" y="%s" width="270" height="40" fill="url(#arc)"/>' % (f(ax - 135), f(G - 384)))
    for s in (-1, 1):
        body.append('<rect x="%s" y="%s" width="50" height="80" fill="#9a8a94" fill-opacity="0.6"/>' % (f(ax + s * 80 - 25), f(G - 220)))
    # the Seine with reflections of the lights
    water(defs, body, G + 10, "#2a2a6a", "#0a0a2a", r, "#ffd27a")
    body.append('<rect x="0" y="%s" width="1080" height="26" fill="#1a1a3a"/>' % f(G + 10))
    for x in range(30, 1080, 90):
        body.append('<rect x="%d" y="%s" width="6" height="60" fill="#1a1a3a"/>' % (x, f(G - 50)))
        body.append('<circle cx="%d" cy="%s" r="9" fill="#ffe08a"/>' % (x + 3, f(G - 54)))
    save("city_paris", svg(W, H, defs, body))


def main():
    delhi()
    dubai()
    karachi()
    mumbai()
    paris()


if __name__ == "__main__":
    main()
