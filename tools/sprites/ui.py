"""Interface pieces: timer bars and rings, badges, banners, buttons, panels and icons."""
import math
from common import *


def gloss_rect(body, x, y, w, h, rx):
    body.append('<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="#ffffff" fill-opacity="0.28"/>'
                % (f(x + 6), f(y + 4), f(w - 12), f(h * 0.42), f(max(1, rx - 4))))


def timer_bars():
    looks = {"plenty": ("#7ee35a", "#2f9e2a"), "low": ("#ffd84a", "#f08a1a"), "very_low": ("#ff6a5a", "#c41d1d")}
    for name, (c1, c2) in looks.items():
        defs = [lin("g", 0, 0, 0, 48, [(0, c1), (1, c2)])]
        body = ['<rect x="0" y="0" width="480" height="48" rx="24" fill="url(#g)"/>',
                '<rect x="1.5" y="1.5" width="477" height="45" rx="22.5" fill="none" stroke="%s" stroke-width="3"/>' % shade(c2, -0.3)]
        gloss_rect(body, 0, 0, 480, 48, 24)
        save("timer_bar_" + name, svg(480, 48, defs, body))
        # ring fill for a radial timer round the avatar
        defs = [lin("g", 0, 0, 0, 256, [(0, c1), (1, c2)])]
        body = ['<circle cx="128" cy="128" r="116" fill="none" stroke="url(#g)" stroke-width="20"/>',
                '<circle cx="128" cy="128" r="124" fill="none" stroke="%s" stroke-opacity="0.7" stroke-width="3"/>' % shade(c2, -0.3),
                '<circle cx="128" cy="128" r="108" fill="none" stroke="%s" stroke-opacity="0.7" stroke-width="3"/>' % shade(c2, -0.3),
                '<path d="M40 96 A96 96 0 0 1 96 40" fill="none" stroke="#ffffff" stroke-opacity="0.5" stroke-width="6" stroke-linecap="round"/>']
        save("timer_ring_" + name, svg(256, 256, defs, body))
    defs = [lin("g", 0, 0, 0, 48, [(0, "#1a1f2e"), (1, "#323a52")])]
    body = ['<rect x="0" y="0" width="480" height="48" rx="24" fill="url(#g)"/>',
            '<rect x="1.5" y="1.5" width="477" height="45" rx="22.5" fill="none" stroke="#0b0e16" stroke-width="3"/>']
    save("timer_bar_back", svg(480, 48, defs, body))
    body = ['<circle cx="128" cy="128" r="116" fill="none" stroke="#1f2536" stroke-opacity="0.85" stroke-width="24"/>',
            '<circle cx="128" cy="128" r="126" fill="none" stroke="#0b0e16" stroke-width="3"/>',
            '<circle cx="128" cy="128" r="106" fill="none" stroke="#4a5270" stroke-width="3"/>']
    save("timer_ring_back", svg(256, 256, [], body))


def crown(body, cx, cy, s, fill, stroke):
    p = [(cx - 40 * s, cy + 20 * s), (cx - 46 * s, cy - 26 * s), (cx - 20 * s, cy - 2 * s), (cx, cy - 36 * s),
         (cx + 20 * s, cy - 2 * s), (cx + 46 * s, cy - 26 * s), (cx + 40 * s, cy + 20 * s)]
    body.append('<polygon points="%s" fill="%s" stroke="%s" stroke-width="%s" stroke-linejoin="round"/>' % (pts(p), fill, stroke, f(3 * s)))
    body.append('<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s" stroke="%s" stroke-width="%s"/>'
                % (f(cx - 40 * s), f(cy + 18 * s), f(80 * s), f(12 * s), f(3 * s), fill, stroke, f(3 * s)))
    for x, y in ((cx - 46 * s, cy - 26 * s), (cx, cy - 36 * s), (cx + 46 * s, cy - 26 * s)):
        body.append('<circle cx="%s" cy="%s" r="%s" fill="#ffffff" stroke="%s" stroke-width="%s"/>' % (f(x), f(y), f(6 * s), stroke, f(2 * s)))


