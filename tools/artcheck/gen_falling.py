"""Falling objects, their trail bits and their wrecks."""
from common import *

SW = 3.5   # outline for small pieces
SWB = 4.5  # outline for big pieces


def eye(cx, cy, r=3.2):
    return circle(cx, cy, r, OUT, None) + circle(cx - r * 0.3, cy - r * 0.35, r * 0.38, "#fff", None)


def x_eye(cx, cy, r=3):
    return line(cx - r, cy - r, cx + r, cy + r, OUT, 2.2) + line(cx - r, cy + r, cx + r, cy - r, OUT, 2.2)


# ---------------------------------------------------------------- small ---
def fish_body(fill=SKY, belly="#d4ecfb"):
    body = ("M5,26 C7,15 19,10 30,15 L36,20 L43,12 C46,10 48,12 47,16 L44,25 L47,34 "
            "C48,38 46,40 43,38 L36,31 L30,35 C19,41 7,37 5,26 Z")
    return [
        path(body, fill, None),
        path("M7,29 C12,37 24,38 32,32 L30,35 C19,41 9,37 7,29 Z", belly, None),
        path("M20,14 C23,8 30,8 33,14", SKY_D, OUT, 2.6),   # dorsal fin
        path(body, "none", OUT, SW),
        path("M23,19 C26,23 26,29 23,33", "none", SKY_D, 2.4),  # gill
        path("M29,22 L31,24 M30,28 L32,30", "none", "#ffffff", 2, 'stroke-opacity="0.8"'),
        hl(15, 18, 5, 2.5, 0.6, -20),
    ]


def small_1():
    parts = fish_body() + [eye(13.5, 23), ellipse(11.5, 30, 3, 1.8, BLUSH, None, 0, 'fill-opacity="0.6"'),
                           path("M6,27.5 Q8,29.5 10,27.5", "none", OUT, 1.8)]
    return svg(50, 50, g(parts, "translate(25 25) rotate(-12) scale(0.9) translate(-26 -25)"))


def yarn(cx=25, cy=26, r=17, fill=PINK, dark=PINK_D, swl=2.3):
    return [
        circle(cx, cy, r, fill, None),
        path(f"M{cx - r + 3},{cy - 6} Q{cx},{cy - 14} {cx + r - 3},{cy - 8}", "none", dark, swl),
        path(f"M{cx - r + 1},{cy + 1} Q{cx},{cy - 8} {cx + r},{cy - 1}", "none", dark, swl),
        path(f"M{cx - r + 3},{cy + 8} Q{cx + 2},{cy - 1} {cx + r - 1},{cy + 6}", "none", dark, swl),
        path(f"M{cx - 6},{cy - r + 1} Q{cx + 6},{cy} {cx - 2},{cy + r}", "none", dark, swl),
        path(f"M{cx + 4},{cy - r} Q{cx + 14},{cy} {cx + 8},{cy + r - 2}", "none", dark, swl),
        circle(cx, cy, r, "none", OUT, SW),
        hl(cx - 7, cy - 8, 5, 3, 0.6, -35),
    ]


def small_2():
    strand = "M38,36 C44,40 46,45 40,46 C35,47 36,42 40,42"
    parts = [path(strand, "none", OUT, 5.6), path(strand, "none", PINK, 2.4)] + yarn(23, 23, 17)
    return svg(50, 50, g(parts))


def mouse(squash=False):
    body = ("M4,34 C8,24 15,17 26,17 C36,17 42,25 42,33 C42,37 39,39 35,39 L9,39 C5,39 3,37 4,34 Z")
    return [
        path("M41,35 C48,35 49,27 44,25 C41,24 40,28 43,29", "none", OUT, 5.4),
        path("M41,35 C48,35 49,27 44,25 C41,24 40,28 43,29", "none", PINK, 2.2),
        circle(24, 16, 7.5, LAVENDER, OUT, SW),
        circle(24, 16, 4, PINK, None),
        path(body, LAVENDER, OUT, SW),
        path("M20,38 C24,32 34,31 40,35", "none", LAVENDER_D, 2.2),
        circle(4.5, 33.5, 2.8, PINK_D, OUT, 1.8),
        hl(24, 22, 6, 2.5, 0.55, -15),
    ]


