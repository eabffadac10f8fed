"""Carrom boards, one theme per city. 1000 px = 10 world units, centred."""
import math
from common import *

U = 100.0          # px per world unit
C = 500.0          # centre
SURF = 4.25        # half size of the playing surface
POCKET = 3.95
POCKET_R = 0.26
BASE_Y = 3.4375
BASE_HALF = 2.7
BASE_GAP = 0.32    # distance between the two baselines
END_R = 0.16

THEMES = {
    # frame wood, its dark tone, surface, surface edge, accent, second accent, line colour
    "delhi":   dict(wood="#8a3b1e", dark="#3f160a", surf="#f3d39a", edge="#d8a863", acc="#d0452a", acc2="#f0a830", line="#3a2012"),
    "dubai":   dict(wood="#3a2a22", dark="#140c09", surf="#f6ead0", edge="#dcc69a", acc="#c39028", acc2="#e2b84a", line="#2c2218"),
    "karachi": dict(wood="#70301c", dark="#2c0f07", surf="#ecd7a8", edge="#c9ac74", acc="#17804f", acc2="#e6ecd9", line="#27261a"),
    "mumbai":  dict(wood="#a0561f", dark="#4a230a", surf="#f0c98a", edge="#cf9a55", acc="#1b6fa3", acc2="#3fb6c9", line="#33200e"),
    "paris":   dict(wood="#2a1a14", dark="#0c0706", surf="#f7ecd6", edge="#d9c7a4", acc="#27489a", acc2="#d0a64a", line="#1f1b24"),
}


def X(x):
    return C + x * U


def Y(y):
    return C - y * U


def frame(t, r, defs, body):
    w, d = t["wood"], t["dark"]
    defs.append(lin("fr_h", 0, 0, 0, 75, [(0, shade(w, -0.35)), (0.45, shade(w, 0.12)), (1, shade(w, -0.2))]))
    defs.append(lin("fr_v", 0, 0, 75, 0, [(0, shade(w, -0.35)), (0.45, shade(w, 0.12)), (1, shade(w, -0.2))]))
    body.append('<rect x="0" y="0" width="1000" height="1000" rx="34" fill="%s"/>' % d)
    s0, s1 = 4.0, 75.0  # frame band: outer edge inset 4 px, inner edge 75 px
    # Four mitred planks so the grain turns the corner like a real frame.
    bands = [
        ("fr_h", [(s0, s0), (1000 - s0, s0), (1000 - s1, s1), (s1, s1)], "top"),
        ("fr_h", [(s0, 1000 - s0), (1000 - s0, 1000 - s0), (1000 - s1, 1000 - s1), (s1, 1000 - s1)], "bottom"),
        ("fr_v", [(s0, s0), (s1, s1), (s1, 1000 - s1), (s0, 1000 - s0)], "left"),
        ("fr_v", [(1000 - s0, s0), (1000 - s1, s1), (1000 - s1, 1000 - s1), (1000 - s0, 1000 - s0)], "right"),
    ]
    for gid, p, side in bands:
        fill = gid
        if side == "bottom":
            defs.append(lin("fr_b", 0, 1000, 0, 925, [(0, shade(w, -0.35)), (0.45, shade(w, 0.12)), (1, shade(w, -0.2))]))
            fill = "fr_b"
        if side == "right":
            defs.append(lin("fr_r", 1000, 0, 925, 0, [(0, shade(w, -0.35)), (0.45, shade(w, 0.12)), (1, shade(w, -0.2))]))
            fill = "fr_r"
        body.append('<polygon points="%s" fill="url(#%s)"/>' % (pts(p), fill))
        # grain along the plank, cut at the mitres
        for k in range(26):
            depth = s0 + 3 + (s1 - s0 - 6) * (k + r.random() * 0.6) / 26
            a = depth + 2
            b = 1000 - depth - 2
            col = shade(d, -0.2) if r.random() < 0.7 else shade(w, 0.35)
            op = r.uniform(0.12, 0.32)
            sw = r.uniform(0.8, 2.2)
            if side == "top":
                path = wavy(a, depth, b, depth, r.uniform(0.6, 1.8), r.uniform(1.5, 4), r)
            elif side == "bottom":
                path = wavy(a, 1000 - depth, b, 1000 - depth, r.uniform(0.6, 1.8), r.uniform(1.5, 4), r)
            elif side == "left":
                path = wavy(depth, a, depth, b, r.uniform(0.6, 1.8), r.uniform(1.5, 4), r)
            else:
                path = wavy(1000 - depth, a, 1000 - depth, b, r.uniform(0.6, 1.8), r.uniform(1.5, 4), r)
            body.append('<path d="%s" fill="none" stroke="%s" stroke-width="%s" stroke-opacity="%s"/>' % (path, col, f(sw), f(op)))
        # a few knots
        for _ in range(2):
            along = r.uniform(180, 820)
            depth = r.uniform(22, 58)
            cx, cy = {"top": (along, depth), "bottom": (along, 1000 - depth),
                      "left": (depth, along), "right": (1000 - depth, along)}[side]
            horiz = side in ("top", "bottom")
            rx, ry = (r.uniform(14, 24), r.uniform(4, 6)) if horiz else (r.uniform(4, 6), r.uniform(14, 24))
            for i in range(3):
                body.append('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="none" stroke="%s" stroke-width="1.3" stroke-opacity="%s"/>'
                            % (f(cx), f(cy), f(rx * (1 - i * 0.3)), f(ry * (1 - i * 0.3)), shade(d, -0.3), f(0.25 + i * 0.08)))
    # mitre joints
    for a, b in [((s0, s0), (s1, s1)), ((1000 - s0, s0), (1000 - s1, s1)),
                 ((s0, 1000 - s0), (s1, 1000 - s1)), ((1000 - s0, 1000 - s0), (1000 - s1, 1000 - s1))]:
        body.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="%s" stroke-width="1.6" stroke-opacity="0.55"/>'
                    % (f(a[0]), f(a[1]), f(b[0]), f(b[1]), shade(d, -0.4)))
    # accent inlay strip running round the frame
    body.append('<rect x="18" y="18" width="964" height="964" rx="20" fill="none" stroke="%s" stroke-opacity="0.85" stroke-width="3"/>' % t["acc2"])
    body.append('<rect x="23" y="23" width="954" height="954" rx="17" fill="none" stroke="%s" stroke-opacity="0.5" stroke-width="1.2"/>' % t["acc"])
    # varnish: a soft sheen on the top-left and an outer highlight edge
    defs.append(lin("varnish", 0, 0, 1000, 1000, [(0, "#ffffff", 0.22), (0.35, "#ffffff", 0.0), (1, "#000000", 0.12)]))
    body.append('<rect x="0" y="0" width="1000" height="1000" rx="34" fill="url(#varnish)"/>')
    body.append('<rect x="3" y="3" width="994" height="994" rx="32" fill="none" stroke="#ffffff" stroke-opacity="0.18" stroke-width="3"/>')
    body.append('<rect x="1" y="1" width="998" height="998" rx="33" fill="none" stroke="#000000" stroke-opacity="0.45" stroke-width="2"/>')


