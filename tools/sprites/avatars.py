"""Round avatar icons, 256 px: friendly faces and animals on coloured discs."""
import math
from common import *

W = 256


def disc(defs, body, c1, c2):
    defs.append(rad("bg", 100, 80, 190, [(0, shade(c1, 0.25)), (0.7, c1), (1, c2)]))
    body.append('<circle cx="128" cy="128" r="127" fill="url(#bg)"/>')
    body.append('<circle cx="128" cy="128" r="112" fill="#ffffff" fill-opacity="0.08"/>')


def finish(body):
    body.append('<ellipse cx="96" cy="58" rx="70" ry="30" transform="rotate(-25 96 58)" fill="#ffffff" fill-opacity="0.12"/>')
    body.append('<circle cx="128" cy="128" r="124" fill="none" stroke="#ffffff" stroke-opacity="0.85" stroke-width="6"/>')
    body.append('<circle cx="128" cy="128" r="127" fill="none" stroke="#000000" stroke-opacity="0.3" stroke-width="2"/>')


def eyes(body, y, dx=24, r=8, col="#2a1c14", lx=128):
    for s in (-1, 1):
        body.append('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s"/>' % (f(lx + s * dx), f(y), f(r * 0.85), f(r), col))
        body.append('<circle cx="%s" cy="%s" r="%s" fill="#ffffff"/>' % (f(lx + s * dx + r * 0.3), f(y - r * 0.35), f(r * 0.32)))


def smile(body, y, w=22, col="#7a2a1a", open_=False):
    if open_:
        body.append('<path d="M%s %s Q128 %s %s %s Z" fill="%s"/>' % (f(128 - w), f(y), f(y + w * 1.2), f(128 + w), f(y), col))
        body.append('<path d="M%s %s Q128 %s %s %s" fill="#ff8a8a"/>' % (f(128 - w * 0.5), f(y + w * 0.55), f(y + w * 0.95), f(128 + w * 0.5), f(y + w * 0.55)))
    else:
        body.append('<path d="M%s %s Q128 %s %s %s" fill="none" stroke="%s" stroke-width="5" stroke-linecap="round"/>' % (f(128 - w), f(y), f(y + w * 0.9), f(128 + w), f(y), col))


def cheeks(body, y, dx=44, col="#ff7a7a"):
    for s in (-1, 1):
        body.append('<ellipse cx="%s" cy="%s" rx="12" ry="7" fill="%s" fill-opacity="0.45"/>' % (f(128 + s * dx), f(y), col))


def person(name, bgc, skin, hair, shirt, style):
    defs, body = [], []
    disc(defs, body, *bgc)
    defs.append(rad("sk", 110, 110, 80, [(0, shade(skin, 0.15)), (1, shade(skin, -0.12))]))
    # shoulders
    body.append('<path d="M46 225 Q48 190 128 186 Q208 190 210 225 A127 127 0 0 1 46 225 Z" fill="%s"/>' % shirt)
    body.append('<path d="M104 188 L128 214 L152 188 Z" fill="%s"/>' % shade(skin, -0.1))
    if style in ("long", "bun"):
        body.append('<path d="M62 132 Q58 60 128 52 Q198 60 194 132 L200 200 Q128 214 56 200 Z" fill="%s"/>' % hair)
    body.append('<rect x="112" y="160" width="32" height="34" rx="10" fill="%s"/>' % shade(skin, -0.15))
    for s in (-1, 1):
        body.append('<ellipse cx="%s" cy="128" rx="12" ry="16" fill="%s"/>' % (f(128 + s * 56), shade(skin, -0.05)))
    body.append('<ellipse cx="128" cy="122" rx="56" ry="62" fill="url(#sk)"/>')
    if style == "short":
        body.append('<path d="M70 118 Q66 56 128 54 Q192 56 186 118 Q170 84 128 86 Q96 86 70 118 Z" fill="%s"/>' % hair)
    elif style == "spiky":
        body.append('<path d="M70 116 L66 80 L86 86 L88 58 L108 72 L122 48 L138 70 L158 52 L164 78 L186 72 L186 116 Q160 88 128 90 Q96 90 70 116 Z" fill="%s"/>' % hair)
    elif style == "long":
        body.append('<path d="M70 120 Q70 62 128 60 Q186 62 186 120 Q160 78 118 84 Q92 92 70 120 Z" fill="%s"/>' % hair)
    elif style == "bun":
        body.append('<circle cx="128" cy="50" r="22" fill="%s"/>' % hair)
        body.append('<path d="M70 120 Q70 62 128 60 Q186 62 186 120 Q150 84 128 86 Q106 84 70 120 Z" fill="%s"/>' % hair)
    elif style == "beard":
        body.append('<path d="M74 108 Q74 62 128 62 Q182 62 182 108 Q160 90 128 92 Q96 90 74 108 Z" fill="%s"/>' % hair)
        body.append('<path d="M74 128 Q76 196 128 196 Q180 196 182 128 Q172 160 150 156 Q128 150 106 156 Q84 160 74 128 Z" fill="%s"/>' % hair)
    elif style == "cap":
        body.append('<path d="M68 110 Q68 56 128 54 Q188 56 188 110 Z" fill="%s"/>' % hair)
        body.append('<path d="M120 104 Q170 96 214 112 Q176 122 120 112 Z" fill="%s"/>' % shade(hair, -0.25))
        body.append('<circle cx="128" cy="56" r="7" fill="%s"/>' % shade(hair, 0.3))
    eyes(body, 128)
    for s in (-1, 1):
        body.append('<path d="M%s 108 Q%s 100 %s 108" fill="none" stroke="%s" stroke-width="4" stroke-linecap="round"/>' % (f(128 + s * 14), f(128 + s * 24), f(128 + s * 34), shade(hair, -0.2)))
    cheeks(body, 148)
    if style == "beard":
        smile(body, 160, 16, "#ffffff")
    else:
        smile(body, 154, 20, "#8a2e1e", open_=style in ("spiky", "cap"))
    finish(body)
    save("avatar_" + name, svg(W, W, defs, body))