def small_3():
    parts = mouse() + [eye(14, 28, 2.9), ellipse(13, 34, 2.6, 1.5, BLUSH, None, 0, 'fill-opacity="0.6"'),
                       line(8, 36, 2, 38, OUT, 1.4), line(9, 37.5, 4, 41, OUT, 1.4)]
    return svg(50, 50, g(parts, "translate(25 25) scale(0.9) translate(-24 -26)"))


# ------------------------------------------------------------------ big ---
def can_parts():
    side = "M12,30 L12,58 A28,9 0 0 0 68,58 L68,30 Z"
    band = "M12,37 A28,9 0 0 0 68,37 L68,52 A28,9 0 0 1 12,52 Z"
    fishd = ("M28,49 C30,44 36,42 42,44.5 L47,41.5 L47,51.5 L42,48.5 C36,51 30,50 28,49 Z")
    return [
        path(side, "#c9dbee", None),
        path("M56,30 L56,64 A28,9 0 0 0 68,58 L68,30 Z", "#a9c1dc", None),  # side shade
        path(band, "#f6a092", None),
        path(fishd, WHITE, OUT_SOFT, 1.6),
        circle(33, 46.5, 1.1, OUT, None),
        path(side, "none", OUT, SWB),
        line(12, 37, 12, 52, OUT, 0),
        ellipse(40, 30, 28, 9, "#e3edf7", OUT, SWB),
        ellipse(40, 30, 21, 5.8, "#c9dbee", OUT_SOFT, 2),
        path("M34,28 C34,25 46,25 46,28 C46,31 34,31 34,28 Z", "#e9f1f9", OUT, 2.5),  # pull tab
        hl(20, 45, 2.5, 9, 0.6),
    ]


def big_1():
    return svg(80, 80, g(can_parts(), "rotate(-10 40 44) translate(0 2)"))


def cushion_shape(x0=12, y0=14, x1=68, y1=66):
    mx, my = (x0 + x1) / 2, (y0 + y1) / 2
    return (f"M{x0},{y0} Q{mx},{y0 + 8} {x1},{y0} Q{x1 - 8},{my} {x1},{y1} "
            f"Q{mx},{y1 - 8} {x0},{y1} Q{x0 + 8},{my} {x0},{y0} Z")


def big_2():
    c = cushion_shape()
    parts = [
        path(c, MINT, None),
        path("M14,62 Q40,55 66,62 L68,66 Q40,58 12,66 Z", MINT_D, None, 0, 'fill-opacity="0.7"'),
        path("M19,21 Q40,27 61,21 Q55,40 61,59 Q40,53 19,59 Q25,40 19,21 Z", "none", MINT_D, 2,
             'stroke-dasharray="4 4"'),
        paw_print(40, 42, 6.5, "#d8f3e6"),
        path(c, "none", OUT, SWB),
    ]
    for (x, y, a) in ((12, 14, 225), (68, 14, 315), (68, 66, 45), (12, 66, 135)):
        parts.append(g([path("M0,0 L7,-3 L9,0 L7,3 Z", BUTTER, OUT, 2.5),
                        circle(0, 0, 3.6, BUTTER_D, OUT, 2.5)], f"translate({x} {y}) rotate({a})"))
    parts.append(hl(24, 22, 6, 3, 0.55, 15))
    return svg(80, 80, g(parts, "translate(40 40) rotate(8) scale(0.88) translate(-40 -40)"))


def flower(cx, cy, r=6.2, petal=PINK, centre=BUTTER, sw=3):
    import math
    out = []
    for i in range(5):
        a = math.radians(-90 + i * 72)
        out.append(circle(cx + r * 1.05 * math.cos(a), cy + r * 1.05 * math.sin(a), r, petal, OUT, sw))
    out.append(circle(cx, cy, r * 0.75, centre, OUT, sw))
    out.append(hl(cx - r * 0.2, cy - r * 0.25, r * 0.3, r * 0.2, 0.8))
    return out