def surface(t, r, defs, body):
    s, e = t["surf"], t["edge"]
    lo, hi = X(-SURF), X(SURF)
    size = hi - lo
    defs.append(rad("surf_g", C, C, 600, [(0, shade(s, 0.12)), (0.6, s), (1, e)]))
    body.append('<rect x="%s" y="%s" width="%s" height="%s" fill="url(#surf_g)"/>' % (f(lo), f(lo), f(size), f(size)))
    # fine plywood grain running across, very faint
    for k in range(70):
        y = lo + 4 + (size - 8) * (k + r.random()) / 70
        col = shade(e, -0.25)
        body.append('<path d="%s" fill="none" stroke="%s" stroke-width="%s" stroke-opacity="%s"/>'
                    % (wavy(lo + 2, y, hi - 2, y, r.uniform(0.8, 3), r.uniform(0.6, 2.2), r), col,
                       f(r.uniform(0.6, 1.6)), f(r.uniform(0.05, 0.14))))
    # cushion shadow: the frame lip throws a soft shade onto the surface
    for i, op in enumerate([0.34, 0.2, 0.11, 0.05]):
        inset = i * 2.5 + 1.2
        body.append('<rect x="%s" y="%s" width="%s" height="%s" fill="none" stroke="#2a1606" stroke-opacity="%s" stroke-width="2.6"/>'
                    % (f(lo + inset), f(lo + inset), f(size - 2 * inset), f(size - 2 * inset), f(op)))
    # the cushion lip itself
    body.append('<rect x="%s" y="%s" width="%s" height="%s" fill="none" stroke="%s" stroke-width="3"/>'
                % (f(lo - 1.5), f(lo - 1.5), f(size + 3), f(size + 3), shade(t["dark"], -0.3)))