def animal(name, bgc, fn):
    defs, body = [], []
    disc(defs, body, *bgc)
    fn(defs, body)
    finish(body)
    save("avatar_" + name, svg(W, W, defs, body))


def cat(defs, body):
    c = "#f0a04b"
    for s in (-1, 1):
        body.append('<polygon points="%s" fill="%s"/>' % (pts([(128 + s * 30, 80), (128 + s * 72, 40), (128 + s * 78, 110)]), c))
        body.append('<polygon points="%s" fill="#ffc6b0"/>' % pts([(128 + s * 40, 82), (128 + s * 68, 56), (128 + s * 70, 100)]))
    body.append('<ellipse cx="128" cy="140" rx="78" ry="68" fill="%s"/>' % c)
    for dy in (0, 14):
        body.append('<path d="M%s %s l18 6" stroke="%s" stroke-width="6" stroke-linecap="round"/>' % (f(62), f(108 + dy), shade(c, -0.3)))
        body.append('<path d="M%s %s l-18 6" stroke="%s" stroke-width="6" stroke-linecap="round"/>' % (f(194), f(108 + dy), shade(c, -0.3)))
    body.append('<ellipse cx="128" cy="166" rx="36" ry="26" fill="#fff4e6"/>')
    eyes(body, 130, 30, 10, "#2b3a1a")
    body.append('<polygon points="118,152 138,152 128,162" fill="#e0607a"/>')
    body.append('<path d="M128 162 Q128 172 116 172 M128 162 Q128 172 140 172" fill="none" stroke="#5a3a2a" stroke-width="3" stroke-linecap="round"/>')
    for s in (-1, 1):
        for k in (-1, 0, 1):
            body.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="#5a3a2a" stroke-opacity="0.6" stroke-width="2"/>' % (f(128 + s * 40), f(162 + k * 6), f(128 + s * 84), f(156 + k * 12)))


def dog(defs, body):
    c = "#c98a52"
    body.append('<ellipse cx="128" cy="138" rx="70" ry="70" fill="%s"/>' % c)
    for s in (-1, 1):
        body.append('<ellipse cx="%s" cy="128" rx="24" ry="52" transform="rotate(%d %s 128)" fill="%s"/>' % (f(128 + s * 74), s * 14, f(128 + s * 74), shade(c, -0.4)))
    body.append('<ellipse cx="150" cy="118" rx="26" ry="24" fill="#f4e2c8"/>')
    body.append('<ellipse cx="128" cy="168" rx="42" ry="32" fill="#f4e2c8"/>')
    eyes(body, 124, 26, 9)
    body.append('<ellipse cx="128" cy="152" rx="15" ry="11" fill="#2a1c14"/>')
    body.append('<path d="M128 162 L128 172 M110 172 Q128 188 146 172" fill="none" stroke="#2a1c14" stroke-width="4" stroke-linecap="round"/>')
    body.append('<path d="M120 180 Q128 200 136 180 Z" fill="#e8607a"/>')