def pot_parts():
    body = "M22,50 L58,50 L54,73 C53.5,75 52,76 50,76 L30,76 C28,76 26.5,75 26,73 Z"
    return [
        path("M40,48 C40,38 40,30 40,22", "none", OUT, 7),
        path("M40,48 C40,38 40,30 40,22", "none", MINT_D, 3),
        path("M40,40 C30,42 24,36 25,30 C32,29 38,33 40,40 Z", MINT, OUT, 3),
        path("M40,36 C49,37 55,31 54,25 C47,24 41,29 40,36 Z", MINT, OUT, 3),
        ellipse(40, 47, 16, 4, SOIL, OUT, 3),
        path(body, TERRA, None),
        path("M46,50 L58,50 L54,73 C53.5,75 52,76 50,76 L44,76 Z", TERRA_D, None, 0, 'fill-opacity="0.55"'),
        path(body, "none", OUT, SWB),
        rect(16, 42, 48, 12, 5, TERRA, OUT, SWB),
        path("M20,45 L60,45", "none", "#f9c0a4", 2.5),
        circle(33, 62, 1.6, OUT, None), circle(47, 62, 1.6, OUT, None),
        path("M37.5,64.5 Q40,67 42.5,64.5", "none", OUT, 1.8),
        ellipse(29.5, 66, 2.8, 1.6, BLUSH, None, 0, 'fill-opacity="0.6"'),
        ellipse(50.5, 66, 2.8, 1.6, BLUSH, None, 0, 'fill-opacity="0.6"'),
    ] + flower(40, 17)


def big_3():
    return svg(80, 80, g(pot_parts(), "translate(40 42) rotate(6) scale(0.9) translate(-40 -42)"))


# -------------------------------------------------------------- trailed ---
def kite_parts():
    # a cat-face kite: rounded diamond with ears, ribbon tail pointing up
    tail = "M32,12 C26,4 38,2 34,-8"
    body = "M32,10 C36,10 52,22 54,28 C55,31 38,56 32,58 C26,56 9,31 10,28 C12,22 28,10 32,10 Z"
    return [
        path("M16,22 L14,8 L27,15 Z", BUTTER, OUT, 3.2),
        path("M48,22 L50,8 L37,15 Z", BUTTER, OUT, 3.2),
        path("M17,19 L16,12 L22,15.5 Z", PINK, None),
        path("M47,19 L48,12 L42,15.5 Z", PINK, None),
        path(body, BUTTER, None),
        path("M32,10 C36,10 52,22 54,28 L32,32 Z", PINK, None),
        path("M32,32 L10,28 C9,31 26,56 32,58 Z", PINK, None),
        line(32, 12, 32, 56, OUT_SOFT, 1.8), line(12, 28, 52, 28, OUT_SOFT, 1.8),
        path(body, "none", OUT, 3.8),
        eye(24, 31, 2.8), eye(40, 31, 2.8),
        path("M29,37 Q30.5,39.5 32,37 Q33.5,39.5 35,37", "none", OUT, 1.8),
        ellipse(20, 37, 3, 1.8, BLUSH, None, 0, 'fill-opacity="0.7"'),
        ellipse(44, 37, 3, 1.8, BLUSH, None, 0, 'fill-opacity="0.7"'),
    ]


def trailed_1():
    tail = "M32,10 C27,4 37,1 33,-6"
    bows = [g([path("M0,0 L-6,-4 L-6,4 Z", SKY, OUT, 2.2), path("M0,0 L6,-4 L6,4 Z", SKY, OUT, 2.2),
               circle(0, 0, 1.8, SKY_D, OUT, 1.6)], "translate(31 4) rotate(-15)")]
    parts = [path(tail, "none", OUT, 2.4)] + kite_parts() + bows
    return svg(65, 65, g(parts, "translate(32.5 32.5) scale(0.92) translate(-32 -28)"))