def queen_badge():
    defs = [rad("q", 110, 96, 130, [(0, "#ff7a7a"), (0.6, "#d1202c"), (1, "#7a0c14")]),
            lin("gold", 0, 20, 0, 236, [(0, "#fff2a8"), (0.5, "#f0c03a"), (1, "#b07a10")])]
    body = ['<circle cx="128" cy="128" r="124" fill="url(#gold)"/>',
            '<circle cx="128" cy="128" r="106" fill="url(#q)"/>']
    for rr in (88, 64):
        body.append('<circle cx="128" cy="128" r="%d" fill="none" stroke="#ffc2b8" stroke-opacity="0.5" stroke-width="3"/>' % rr)
    crown(body, 128, 134, 1.25, "url(#gold)", "#7a4a06")
    body.append('<ellipse cx="96" cy="72" rx="56" ry="26" transform="rotate(-30 96 72)" fill="#ffffff" fill-opacity="0.3"/>')
    save("queen_badge", svg(256, 256, defs, body))
    # the empty look, shown while no queen is held
    defs = [lin("gold", 0, 20, 0, 236, [(0, "#c8ccd4"), (1, "#6a7080")])]
    body = ['<circle cx="128" cy="128" r="124" fill="url(#gold)"/>',
            '<circle cx="128" cy="128" r="106" fill="#3a4052"/>']
    crown(body, 128, 134, 1.25, "#5a6276", "#2a3040")
    save("queen_badge_empty", svg(256, 256, defs, body))


def foul_banner():
    defs = [lin("r", 0, 30, 0, 170, [(0, "#ff5a4a"), (0.5, "#d81e26"), (1, "#8e0c14")]),
            lin("t", 0, 0, 0, 200, [(0, "#a0121a"), (1, "#5a060c")])]
    body = []
    # ribbon tails folding behind
    for s in (-1, 1):
        cx = 450 + s * 370
        p = [(cx - s * 70, 60), (cx + s * 80, 60), (cx + s * 40, 110), (cx + s * 80, 160), (cx - s * 70, 160)]
        body.append('<polygon points="%s" fill="url(#t)"/>' % pts(p))
        body.append('<polygon points="%s" fill="#3a0206"/>' % pts([(450 + s * 330, 160), (450 + s * 300, 180), (450 + s * 300, 160)]))
    body.append('<path d="M120 30 Q450 0 780 30 L780 160 Q450 130 120 160 Z" fill="url(#r)" stroke="#5a060c" stroke-width="4"/>')
    body.append('<path d="M140 44 Q450 16 760 44 L760 70 Q450 44 140 70 Z" fill="#ffffff" fill-opacity="0.22"/>')
    body.append('<path d="M140 44 Q450 16 760 44" fill="none" stroke="#ffd0c8" stroke-opacity="0.5" stroke-width="3"/>')
    # warning marks at the ends
    for cx in (190, 710):
        tri = [(cx, 62), (cx + 30, 118), (cx - 30, 118)]
        body.append('<polygon points="%s" fill="#ffd23a" stroke="#6a0a10" stroke-width="4" stroke-linejoin="round"/>' % pts(tri))
        body.append('<rect x="%s" y="76" width="7" height="24" rx="3" fill="#6a0a10"/>' % f(cx - 3.5))
        body.append('<circle cx="%s" cy="108" r="4.5" fill="#6a0a10"/>' % f(cx))
    save("foul_banner", svg(900, 200, defs, body))


def owed_badge():
    # on a score card while its side owes a penalty: a red tag that the caption gives way to
    defs = [lin("g", 0, 0, 0, 80, [(0, "#ff6a5a"), (0.55, "#e0282a"), (1, "#a01418")])]
    body = ['<rect x="0" y="4" width="360" height="76" rx="38" fill="#5a060c"/>',
            '<rect x="0" y="0" width="360" height="74" rx="37" fill="url(#g)"/>',
            '<rect x="2" y="2" width="356" height="70" rx="35" fill="none" stroke="#ffd0c8" stroke-opacity="0.7" stroke-width="3"/>']
    gloss_rect(body, 0, 0, 360, 74, 37)
    save("owed_badge", svg(360, 80, defs, body))