def panda(defs, body):
    for s in (-1, 1):
        body.append('<circle cx="%s" cy="70" r="24" fill="#222428"/>' % f(128 + s * 58))
    body.append('<ellipse cx="128" cy="136" rx="80" ry="72" fill="#fafafa"/>')
    for s in (-1, 1):
        body.append('<ellipse cx="%s" cy="130" rx="20" ry="26" transform="rotate(%d %s 130)" fill="#222428"/>' % (f(128 + s * 32), s * -30, f(128 + s * 32)))
    eyes(body, 128, 32, 7, "#ffffff")
    for s in (-1, 1):
        body.append('<circle cx="%s" cy="129" r="4" fill="#222428"/>' % f(128 + s * 32))
    body.append('<ellipse cx="128" cy="160" rx="12" ry="8" fill="#222428"/>')
    smile(body, 170, 14, "#222428")
    cheeks(body, 164, 56)


def fox(defs, body):
    c = "#f07a2a"
    for s in (-1, 1):
        body.append('<polygon points="%s" fill="%s"/>' % (pts([(128 + s * 26, 84), (128 + s * 70, 34), (128 + s * 82, 112)]), c))
        body.append('<polygon points="%s" fill="#3a2418"/>' % pts([(128 + s * 44, 78), (128 + s * 66, 50), (128 + s * 72, 96)]))
    body.append('<path d="M46 120 Q60 78 128 76 Q196 78 210 120 Q190 188 128 210 Q66 188 46 120 Z" fill="%s"/>' % c)
    body.append('<path d="M60 132 Q96 134 128 168 Q160 134 196 132 Q176 192 128 210 Q80 192 60 132 Z" fill="#fff6ea"/>')
    eyes(body, 132, 30, 8)
    body.append('<ellipse cx="128" cy="182" rx="12" ry="9" fill="#2a1c14"/>')


def lion(defs, body):
    for i in range(16):
        a = i * math.tau / 16
        body.append('<circle cx="%s" cy="%s" r="30" fill="%s"/>' % (f(128 + 72 * math.cos(a)), f(134 + 72 * math.sin(a)), "#b8561e" if i % 2 else "#d06a22"))
    body.append('<circle cx="128" cy="134" r="66" fill="#f2b64a"/>')
    for s in (-1, 1):
        body.append('<circle cx="%s" cy="80" r="14" fill="#f2b64a"/>' % f(128 + s * 50))
    body.append('<ellipse cx="128" cy="164" rx="36" ry="26" fill="#fbe2b0"/>')
    eyes(body, 128, 26, 8)
    body.append('<path d="M114 150 L142 150 L128 164 Z" fill="#6a3a22"/>')
    smile(body, 170, 14, "#6a3a22")


def owl(defs, body):
    c = "#7a5a9a"
    body.append('<polygon points="64,70 92,92 70,110" fill="%s"/>' % shade(c, -0.25))
    body.append('<polygon points="192,70 164,92 186,110" fill="%s"/>' % shade(c, -0.25))
    body.append('<ellipse cx="128" cy="146" rx="72" ry="78" fill="%s"/>' % c)
    body.append('<ellipse cx="128" cy="176" rx="40" ry="40" fill="%s"/>' % shade(c, 0.45))
    for s in (-1, 1):
        body.append('<circle cx="%s" cy="124" r="28" fill="#ffffff"/>' % f(128 + s * 30))
        body.append('<circle cx="%s" cy="124" r="28" fill="none" stroke="%s" stroke-width="5"/>' % (f(128 + s * 30), shade(c, 0.3)))
        body.append('<circle cx="%s" cy="126" r="13" fill="#2a1c30"/>' % f(128 + s * 30))
        body.append('<circle cx="%s" cy="121" r="4.5" fill="#ffffff"/>' % f(128 + s * 30 + 5))
    body.append('<polygon points="118,146 138,146 128,166" fill="#f2a62a"/>')
    for k in range(3):
        for s in (-1, 0, 1):
            body.append('<path d="M%s %s q8 8 16 0" fill="none" stroke="%s" stroke-width="3"/>' % (f(120 + s * 18), f(172 + k * 14), shade(c, -0.1)))