def star_face(cx, cy, s=1.0):
    return [eye(cx - 6 * s, cy, 2.7 * s), eye(cx + 6 * s, cy, 2.7 * s),
            path(f"M{cx - 2.5 * s},{cy + 5 * s} Q{cx},{cy + 8 * s} {cx + 2.5 * s},{cy + 5 * s}", "none", OUT, 1.8),
            ellipse(cx - 10 * s, cy + 5 * s, 2.8 * s, 1.7 * s, BLUSH, None, 0, 'fill-opacity="0.7"'),
            ellipse(cx + 10 * s, cy + 5 * s, 2.8 * s, 1.7 * s, BLUSH, None, 0, 'fill-opacity="0.7"')]


def trailed_2():
    streaks = []
    for x, y0, y1, op in ((20, 4, 16, 0.8), (32, 0, 12, 0.95), (44, 4, 16, 0.8)):
        streaks.append(line(x, y0 + 3, x, y1 + 3, BUTTER_D, 4.5, f'stroke-opacity="{op}"'))
    parts = streaks + [
        path(rounded_star(32, 40, 23, 11.5), BUTTER, None),
        path(rounded_star(32, 43, 17, 8.5), BUTTER_D, None, 0, 'fill-opacity="0.35"'),
        path(rounded_star(32, 40, 23, 11.5), "none", OUT, 3.8),
        hl(24, 31, 4, 2.2, 0.8, -30),
    ] + star_face(32, 41)
    return svg(65, 65, g(parts))


def feather(fill, dark, rot, cx=32, cy=36, ln=28):
    d = f"M0,0 C-7,-{ln * 0.3} -7,-{ln * 0.8} 0,-{ln} C7,-{ln * 0.8} 7,-{ln * 0.3} 0,0 Z"
    return g([path(d, fill, OUT, 3),
              path(f"M0,-2 L0,-{ln - 4}", "none", dark, 1.8),
              path(f"M0,-{ln * 0.4} L-3.5,-{ln * 0.55} M0,-{ln * 0.6} L3.5,-{ln * 0.75}", "none", dark, 1.6)],
             f"translate({cx} {cy}) rotate({rot})")


def pompom(cx, cy, r, fill=LAVENDER, dark=LAVENDER_D):
    import math
    pts = []
    n = 14
    for i in range(n):
        a = math.radians(i * 360 / n)
        rr = r if i % 2 == 0 else r * 0.86
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    d = "M" + " ".join(
        f"Q{pts[i][0]:.1f},{pts[i][1]:.1f} {(pts[i][0] + pts[(i + 1) % n][0]) / 2:.1f},{(pts[i][1] + pts[(i + 1) % n][1]) / 2:.1f}"
        for i in range(n))
    start = ((pts[-1][0] + pts[0][0]) / 2, (pts[-1][1] + pts[0][1]) / 2)
    d = f"M{start[0]:.1f},{start[1]:.1f} " + d[1:] + " Z"
    return [path(d, fill, OUT, 3.6),
            path(f"M{cx - r * 0.5},{cy + r * 0.3} Q{cx},{cy + r * 0.7} {cx + r * 0.5},{cy + r * 0.3}", "none", dark, 2),
            hl(cx - r * 0.35, cy - r * 0.4, r * 0.3, r * 0.18, 0.7, -30)]


def carp_parts(fill=SKY, dark=SKY_D, belly="#fde3ea"):
    # drawn lying horizontally, mouth on the left at x=0
    body = "M2,-12 C18,-16 38,-13 50,-9 L60,-15 C62,-16 64,-14 63,-12 L58,0 L63,12 C64,14 62,16 60,15 L50,9 C38,13 18,16 2,12 Z"
    scales = "".join(path(f"M{x},-{h} Q{x + 5},0 {x},{h}", "none", dark, 2.2) for x, h in ((24, 11), (34, 10), (43, 8)))
    return [
        path(body, fill, None),
        path("M4,4 C18,10 36,9 50,5 L50,9 C38,13 18,16 2,12 Z", belly, None),
        scales,
        path("M8,-10 Q0,0 8,10", "none", PINK, 4),
        path(body, "none", OUT, 3.6),
        ellipse(2, 0, 3.6, 12, "#fdf1f4", OUT, 3.4),
        ellipse(2, 0, 1.6, 8, PINK_D, None),
        circle(13, -3, 4.6, WHITE, OUT, 2.4), circle(14, -3, 2.4, OUT, None), circle(13.2, -4, 0.9, "#fff", None),
        ellipse(13, 6, 3, 1.6, BLUSH, None, 0, 'fill-opacity="0.7"'),
        hl(28, -8, 9, 1.8, 0.6),
    ]


