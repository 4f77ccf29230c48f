"""Shared palette and helpers for the Shelf Cats art generator.

Every SVG is written by hand-tuned Python so shared parts (outlines, cats)
stay consistent.  Only features nanosvg renders are used.
"""
import os

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..", "assets"))

# Palette ------------------------------------------------------------------
OUT = "#5b3a36"       # cocoa outline used everywhere
OUT_SOFT = "#8a5f55"  # inner detail lines
CREAM = "#fff4e2"
WHITE = "#fffdf8"
PINK = "#f7a8bd"
PINK_D = "#e67f9c"
BLUSH = "#ff8fa8"
PEACH = "#ffc9a3"
ORANGE = "#f6a85e"
ORANGE_D = "#dd8040"
BUTTER = "#ffe08a"
BUTTER_D = "#f2bd4b"
MINT = "#a8dfc6"
MINT_D = "#6fbf9e"
SKY = "#9fd0f0"
SKY_D = "#6aa9d8"
LAVENDER = "#c9b6e8"
LAVENDER_D = "#9f88cf"
GREY = "#b3b8cc"
GREY_D = "#8d92aa"
TERRA = "#eb9a74"
TERRA_D = "#c8714e"
WOOD = "#e0ab78"
WOOD_D = "#bd8352"
WOOD_L = "#f0c898"
SOIL = "#8c5e4a"
SHADOW = "#5b3a36"


def svg(w, h, body, defs=""):
    d = f"<defs>{defs}</defs>\n" if defs else ""
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}">\n{d}{body}\n</svg>\n')


def write(rel, text):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def st(fill="none", stroke=OUT, sw=4, extra=""):
    s = f'fill="{fill}"'
    if stroke:
        s += f' stroke="{stroke}" stroke-width="{sw}" stroke-linejoin="round" stroke-linecap="round"'
    return s + (" " + extra if extra else "")


def path(d, fill="none", stroke=OUT, sw=4, extra=""):
    return f'<path d="{d}" {st(fill, stroke, sw, extra)}/>'


def circle(cx, cy, r, fill="none", stroke=OUT, sw=4, extra=""):
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" {st(fill, stroke, sw, extra)}/>'


def ellipse(cx, cy, rx, ry, fill="none", stroke=OUT, sw=4, extra=""):
    return f'<ellipse cx="{cx}" cy="{cy}" rx="{rx}" ry="{ry}" {st(fill, stroke, sw, extra)}/>'


def rect(x, y, w, h, rx=0, fill="none", stroke=OUT, sw=4, extra=""):
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{rx}" ry="{rx}" {st(fill, stroke, sw, extra)}/>'


def line(x1, y1, x2, y2, stroke=OUT, sw=3, extra=""):
    return (f'<line x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}" stroke="{stroke}" stroke-width="{sw}" '
            f'stroke-linecap="round" {extra}/>')


def g(content, transform=None, extra=""):
    t = f' transform="{transform}"' if transform else ""
    e = f" {extra}" if extra else ""
    return f"<g{t}{e}>{''.join(content) if isinstance(content, list) else content}</g>"


def tube(d, fill, sw, out_sw=4.5, stroke=OUT):
    """A thick rounded limb/tail drawn as an outlined stroke."""
    return (path(d, "none", stroke, sw + 2 * out_sw) + path(d, "none", fill, sw))


def hl(cx, cy, rx, ry, op=0.7, rot=0):
    """Soft white highlight."""
    t = f' transform="rotate({rot} {cx} {cy})"' if rot else ""
    return (f'<ellipse cx="{cx}" cy="{cy}" rx="{rx}" ry="{ry}" fill="#ffffff" '
            f'fill-opacity="{op}"{t}/>')


def shadow(cx, cy, rx, ry, op=0.16):
    return f'<ellipse cx="{cx}" cy="{cy}" rx="{rx}" ry="{ry}" fill="{SHADOW}" fill-opacity="{op}"/>'


def star_pts(cx, cy, r1, r2, n=5, rot=-90):
    import math
    pts = []
    for i in range(2 * n):
        r = r1 if i % 2 == 0 else r2
        a = math.radians(rot + i * 180 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def rounded_star(cx, cy, r1, r2, n=5, rot=-90):
    """Star path with softened tips (quadratic corners)."""
    pts = star_pts(cx, cy, r1, r2, n, rot)
    m = len(pts)
    d = ""
    for i in range(m):
        p0 = pts[i - 1]
        p1 = pts[i]
        p2 = pts[(i + 1) % m]
        k = 0.22 if i % 2 == 0 else 0.12
        a = (p1[0] + (p0[0] - p1[0]) * k, p1[1] + (p0[1] - p1[1]) * k)
        b = (p1[0] + (p2[0] - p1[0]) * k, p1[1] + (p2[1] - p1[1]) * k)
        d += ("M" if i == 0 else "L") + f"{a[0]:.1f},{a[1]:.1f} Q{p1[0]:.1f},{p1[1]:.1f} {b[0]:.1f},{b[1]:.1f} "
    return d + "Z"


def sparkle(cx, cy, r, fill=BUTTER, sw=3, stroke=OUT):
    """Four-point twinkle."""
    k = r * 0.28
    d = (f"M{cx},{cy - r} Q{cx + k},{cy - k} {cx + r},{cy} Q{cx + k},{cy + k} {cx},{cy + r} "
         f"Q{cx - k},{cy + k} {cx - r},{cy} Q{cx - k},{cy - k} {cx},{cy - r} Z")
    return path(d, fill, stroke, sw)


def heart(cx, cy, s, fill=PINK, sw=4, stroke=OUT):
    """Heart of half-width s centred roughly at cx, cy."""
    d = (f"M{cx},{cy + s * 0.95} C{cx - s * 0.35},{cy + s * 0.62} {cx - s},{cy + s * 0.2} {cx - s},{cy - s * 0.3} "
         f"C{cx - s},{cy - s * 0.78} {cx - s * 0.55},{cy - s} {cx - s * 0.45},{cy - s} "
         f"C{cx - s * 0.2},{cy - s} {cx - s * 0.02},{cy - s * 0.82} {cx},{cy - s * 0.58} "
         f"C{cx + s * 0.02},{cy - s * 0.82} {cx + s * 0.2},{cy - s} {cx + s * 0.45},{cy - s} "
         f"C{cx + s * 0.55},{cy - s} {cx + s},{cy - s * 0.78} {cx + s},{cy - s * 0.3} "
         f"C{cx + s},{cy + s * 0.2} {cx + s * 0.35},{cy + s * 0.62} {cx},{cy + s * 0.95} Z")
    return path(d, fill, stroke, sw)


def paw_print(cx, cy, s, fill, extra=""):
    """Paw print (no outline) of pad radius ~s."""
    out = [ellipse(cx, cy + s * 0.35, s, s * 0.8, fill, None, 0, extra)]
    for dx, dy in ((-1.05, -0.75), (-0.38, -1.3), (0.38, -1.3), (1.05, -0.75)):
        out.append(ellipse(cx + dx * s, cy + dy * s, s * 0.36, s * 0.45, fill, None, 0, extra))
    return "".join(out)