def pocket(t, defs, body, px, py, idx):
    cx, cy, rr = X(px), Y(py), POCKET_R * U
    gid = "hole%d" % idx
    defs.append(rad(gid, cx, cy, rr, [(0, "#000000"), (0.7, "#0b0706"), (1, "#2a1d16")],
                    fx=cx - math.copysign(6, px), fy=cy + math.copysign(6, py)))
    # brass-like rim then the hole
    body.append('<circle cx="%s" cy="%s" r="%s" fill="%s" fill-opacity="0.35"/>' % (f(cx), f(cy), f(rr + 7), shade(t["edge"], -0.4)))
    body.append('<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (f(cx), f(cy), f(rr + 3.5), t["line"]))
    body.append('<circle cx="%s" cy="%s" r="%s" fill="url(#%s)"/>' % (f(cx), f(cy), f(rr), gid))
    # the net, seen from above: a diamond mesh sagging into the dark
    for ang in (math.radians(45), math.radians(-45)):
        for x1, y1, x2, y2 in circle_chords(cx, cy, rr - 1.5, 5.2, ang):
            body.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="#d9d2c2" stroke-opacity="0.4" stroke-width="0.9"/>'
                        % (f(x1), f(y1), f(x2), f(y2)))
    for k, op in ((0.35, 0.3), (0.65, 0.22)):
        body.append('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="#d9d2c2" stroke-opacity="%s" stroke-width="0.9"/>'
                    % (f(cx), f(cy), f(rr * k), f(op)))
    # depth: darker towards the centre over the net
    defs.append(rad(gid + "s", cx, cy, rr, [(0, "#000000", 0.85), (0.55, "#000000", 0.45), (1, "#000000", 0.0)]))
    body.append('<circle cx="%s" cy="%s" r="%s" fill="url(#%s)"/>' % (f(cx), f(cy), f(rr), gid + "s"))
    body.append('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="#ffffff" stroke-opacity="0.18" stroke-width="1.5"/>'
                % (f(cx), f(cy), f(rr + 3.5)))


def rotate_pts(p, k):
    # rotate world points by k * 90 degrees about the centre
    out = []
    for x, y in p:
        for _ in range(k):
            x, y = -y, x
        out.append((x, y))
    return out


def baselines(t, body):
    ln, red = t["line"], "#c0282a"
    for k in range(4):
        outer = BASE_Y + BASE_GAP / 2
        inner = BASE_Y - BASE_GAP / 2
        for yy, w in ((outer, 4.2), (inner, 2.2)):
            (ax, ay), (bx, by) = rotate_pts([(-BASE_HALF, -yy), (BASE_HALF, -yy)], k)
            body.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="%s" stroke-width="%s" stroke-linecap="round"/>'
                        % (f(X(ax)), f(Y(ay)), f(X(bx)), f(Y(by)), ln, f(w)))
        for ex in (-BASE_HALF, BASE_HALF):
            (cx, cy), = rotate_pts([(ex, -BASE_Y)], k)
            body.append('<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="2.6"/>'
                        % (f(X(cx)), f(Y(cy)), f(END_R * U), red, ln))
            body.append('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="#ffffff" stroke-opacity="0.35" stroke-width="1.4"/>'
                        % (f(X(cx)), f(Y(cy)), f(END_R * U - 4.5)))


def arrows(t, body):
    ln, red = t["line"], "#c0282a"
    for sx, sy in ((1, 1), (-1, 1), (1, -1), (-1, -1)):
        # tail near the centre rings, head pointing at the pocket
        a0 = 1.85 - 0.3 / math.sqrt(2)
        a1 = 3.33
        x0, y0 = X(sx * a0), Y(sy * a0)
        x1, y1 = X(sx * a1), Y(sy * a1)
        body.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="%s" stroke-width="3"/>' % (f(x0), f(y0), f(x1), f(y1), ln))
        # arrow head
        dx, dy = (x1 - x0), (y1 - y0)
        L = math.hypot(dx, dy)
        ux, uy = dx / L, dy / L
        nx, ny = -uy, ux
        tip = (x1 + ux * 14, y1 + uy * 14)
        head = [tip, (x1 - ux * 6 + nx * 11, y1 - uy * 6 + ny * 11), (x1 + ux * 1, y1 + uy * 1),
                (x1 - ux * 6 - nx * 11, y1 - uy * 6 - ny * 11)]
        body.append('<polygon points="%s" fill="%s"/>' % (pts(head), ln))
        # the arc that closes the tail, its back towards the centre
        ac = 1.85
        rr = 0.3 * U
        cx, cy = X(sx * ac), Y(sy * ac)
        ang = math.atan2(C - cy, C - cx)
        arc = [(cx + rr * math.cos(ang + a), cy + rr * math.sin(ang + a))
               for a in [-2.0 + 4.0 * i / 28 for i in range(29)]]
        body.append('<polyline points="%s" fill="none" stroke="%s" stroke-width="2.6" stroke-linecap="round"/>' % (pts(arc), ln))
        body.append('<circle cx="%s" cy="%s" r="4.5" fill="%s"/>' % (f(cx), f(cy), red))