def trailed_3():
    pole = []
    return svg(65, 65, g(pole + [g(carp_parts(), "translate(29 60) rotate(-80) scale(0.88 1.12)")]))


# ---------------------------------------------------------------- trail ---
# A trail piece is a round bead in its note's colour (kite pink, star butter,
# carp sky), drawn in rings about its centre, so nothing about it shows the
# piece's spin; a faint line of the same colour joins it to the bead below.
TRAIL_COLOURS = {1: (PINK, PINK_D), 2: (BUTTER, BUTTER_D), 3: (SKY, SKY_D)}


def bead(fill, dark):
    return svg(30, 30, circle(15, 15, 11, fill, OUT, 2.8) + circle(15, 15, 6.5, "none", dark, 2.2) +
               circle(15, 15, 3, WHITE, None, 0, 'fill-opacity="0.95"'))


def trail_1():
    return bead(*TRAIL_COLOURS[1])


def trail_2():
    return bead(*TRAIL_COLOURS[2])


def trail_3():
    return bead(*TRAIL_COLOURS[3])


def streak(fill, dark):
    # Twice as tall as the line: the upper half is empty, so drawn centred on a
    # bead the line runs down from it; the game stretches it to the gap.
    return svg(30, 60, path("M7,30 L23,30 L19.5,60 L10.5,60 Z", fill, None, 0, 'fill-opacity="0.7"') +
               path("M13,30 L17,30 L16,60 L14,60 Z", dark, None, 0, 'fill-opacity="0.7"'))


# --------------------------------------------------------------- broken ---
def dust(cx=40, cy=44, w=34):
    return [shadow(cx, cy + 1, w, 4.5, 0.16)]


def puff(cx, cy, r, op=0.85):
    return circle(cx, cy, r, WHITE, OUT_SOFT, 2, f'fill-opacity="{op}" stroke-opacity="0.5"')


def cloud(circles):
    """Merged fluffy cloud: outlines first, fills on top."""
    return ("".join(circle(x, y, r, WHITE, OUT_SOFT, 3.4) for x, y, r in circles) +
            "".join(circle(x, y, r, WHITE, None) for x, y, r in circles) +
            hl(circles[0][0] - circles[0][2] * 0.3, circles[0][1] - circles[0][2] * 0.3, circles[0][2] * 0.3, circles[0][2] * 0.2, 0.6))


def broken_small_1():
    head = ("M6,0 C6,-9 16,-12 24,-8 L27,-4 L22,-1 L26,3 L22,6 C14,10 6,8 6,0 Z")
    tail = ("M0,-4 L3,-6 L6,-4 L9,-5 L10,-3 L17,-10 C20,-12 22,-10 21,-7 L18,0 L21,7 C22,10 20,12 17,10 L10,3 L9,5 L6,4 L3,6 L0,4 Z")
    parts = dust() + [
        g([path(head, SKY, OUT, SW), path("M9,3 C13,7 19,6 23,4", "none", "#d4ecfb", 2.4),
           x_eye(13, -2.5, 2.6)], "translate(10 38) rotate(-8)"),
        g([path(tail, SKY, OUT, SW)], "translate(47 37) rotate(14) scale(0.85)"),
        circle(38, 30, 1.8, "#d4ecfb", OUT, 1.4), circle(42, 24, 1.3, "#d4ecfb", OUT, 1.2),
        sparkle(66, 20, 5, BUTTER, 2), sparkle(36, 16, 3.6, BUTTER, 1.8),
    ]
    return svg(80, 50, g(parts))