def coin(name, size=128):
    defs = [lin("c", 0, 0, 0, 128, [(0, "#fff1a0"), (0.45, "#f6c533"), (1, "#c07f0a")]),
            lin("e", 0, 0, 128, 128, [(0, "#ffe27a"), (1, "#9a5e06")])]
    body = ['<circle cx="64" cy="66" r="62" fill="#8a5204"/>',
            '<circle cx="64" cy="62" r="62" fill="url(#e)"/>',
            '<circle cx="64" cy="62" r="50" fill="url(#c)"/>',
            '<circle cx="64" cy="62" r="50" fill="none" stroke="#b07308" stroke-width="3"/>',
            '<polygon points="%s" fill="#fff6c8" stroke="#b07308" stroke-width="3" stroke-linejoin="round"/>' % pts(star_points(64, 64, 30, 13)),
            '<ellipse cx="44" cy="36" rx="22" ry="10" transform="rotate(-30 44 36)" fill="#ffffff" fill-opacity="0.55"/>']
    save(name, svg(128, 128, defs, body))


def coin_stack():
    defs = [lin("side", 0, 0, 200, 0, [(0, "#b87408"), (0.4, "#ffd24a"), (1, "#a86206")]),
            lin("top", 0, 0, 0, 60, [(0, "#fff1a0"), (1, "#f0b62a")])]
    body = []
    for col, (cx, n) in enumerate(((70, 4), (140, 6))):
        for i in range(n):
            y = 220 - i * 22
            body.append('<path d="M%s %s L%s %s A52 18 0 0 0 %s %s L%s %s A52 18 0 0 0 %s %s Z" fill="url(#side)" stroke="#8a5204" stroke-width="2"/>'
                        % (f(cx - 52), f(y), f(cx - 52), f(y + 14), f(cx + 52), f(y + 14), f(cx + 52), f(y), f(cx - 52), f(y)))
            for k in range(-4, 5):
                body.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="#8a5204" stroke-opacity="0.35" stroke-width="2"/>' % (f(cx + k * 11), f(y + 4 + abs(k) * 0.0), f(cx + k * 11), f(y + 14)))
        top = 220 - (n - 1) * 22
        body.append('<ellipse cx="%s" cy="%s" rx="52" ry="18" fill="url(#top)" stroke="#8a5204" stroke-width="2"/>' % (f(cx), f(top)))
        body.append('<ellipse cx="%s" cy="%s" rx="36" ry="11" fill="none" stroke="#c08410" stroke-width="3"/>' % (f(cx), f(top)))
        body.append('<ellipse cx="%s" cy="%s" rx="16" ry="5" fill="#ffffff" fill-opacity="0.5"/>' % (f(cx - 16), f(top - 6)))
    save("coin_stack", svg(220, 256, defs, body))