def centre(t, defs, body):
    ln, acc, acc2 = t["line"], t["acc"], t["acc2"]
    R = 1.0 * U
    # soft tinted disc under the rings
    defs.append(rad("ctr_g", C, C, R, [(0, acc2, 0.0), (0.7, acc2, 0.07), (1, acc2, 0.16)]))
    body.append('<circle cx="%s" cy="%s" r="%s" fill="url(#ctr_g)"/>' % (f(C), f(C), f(R)))
    body.append('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="%s" stroke-width="4"/>' % (f(C), f(C), f(R), ln))
    body.append('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="%s" stroke-width="1.8"/>' % (f(C), f(C), f(R - 9), ln))
    # a band of dots between the two outer rings
    for i in range(48):
        a = i * math.tau / 48
        body.append('<circle cx="%s" cy="%s" r="1.9" fill="%s"/>' % (f(C + (R - 4.5) * math.cos(a)), f(C + (R - 4.5) * math.sin(a)), acc))
    # eight petals, a classic inlay kept faint so the men stay readable
    for i in range(8):
        a = i * math.tau / 8 + math.tau / 16
        tipx, tipy = C + (R - 14) * math.cos(a), C + (R - 14) * math.sin(a)
        bx, by = C + 22 * math.cos(a), C + 22 * math.sin(a)
        nx, ny = -math.sin(a), math.cos(a)
        w = 17
        mx, my = C + (R * 0.52) * math.cos(a), C + (R * 0.52) * math.sin(a)
        d = "M%s %s Q%s %s %s %s Q%s %s %s %s Z" % (
            f(bx), f(by), f(mx + nx * w), f(my + ny * w), f(tipx), f(tipy), f(mx - nx * w), f(my - ny * w), f(bx), f(by))
        body.append('<path d="%s" fill="%s" fill-opacity="0.32" stroke="%s" stroke-opacity="0.55" stroke-width="1.4"/>' % (d, acc, ln))
    body.append('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="%s" stroke-width="1.6"/>' % (f(C), f(C), f(0.34 * U), ln))
    # the queen's spot
    body.append('<circle cx="%s" cy="%s" r="%s" fill="#c0282a" stroke="%s" stroke-width="2.4"/>' % (f(C), f(C), f(0.19 * U), ln))
    body.append('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="#ffffff" stroke-opacity="0.4" stroke-width="1.3"/>'
                % (f(C), f(C), f(0.19 * U - 5)))
    for i in range(8):
        a = i * math.tau / 8
        body.append('<circle cx="%s" cy="%s" r="2" fill="%s"/>' % (f(C + 0.27 * U * math.cos(a)), f(C + 0.27 * U * math.sin(a)), ln))


def corner_inlays(t, body):
    # small accent medallions on the frame corners
    for sx in (1, -1):
        for sy in (1, -1):
            cx, cy = C + sx * 462, C + sy * 462
            body.append('<circle cx="%s" cy="%s" r="15" fill="%s" stroke="%s" stroke-width="2"/>'
                        % (f(cx), f(cy), t["acc2"], shade(t["acc2"], -0.45)))
            body.append('<circle cx="%s" cy="%s" r="7" fill="%s" fill-opacity="0.8"/>' % (f(cx), f(cy), shade(t["acc2"], 0.5)))
            body.append('<circle cx="%s" cy="%s" r="4" fill="#ffffff" fill-opacity="0.45"/>' % (f(cx - 5), f(cy - 5)))


def board(name, t):
    r = rng("board_" + name)
    defs, body = [], []
    frame(t, r, defs, body)
    corner_inlays(t, body)
    surface(t, r, defs, body)
    centre(t, defs, body)
    arrows(t, body)
    baselines(t, body)
    for i, (px, py) in enumerate(((-POCKET, POCKET), (POCKET, POCKET), (-POCKET, -POCKET), (POCKET, -POCKET))):
        pocket(t, defs, body, px, py, i)
    save("board_" + name, svg(1000, 1000, defs, body))


def main():
    for name, t in THEMES.items():
        board(name, t)


if __name__ == "__main__":
    main()