def broken_small_2():
    loops = ("M8,42 C14,32 22,44 28,36 C32,30 38,44 44,38 C50,32 54,46 62,40 C66,36 70,40 73,42")
    parts = dust() + [
        path(loops, "none", OUT, 5.6), path(loops, "none", PINK, 2.4),
    ] + [g(yarn(0, 0, 11, PINK, PINK_D, 2), "translate(30 33) scale(1 0.82)")] + [
        path("M12,30 C6,26 10,20 16,22", "none", OUT, 5), path("M12,30 C6,26 10,20 16,22", "none", PINK, 2),
        sparkle(58, 22, 4.5, BUTTER, 2),
    ]
    return svg(80, 50, g(parts))


def broken_small_3():
    spring = "M52,30 L57,26 L53,22 L58,18 L54,14 L59,10"
    body = "M10,43 C14,34 22,31 34,31 C44,31 50,36 50,42 C50,44 48,45 45,45 L13,45 C10,45 9,44 10,43 Z"
    parts = dust() + [
        path(spring, "none", OUT, 5), path(spring, "none", "#d8dce8", 2.2),
        circle(59, 9, 3, PINK, OUT, 2),
        path("M49,42 C56,44 62,40 64,44", "none", OUT, 5.2), path("M49,42 C56,44 62,40 64,44", "none", PINK, 2.2),
        ellipse(28, 32, 7.5, 4.5, LAVENDER, OUT, SW), ellipse(28, 32, 4, 2.2, PINK, None),
        path(body, LAVENDER, OUT, SW),
        circle(10.5, 42, 2.6, PINK_D, OUT, 1.6),
        x_eye(20, 38.5, 2.4),
        path("M34,44 C38,40 44,40 47,43", "none", LAVENDER_D, 2),
        sparkle(20, 20, 4.2, BUTTER, 1.8), sparkle(68, 30, 3.4, BUTTER, 1.6),
    ]
    return svg(80, 50, g(parts))


def broken_big_1():
    side = "M0,-12 L30,-12 A6,12 0 0 1 30,12 L0,12 Z"
    parts = dust(40, 44, 36) + [
        # spilled tuna
        ellipse(20, 42, 14, 4, "#f7b7a8", OUT, 3),
        circle(13, 38, 3.6, "#f59d8d", OUT, 2.2), circle(20, 36.5, 4, "#f7b7a8", OUT, 2.2),
        circle(27, 39, 3.2, "#f59d8d", OUT, 2.2),
        # can on its side
        g([path(side, "#c9dbee", OUT, SWB), path("M6,-12 L22,-12 L22,12 L6,12 Z", "#f6a092", None),
           path("M8,2 C9.5,-2 14,-3.5 18,-1.5 L21,-4 L21,4 L18,1.5 C14,3.5 9.5,3 8,2 Z", WHITE, OUT_SOFT, 1.4),
           path(side, "none", OUT, SWB),
           ellipse(0, 0, 6, 12, "#8ea7c2", OUT, SWB), ellipse(0, 0, 3.5, 8.5, "#6f87a3", None)],
          "translate(40 33) rotate(-6)"),
        # lid
        g([ellipse(0, 0, 10, 3.2, "#e3edf7", OUT, 3), ellipse(0, -0.5, 6.5, 1.6, "#c9dbee", None)],
          "translate(14 24) rotate(-25)"),
        sparkle(72, 18, 4.5, BUTTER, 2), sparkle(8, 14, 3.5, BUTTER, 1.6),
    ]
    return svg(80, 50, g(parts))