def button(name, c1, c2, edge, w=480, h=150):
    defs = [lin("g", 0, 0, 0, h, [(0, c1), (1, c2)])]
    body = ['<rect x="0" y="10" width="%d" height="%d" rx="%d" fill="%s"/>' % (w, h - 10, (h - 10) // 2, edge),
            '<rect x="0" y="0" width="%d" height="%d" rx="%d" fill="url(#g)"/>' % (w, h - 14, (h - 14) // 2),
            '<rect x="2" y="2" width="%d" height="%d" rx="%d" fill="none" stroke="#ffffff" stroke-opacity="0.35" stroke-width="3"/>' % (w - 4, h - 18, (h - 18) // 2)]
    gloss_rect(body, 10, 4, w - 20, h - 30, (h - 30) // 2)
    save(name, svg(w, h, defs, body))


def pressed_button(name, c1, c2, edge, w=480, h=150):
    # pushed in: the face sits on its edge and the gloss dims
    defs = [lin("g", 0, 10, 0, h, [(0, shade(c2, -0.05)), (1, shade(c1, -0.1))])]
    body = ['<rect x="0" y="10" width="%d" height="%d" rx="%d" fill="%s"/>' % (w, h - 10, (h - 10) // 2, edge),
            '<rect x="0" y="10" width="%d" height="%d" rx="%d" fill="url(#g)"/>' % (w, h - 14, (h - 14) // 2),
            '<rect x="2" y="12" width="%d" height="%d" rx="%d" fill="none" stroke="#000000" stroke-opacity="0.18" stroke-width="3"/>' % (w - 4, h - 18, (h - 18) // 2)]
    body.append('<rect x="16" y="16" width="%d" height="%d" rx="%d" fill="#ffffff" fill-opacity="0.12"/>' % (w - 32, (h - 30) * 0.4, (h - 30) // 4))
    save(name, svg(w, h, defs, body))


def round_button(name, c1, c2, edge, glyph):
    defs = [lin("g", 0, 0, 0, 140, [(0, c1), (1, c2)])]
    body = ['<circle cx="72" cy="78" r="66" fill="%s"/>' % edge,
            '<circle cx="72" cy="70" r="66" fill="url(#g)"/>',
            '<circle cx="72" cy="70" r="63" fill="none" stroke="#ffffff" stroke-opacity="0.35" stroke-width="3"/>',
            '<ellipse cx="72" cy="38" rx="44" ry="20" fill="#ffffff" fill-opacity="0.25"/>']
    body.append(glyph)
    save(name, svg(144, 148, defs, body))


def panel():
    defs = [lin("b", 0, 0, 0, 900, [(0, "#fdf6e8"), (1, "#eadcbf")]),
            lin("h", 0, 0, 0, 130, [(0, "#ffb347"), (1, "#e0662a")])]
    body = ['<rect x="6" y="16" width="708" height="884" rx="48" fill="#000000" fill-opacity="0.25"/>',
            '<rect x="0" y="0" width="708" height="884" rx="48" fill="#7a4a22"/>',
            '<rect x="10" y="10" width="688" height="864" rx="40" fill="url(#b)"/>',
            '<path d="M10 130 L10 50 Q10 10 50 10 L658 10 Q698 10 698 50 L698 130 Z" fill="url(#h)"/>',
            '<rect x="24" y="20" width="660" height="44" rx="22" fill="#ffffff" fill-opacity="0.22"/>',
            '<line x1="10" y1="131" x2="698" y2="131" stroke="#9a4a16" stroke-width="4"/>',
            '<rect x="10" y="10" width="688" height="864" rx="40" fill="none" stroke="#ffffff" stroke-opacity="0.5" stroke-width="3"/>']
    save("panel", svg(720, 900, defs, body))
    # a plain dark card for lists and the store tiles
    defs = [lin("b", 0, 0, 0, 320, [(0, "#3a4468"), (1, "#232a44")])]
    body = ['<rect x="0" y="0" width="300" height="320" rx="32" fill="url(#b)"/>',
            '<rect x="2" y="2" width="296" height="316" rx="30" fill="none" stroke="#8ea0e0" stroke-opacity="0.45" stroke-width="3"/>',
            '<rect x="14" y="10" width="272" height="60" rx="24" fill="#ffffff" fill-opacity="0.07"/>']
    save("panel_card", svg(300, 320, defs, body))


def stars():
    defs = [lin("g", 0, 0, 0, 128, [(0, "#fff2a0"), (0.5, "#ffc72a"), (1, "#e08a0a")])]
    p = pts(star_points(64, 68, 60, 26))
    body = ['<polygon points="%s" fill="url(#g)" stroke="#a85a06" stroke-width="5" stroke-linejoin="round"/>' % p,
            '<polygon points="%s" fill="#ffffff" fill-opacity="0.35"/>' % pts(star_points(56, 54, 22, 9))]
    save("star_full", svg(128, 128, defs, body))
    body = ['<polygon points="%s" fill="#3a4058" stroke="#1e2232" stroke-width="5" stroke-linejoin="round"/>' % p]
    save("star_empty", svg(128, 128, [], body))
    # rating bar: a back and a fill piece for horizontal fills
    defs = [lin("g", 0, 0, 0, 32, [(0, "#7ce7ff"), (1, "#1b8ad8")])]
    body = ['<rect x="0" y="0" width="320" height="32" rx="16" fill="url(#g)"/>',
            '<rect x="8" y="3" width="304" height="11" rx="5.5" fill="#ffffff" fill-opacity="0.4"/>']
    save("rating_fill", svg(320, 32, defs, body))
    body = ['<rect x="0" y="0" width="320" height="32" rx="16" fill="#1a1f30"/>',
            '<rect x="1.5" y="1.5" width="317" height="29" rx="14.5" fill="none" stroke="#4a5270" stroke-width="3"/>']
    save("rating_back", svg(320, 32, [], body))


def icon(name, c1, c2, parts, size=160):
    defs = [lin("g", 0, 0, 0, size, [(0, c1), (1, c2)])]
    body = ['<circle cx="80" cy="84" r="76" fill="%s"/>' % shade(c2, -0.35),
            '<circle cx="80" cy="78" r="76" fill="url(#g)"/>',
            '<ellipse cx="80" cy="34" rx="52" ry="22" fill="#ffffff" fill-opacity="0.22"/>']
    body.extend(parts)
    save(name, svg(size, size, defs, body))


def icons():
    W = "#ffffff"
    lock = ['<path d="M56 74 L56 56 Q56 30 80 30 Q104 30 104 56 L104 74" fill="none" stroke="%s" stroke-width="12"/>' % W,
            '<rect x="42" y="70" width="76" height="62" rx="12" fill="%s"/>' % W,
            '<circle cx="80" cy="96" r="9" fill="#5a6478"/><rect x="76" y="98" width="8" height="18" rx="3" fill="#5a6478"/>']
    icon("icon_lock", "#9aa4b8", "#5a6478", lock)
    check = ['<polyline points="42,82 68,108 120,50" fill="none" stroke="%s" stroke-width="18" stroke-linecap="round" stroke-linejoin="round"/>' % W]
    icon("icon_check", "#7ee35a", "#2a9a2a", check)
    # gift box
    g = ['<rect x="30" y="72" width="100" height="66" rx="6" fill="#ff5a7a" stroke="#a01a3a" stroke-width="3"/>',
         '<rect x="24" y="56" width="112" height="24" rx="6" fill="#ff7a92" stroke="#a01a3a" stroke-width="3"/>',
         '<rect x="72" y="56" width="16" height="82" fill="#ffd23a"/>',
         '<path d="M80 56 Q50 20 44 44 Q42 58 80 56 Z" fill="#ffd23a" stroke="#b07a10" stroke-width="3"/>',
         '<path d="M80 56 Q110 20 116 44 Q118 58 80 56 Z" fill="#ffd23a" stroke="#b07a10" stroke-width="3"/>']
    icon("icon_gift", "#b58cff", "#6a3fd0", g)
    store = ['<path d="M34 64 L126 64 L118 130 Q117 136 110 136 L50 136 Q43 136 42 130 Z" fill="%s"/>' % W,
             '<path d="M58 68 L58 52 Q58 30 80 30 Q102 30 102 52 L102 68" fill="none" stroke="%s" stroke-width="9"/>' % W,
             '<circle cx="58" cy="72" r="6" fill="#e0662a"/><circle cx="102" cy="72" r="6" fill="#e0662a"/>']
    icon("icon_store", "#ffb347", "#e0662a", store)
    gear = []
    teeth = []
    for i in range(16):
        a = i * math.tau / 16 - math.pi / 2
        r = 52 if i % 2 == 0 else 40
        for da in (-0.1, 0.1):
            teeth.append((80 + r * math.cos(a + da), 80 + r * math.sin(a + da)))
    gear.append('<polygon points="%s" fill="%s"/>' % (pts(teeth), W))
    gear.append('<circle cx="80" cy="80" r="18" fill="#4a78c8"/>')
    icon("icon_settings", "#7fb0ff", "#3a64b8", gear)
    two = []
    for cx, cy, s, col in ((58, 60, 0.9, "#dfe8ff"), (100, 66, 1.0, W)):
        two.append('<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (f(cx), f(cy), f(18 * s), col))
        two.append('<path d="M%s %s Q%s %s %s %s Q%s %s %s %s Z" fill="%s"/>' % (
            f(cx - 32 * s), f(cy + 66 * s), f(cx - 32 * s), f(cy + 24 * s), f(cx), f(cy + 24 * s),
            f(cx + 32 * s), f(cy + 24 * s), f(cx + 32 * s), f(cy + 66 * s), col))
    icon("icon_two_players", "#ff8a6a", "#d8402a", two)
    comp = ['<rect x="28" y="38" width="104" height="72" rx="10" fill="%s"/>' % W,
            '<rect x="38" y="48" width="84" height="52" rx="5" fill="#1a8a7a"/>',
            '<circle cx="64" cy="72" r="7" fill="#7ff0d8"/><circle cx="96" cy="72" r="7" fill="#7ff0d8"/>',
            '<rect x="70" y="110" width="20" height="14" fill="%s"/>' % W,
            '<rect x="48" y="122" width="64" height="10" rx="5" fill="%s"/>' % W]
    icon("icon_computer", "#56d6c0", "#178a7a", comp)
    globe = ['<circle cx="80" cy="80" r="50" fill="none" stroke="%s" stroke-width="8"/>' % W,
             '<ellipse cx="80" cy="80" rx="22" ry="50" fill="none" stroke="%s" stroke-width="7"/>' % W,
             '<line x1="30" y1="80" x2="130" y2="80" stroke="%s" stroke-width="7"/>' % W,
             '<path d="M38 56 Q80 66 122 56 M38 104 Q80 94 122 104" fill="none" stroke="%s" stroke-width="6"/>' % W]
    icon("icon_online", "#5ac8ff", "#1a6ad8", globe)
    video = ['<rect x="26" y="46" width="82" height="68" rx="12" fill="%s"/>' % W,
             '<polygon points="108,70 136,52 136,108 108,90" fill="%s"/>' % W,
             '<polygon points="56,62 56,98 84,80" fill="#d8402a"/>']
    icon("icon_video_ad", "#ff7a9a", "#c8284a", video)
    coinicon = ['<circle cx="80" cy="80" r="40" fill="#ffd23a" stroke="#b07308" stroke-width="5"/>',
                '<polygon points="%s" fill="#fff6c8"/>' % pts(star_points(80, 82, 22, 10))]
    icon("icon_coins", "#7a8cff", "#3a48c8", coinicon)
    city = ['<rect x="32" y="70" width="26" height="60" fill="%s"/>' % W, '<rect x="62" y="40" width="34" height="90" fill="%s"/>' % W,
            '<rect x="100" y="82" width="28" height="48" fill="%s"/>' % W]
    for x in (68, 80):
        for y in (52, 72, 92):
            city.append('<rect x="%d" y="%d" width="8" height="10" fill="#3a9a4a"/>' % (x, y))
    icon("icon_city", "#8ee06a", "#3a9a4a", city)
    # a small round mark for "equipped"
    body = ['<circle cx="32" cy="32" r="30" fill="#2aa02a" stroke="#ffffff" stroke-width="4"/>',
            '<polyline points="18,33 28,43 46,23" fill="none" stroke="#ffffff" stroke-width="7" stroke-linecap="round" stroke-linejoin="round"/>']
    save("mark_equipped", svg(64, 64, [], body))


def buttons():
    button("button_primary", "#8eea5a", "#3aaa2a", "#1e6a16")
    button("button_secondary", "#6ac8ff", "#1f78d8", "#124a8a")
    button("button_warning", "#ffc24a", "#f07a1a", "#a04a0a")
    button("button_disabled", "#b8bcc6", "#8a8f9c", "#5a5e68")
    pressed_button("button_primary_pressed", "#8eea5a", "#3aaa2a", "#1e6a16")
    pressed_button("button_secondary_pressed", "#6ac8ff", "#1f78d8", "#124a8a")
    back = '<polyline points="84,40 52,70 84,100" fill="none" stroke="#ffffff" stroke-width="16" stroke-linecap="round" stroke-linejoin="round"/>'
    round_button("button_back", "#6ac8ff", "#1f78d8", "#124a8a", back)
    close = ('<path d="M50 48 L94 92 M94 48 L50 92" fill="none" stroke="#ffffff" stroke-width="16" stroke-linecap="round"/>')
    round_button("button_close", "#ff7a6a", "#d8282a", "#8a1216", close)
    play = '<polygon points="58,40 104,70 58,100" fill="#ffffff" stroke="#ffffff" stroke-width="8" stroke-linejoin="round"/>'
    round_button("button_play", "#8eea5a", "#3aaa2a", "#1e6a16", play)
    pause = '<rect x="50" y="42" width="14" height="56" rx="4" fill="#ffffff"/><rect x="80" y="42" width="14" height="56" rx="4" fill="#ffffff"/>'
    round_button("button_pause", "#ffc24a", "#f07a1a", "#a04a0a", pause)


def play_bits():
    # aiming: the power circle round the striker and the trajectory dot
    defs = [rad("p", 128, 128, 128, [(0, "#ffffff", 0.0), (0.8, "#ffffff", 0.08), (0.96, "#ffffff", 0.35), (1, "#ffffff", 0.0)])]
    body = ['<circle cx="128" cy="128" r="126" fill="url(#p)"/>',
            '<circle cx="128" cy="128" r="120" fill="none" stroke="#ffffff" stroke-opacity="0.9" stroke-width="5" stroke-dasharray="18 10"/>']
    save("aim_circle", svg(256, 256, defs, body))
    defs = [rad("d", 32, 32, 32, [(0, "#ffffff"), (0.6, "#ffffff", 0.9), (1, "#ffffff", 0.0)])]
    save("aim_dot", svg(64, 64, defs, ['<circle cx="32" cy="32" r="30" fill="url(#d)"/>']))
    # where the striker meets the first man: a pale disc of the striker's size with a firm rim
    body = ['<circle cx="128" cy="128" r="118" fill="#ffffff" fill-opacity="0.45"/>',
            '<circle cx="128" cy="128" r="116" fill="none" stroke="#1a1410" stroke-opacity="0.85" stroke-width="16"/>',
            '<circle cx="128" cy="128" r="104" fill="none" stroke="#ffffff" stroke-width="10"/>',
            '<circle cx="128" cy="128" r="14" fill="#1a1410" fill-opacity="0.8"/>']
    save("aim_ghost", svg(256, 256, [], body))
    # over a striker standing on a man: a red ring crossed out, the striker still visible through it
    body = ['<circle cx="128" cy="128" r="110" fill="#ff2a1a" fill-opacity="0.14"/>',
            '<circle cx="128" cy="128" r="110" fill="none" stroke="#ffffff" stroke-width="28"/>',
            '<circle cx="128" cy="128" r="110" fill="none" stroke="#e01a10" stroke-width="18"/>',
            '<path d="M50 50 L206 206" stroke="#ffffff" stroke-width="28" stroke-linecap="round"/>',
            '<path d="M50 50 L206 206" stroke="#e01a10" stroke-width="18" stroke-linecap="round"/>']
    save("aim_blocked", svg(256, 256, [], body))
    # the placement slider: track and a handle
    defs = [lin("t", 0, 0, 0, 60, [(0, "#2a1a10"), (1, "#4a2e1a")])]
    body = ['<rect x="0" y="0" width="860" height="60" rx="30" fill="url(#t)"/>',
            '<rect x="2" y="2" width="856" height="56" rx="28" fill="none" stroke="#c89a5a" stroke-opacity="0.6" stroke-width="3"/>',
            '<line x1="40" y1="30" x2="820" y2="30" stroke="#c89a5a" stroke-opacity="0.5" stroke-width="4" stroke-dasharray="2 14" stroke-linecap="round"/>']
    save("slider_track", svg(860, 60, defs, body))
    # player plate behind the avatar, name and timer
    defs = [lin("b", 0, 0, 0, 160, [(0, "#3a4468", 0.92), (1, "#1e2440", 0.92)])]
    body = ['<rect x="0" y="0" width="500" height="160" rx="40" fill="url(#b)"/>',
            '<rect x="2" y="2" width="496" height="156" rx="38" fill="none" stroke="#8ea0e0" stroke-opacity="0.5" stroke-width="3"/>',
            '<rect x="16" y="8" width="468" height="50" rx="25" fill="#ffffff" fill-opacity="0.07"/>']
    save("player_plate", svg(500, 160, defs, body))


def main():
    timer_bars()
    queen_badge()
    foul_banner()
    owed_badge()
    coin("coin")
    coin_stack()
    buttons()
    panel()
    stars()
    icons()
    play_bits()


if __name__ == "__main__":
    main()