def robot(defs, body):
    defs.append(lin("mt", 0, 60, 0, 210, [(0, "#d9e4ee"), (1, "#8a9aac")]))
    body.append('<line x1="128" y1="60" x2="128" y2="36" stroke="#8a9aac" stroke-width="6"/>')
    body.append('<circle cx="128" cy="32" r="10" fill="#ff5a5a"/>')
    body.append('<rect x="56" y="60" width="144" height="132" rx="34" fill="url(#mt)" stroke="#5e6d80" stroke-width="4"/>')
    for s in (-1, 1):
        body.append('<rect x="%s" y="104" width="16" height="40" rx="6" fill="#5e6d80"/>' % f(128 + s * 80 - 8))
    body.append('<rect x="74" y="88" width="108" height="62" rx="22" fill="#1e2a3a"/>')
    for s in (-1, 1):
        body.append('<circle cx="%s" cy="118" r="13" fill="#4ae0ff"/>' % f(128 + s * 26))
        body.append('<circle cx="%s" cy="114" r="4" fill="#ffffff"/>' % f(128 + s * 26 + 4))
    for i in range(5):
        body.append('<rect x="%s" y="164" width="12" height="12" rx="3" fill="%s"/>' % (f(96 + i * 14), "#4ae0ff" if i % 2 else "#5e6d80"))
    body.append('<path d="M70 241 Q74 204 128 202 Q182 204 186 241 A127 127 0 0 1 70 241 Z" fill="#5e6d80"/>')


def monkey(defs, body):
    c = "#8a5a34"
    for s in (-1, 1):
        body.append('<circle cx="%s" cy="124" r="26" fill="%s"/>' % (f(128 + s * 72), c))
        body.append('<circle cx="%s" cy="124" r="15" fill="#f2c79a"/>' % f(128 + s * 72))
    body.append('<circle cx="128" cy="126" r="70" fill="%s"/>' % c)
    body.append('<path d="M80 120 Q84 84 128 100 Q172 84 176 120 Q180 150 160 160 Q128 204 96 160 Q76 150 80 120 Z" fill="#f2c79a"/>')
    eyes(body, 122, 22, 8)
    body.append('<ellipse cx="122" cy="146" rx="3" ry="4" fill="#5a3a22"/><ellipse cx="134" cy="146" rx="3" ry="4" fill="#5a3a22"/>')
    smile(body, 160, 22, "#5a3a22", open_=True)


def penguin(defs, body):
    body.append('<ellipse cx="128" cy="140" rx="80" ry="82" fill="#28303e"/>')
    body.append('<path d="M64 132 Q66 86 104 92 Q128 104 152 92 Q190 86 192 132 Q190 200 128 206 Q66 200 64 132 Z" fill="#ffffff"/>')
    eyes(body, 126, 26, 9)
    body.append('<path d="M108 148 Q128 138 148 148 Q128 170 108 148 Z" fill="#f7a72a"/>')
    cheeks(body, 156, 50)


def main():
    people = [
        ("boy", ("#3fa7f5", "#1a5fb4"), "#f1c49a", "#3a2416", "#f25c54", "spiky"),
        ("girl", ("#ff8fb8", "#c8407a"), "#f4cfa8", "#5a2e1a", "#7a5ae0", "long"),
        ("grandpa", ("#7bd389", "#2f8a4a"), "#e8b88a", "#e8e8ea", "#3a6ea5", "beard"),
        ("lady", ("#ffc857", "#e08a1e"), "#c98a5a", "#1e1410", "#2ab7a9", "bun"),
        ("sporty", ("#b58cff", "#6a3fd0"), "#a8704a", "#e23c3c", "#ffb020", "cap"),
        ("student", ("#56d6d0", "#1a8a9a"), "#f1c8a0", "#1e1a18", "#3a3f8a", "short"),
    ]
    for p in people:
        person(*p)
    animals = [
        ("cat", ("#ffd966", "#e0a020"), cat), ("dog", ("#7fd1ff", "#2a84c8"), dog),
        ("panda", ("#a3e48c", "#3e9a3a"), panda), ("fox", ("#6fd6c2", "#178a7a"), fox),
        ("lion", ("#ff9e7a", "#d2503a"), lion), ("owl", ("#ffd0e8", "#d7609a"), owl),
        ("robot", ("#ffb347", "#e0702a"), robot), ("monkey", ("#9ad0ff", "#3a78d0"), monkey),
        ("penguin", ("#8fe0ff", "#2a9ad8"), penguin),
    ]
    for a in animals:
        animal(*a)


if __name__ == "__main__":
    main()