def broken_big_2():
    c = "M10,44 Q22,36 40,38 L36,30 Q50,34 70,30 Q66,38 72,44 Q40,48 10,44 Z"
    parts = dust(40, 44, 36) + [
        path("M12,44 Q11,32 22,30 Q30,28 34,33 L40,37 Q48,33 58,30 Q68,29 70,44 Q40,49 12,44 Z", MINT, OUT, SWB),
        path("M40,37 L36,42 L44,42 Z", MINT_D, OUT, 2.2),
        cloud([(38, 29, 7), (46, 25, 6), (31, 23, 5.5), (41, 18, 5)]),
        paw_print(22, 39, 3.2, "#d8f3e6"),
        g([path("M0,0 L6,-3 L8,0 L6,3 Z", BUTTER, OUT, 2.2), circle(0, 0, 3, BUTTER_D, OUT, 2.2)],
          "translate(12 43) rotate(200)"),
        g([path("M0,0 L6,-3 L8,0 L6,3 Z", BUTTER, OUT, 2.2), circle(0, 0, 3, BUTTER_D, OUT, 2.2)],
          "translate(70 43) rotate(-20)"),
        cloud([(62, 15, 3.4)]), cloud([(18, 17, 3)]),
    ]
    return svg(80, 50, g(parts))


def broken_big_3():
    parts = dust(40, 44, 37) + [
        path("M20,45 C22,36 30,32 40,32 C50,32 58,37 60,45 Z", SOIL, OUT, 3),
        circle(32, 37, 1.2, "#6e4536", None), circle(46, 39, 1.4, "#6e4536", None),
        # shards
        path("M6,45 L10,33 L20,36 L18,45 Z", TERRA, OUT, 3.4),
        path("M7,37 L19,39", "none", "#f9c0a4", 2),
        path("M58,45 L61,35 L72,34 L74,45 Z", TERRA, OUT, 3.4),
        path("M60,38 L71,37", "none", "#f9c0a4", 2),
        path("M44,46 L48,40 L54,43 L53,46 Z", TERRA_D, OUT, 2.6),
        # flower lying on the soil
        path("M30,34 C36,30 44,28 50,24", "none", OUT, 6), path("M30,34 C36,30 44,28 50,24", "none", MINT_D, 2.4),
        path("M40,29 C38,22 42,18 47,19 C47,24 44,28 40,29 Z", MINT, OUT, 2.4),
    ] + [g(flower(0, 0, 4.6, PINK, BUTTER, 2.4), "translate(55 20) rotate(20)")] + [
        sparkle(16, 22, 3.8, BUTTER, 1.8)]
    return svg(80, 50, g(parts))


def broken_trailed_1():
    parts = dust(40, 44, 34) + [
        path("M50,40 C58,34 62,42 70,36 C74,33 74,28 71,26", "none", OUT, 2.2),
        g([path("M0,0 L-5,-3.5 L-5,3.5 Z", SKY, OUT, 2), path("M0,0 L5,-3.5 L5,3.5 Z", SKY, OUT, 2),
           circle(0, 0, 1.6, SKY_D, OUT, 1.4)], "translate(70 26) rotate(20)"),
        # crumpled kite, lying flat
        path("M10,44 L16,30 L13,22 L24,28 L36,26 L42,32 L52,32 L50,44 Z", BUTTER, OUT, 3.4),
        path("M24,28 L36,26 L42,32 L30,44 Z", PINK, None),
        path("M10,44 L16,30 L13,22 L24,28 L36,26 L42,32 L52,32 L50,44 Z", "none", OUT, 3.4),
        line(14, 38, 30, 32, OUT_SOFT, 1.8), line(30, 32, 46, 40, OUT_SOFT, 1.8),
        # snapped stick
        line(54, 22, 62, 14, WOOD_D, 3.2), line(26, 20, 34, 12, WOOD_D, 3.2),
        x_eye(24, 37, 2.4), x_eye(38, 37, 2.4),
        sparkle(46, 14, 3.8, BUTTER, 1.8),
    ]
    return svg(80, 50, g(parts))


def broken_trailed_2():
    parts = dust(40, 44, 34) + [
        g([path(rounded_star(0, 0, 16, 8), BUTTER, OUT, 3.4)] +
          [x_eye(-5, 0, 2.2), x_eye(5, 0, 2.2),
           path("M-2,5 Q0,3.5 2,5", "none", OUT, 1.6)], "translate(36 33) rotate(-18) scale(1 0.85)"),
        path("M28,18 L34,26 L30,30", "none", OUT_SOFT, 2),
        path(rounded_star(62, 40, 6, 3, 5, -70), BUTTER, OUT, 2.4),
        path(rounded_star(12, 40, 5, 2.5, 5, -100), BUTTER, OUT, 2.2),
        path("M56,26 L60,20 L64,27 Z", BUTTER, OUT, 2.2),
        path("M14,24 L18,18 L21,25 Z", BUTTER, OUT, 2),
        sparkle(70, 16, 4, BUTTER, 1.8), sparkle(50, 12, 3, "#fff3c2", 1.6),
    ]
    return svg(80, 50, g(parts))


def broken_trailed_3():
    parts = dust(40, 44, 34) + [
        line(58, 36, 72, 16, WOOD_D, 3.2),
        g(carp_parts(), "translate(12 38) rotate(-4) scale(0.95 0.62)"),
        line(14, 30, 20, 24, OUT, 0),
        path("M30,26 L34,32 L38,26", "none", OUT_SOFT, 2),
        sparkle(66, 12, 4, BUTTER, 1.8), sparkle(30, 14, 3.2, BUTTER, 1.6),
    ]
    return svg(80, 50, g(parts))


# Falling objects are drawn larger than their drawing's own units, so a thumb
# can see them on a phone: on screen, a small object is 0.7 world units wide,
# a big one 1.2 (a clear step up), a trailed one 0.88, a trail bead 0.51.
SCALE = {"small": 1.4, "big": 1.5, "trailed": 1.35, "trail": 1.7, "streak": 1.7, "broken": 1.4}


# ... and their cocoa outline is drawn bolder, so they stand out from the pale
# wall even where their pastel fill does not.
OUTLINE_BOLDER = 1.35


def bolder_outline(text):
    import re
    def widen(m):
        return f'{m.group(1)}stroke-width="{float(m.group(2)) * OUTLINE_BOLDER:g}"'
    return re.sub(r'(stroke="#5b3a36"[^>]*?)stroke-width="([0-9.]+)"', widen, text)


def scaled(text, k):
    import re
    text = bolder_outline(text)
    head = re.search(r"<svg[^>]*>", text).group(0)
    w, h = (float(v) for v in re.search(r'viewBox="0 0 ([0-9.]+) ([0-9.]+)"', head).groups())
    new = re.sub(r'width="[0-9.]+"', f'width="{round(w * k)}"', head, count=1)
    new = re.sub(r'height="[0-9.]+"', f'height="{round(h * k)}"', new, count=1)
    return text.replace(head, new, 1)


def main():
    import json
    sprites = {"small": {}, "big": {}, "trailed": {}, "trail": {}, "streak": {}, "broken": {}}
    gens = {"small": [small_1, small_2, small_3], "big": [big_1, big_2, big_3],
            "trailed": [trailed_1, trailed_2, trailed_3], "trail": [trail_1, trail_2, trail_3],
            "streak": [lambda i=i: streak(*TRAIL_COLOURS[i]) for i in (1, 2, 3)]}
    for cat, fns in gens.items():
        for i, fn in enumerate(fns, 1):
            write(f"skin/falling/{cat}_{i}.svg", scaled(fn(), SCALE[cat]))
            sprites[cat][str(i)] = f"skin/falling/{cat}_{i}"
    broken = {"small_1": broken_small_1, "small_2": broken_small_2, "small_3": broken_small_3,
              "big_1": broken_big_1, "big_2": broken_big_2, "big_3": broken_big_3,
              "trailed_1": broken_trailed_1, "trailed_2": broken_trailed_2, "trailed_3": broken_trailed_3}
    for k, fn in broken.items():
        write(f"skin/falling/broken_{k}.svg", scaled(fn(), SCALE["broken"]))
        sprites["broken"][k] = f"skin/falling/broken_{k}"
    write("skin/falling.json", json.dumps({"sprites": sprites}, indent=2) + "\n")


if __name__ == "__main__":
    main()
