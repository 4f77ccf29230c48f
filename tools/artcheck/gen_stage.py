"""Stage art (room wall, shelf board, shelf, floor) and UI pieces."""
import math
from common import *

WALL_TOP = "#fde9d8"
WALL_BOT = "#f8dcc6"
WALL_DOT = "#f4cdb5"
SOFT_LINE = "#c99a78"   # softer outline for background furniture


def background():
    defs = (f'<linearGradient id="wall" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{WALL_TOP}"/><stop offset="1" stop-color="{WALL_BOT}"/></linearGradient>'
            '<radialGradient id="vig" cx="0.5" cy="0.42" r="0.75">'
            '<stop offset="0.55" stop-color="#c98f6e" stop-opacity="0"/>'
            '<stop offset="1" stop-color="#c98f6e" stop-opacity="0.14"/></radialGradient>'
            '<linearGradient id="beam" x1="0" y1="0" x2="1" y2="1">'
            '<stop offset="0" stop-color="#ffffff" stop-opacity="0.34"/>'
            '<stop offset="1" stop-color="#ffffff" stop-opacity="0"/></linearGradient>'
            '<linearGradient id="wains" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#f6d3b4"/><stop offset="1" stop-color="#efc6a4"/></linearGradient>')
    out = [rect(0, 0, 900, 1600, 0, "url(#wall)", None)]
    # soft wallpaper stripes
    for x in range(0, 900, 100):
        out.append(rect(x, 0, 50, 1200, 0, "#ffffff", None, 0, 'fill-opacity="0.16"'))
    # tiny dot + paw pattern
    row = 0
    for y in range(40, 1180, 76):
        off = 0 if row % 2 == 0 else 50
        for i, x in enumerate(range(25 + off, 900, 100)):
            if (i + row) % 3 == 0:
                out.append(g(paw_print(0, 0, 5.5, WALL_DOT), f"translate({x} {y}) rotate({(i * 37 + row * 23) % 50 - 25})"))
            else:
                out.append(circle(x, y, 3.5, WALL_DOT, None))
        row += 1
    # sunbeams from a window off to the upper left
    out.append(path("M0,120 L260,0 L720,0 L0,980 Z", "url(#beam)", None))
    out.append(path("M0,1080 L860,0 L900,0 L900,120 L0,1260 Z", "url(#beam)", None))
    # framed pictures, kept faint
    out.append(g([
        rect(52, 760, 150, 180, 18, "#fff6ec", SOFT_LINE, 7),
        rect(70, 778, 114, 144, 10, "#d9eef4", None),
        path("M96,852 C104,834 126,828 144,838 L152,842 L164,830 L162,862 L150,856 C130,872 104,868 96,852 Z",
             "#f2b8a6", SOFT_LINE, 3),
        circle(112, 848, 3, SOFT_LINE, None),
        path("M80,904 Q127,892 174,904 L174,922 L80,922 Z", "#cfe6cf", None),
        line(127, 760, 127, 728, SOFT_LINE, 3), circle(127, 726, 5, SOFT_LINE, None),
    ], extra='opacity="0.7"'))
    out.append(g([
        circle(780, 930, 70, "#fff6ec", SOFT_LINE, 7),
        circle(780, 930, 54, "#fbe0e6", None),
        heart(780, 932, 26, "#f4b6c6", SOFT_LINE, 3),
        line(780, 860, 780, 826, SOFT_LINE, 3), circle(780, 824, 5, SOFT_LINE, None),
    ], extra='opacity="0.7"'))
    # wainscot
    out.append(rect(0, 1195, 900, 420, 0, "url(#wains)", None))
    for x in range(15, 900, 180):
        out.append(rect(x, 1230, 150, 230, 18, "none", "#e2b48f", 5))
        out.append(rect(x + 6, 1236, 138, 10, 5, "#ffffff", None, 0, 'fill-opacity="0.25"'))
    out.append(rect(-10, 1172, 920, 30, 12, "#f3c99f", SOFT_LINE, 6))
    out.append(rect(0, 1178, 900, 7, 0, "#ffffff", None, 0, 'fill-opacity="0.35"'))
    out.append(rect(0, 0, 900, 1600, 0, "url(#vig)", None))
    return svg(900, 1600, "".join(out), defs)


def wall_board():
    """A soft wooden board (with bunting) that the shelves hang on: 640x620."""
    W, H = 640, 620
    defs = ('<linearGradient id="board" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#f7dcc0"/><stop offset="1" stop-color="#f1cfae"/></linearGradient>')
    out = [rect(22, 52, W - 44, H - 64, 40, OUT, None, 0, 'fill-opacity="0.12"'),
           rect(16, 40, W - 32, H - 60, 40, "url(#board)", SOFT_LINE, 8)]
    for x in range(96, W - 40, 80):
        out.append(line(x, 48, x, H - 28, "#e8bf9a", 3))
    out.append(rect(34, 58, W - 68, H - 96, 28, "none", "#ffffff", 4, 'stroke-opacity="0.5"'))
    # hanging rope
    out.append(path(f"M120,44 L{W / 2},8 L{W - 120},44", "none", SOFT_LINE, 5))
    out.append(circle(W / 2, 8, 7, WOOD_D, OUT, 3))
    # bunting
    flags = [PINK, BUTTER, MINT, SKY, LAVENDER, PEACH]
    out.append(path(f"M40,74 Q{W / 2},118 {W - 40},74", "none", SOFT_LINE, 3))
    n = 9
    for i in range(n):
        t = (i + 0.5) / n
        x = (1 - t) ** 2 * 40 + 2 * (1 - t) * t * (W / 2) + t ** 2 * (W - 40)
        y = (1 - t) ** 2 * 74 + 2 * (1 - t) * t * 118 + t ** 2 * 74
        out.append(path(f"M{x - 20:.1f},{y - 2:.1f} L{x + 20:.1f},{y - 2:.1f} L{x:.1f},{y + 30:.1f} Z",
                        flags[i % len(flags)], SOFT_LINE, 3.5))
    for (x, y) in ((44, 68), (W - 44, 68), (44, H - 44), (W - 44, H - 44)):
        out.append(circle(x, y, 6, "#e8bf9a", SOFT_LINE, 3))
    return svg(W, H, "".join(out), defs)


def shelf():
    defs = ('<linearGradient id="plank" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{WOOD_L}"/><stop offset="1" stop-color="{WOOD}"/></linearGradient>')
    out = [rect(4, 3, 412, 29, 11, "url(#plank)", None),
           rect(10, 7, 400, 6, 3, "#ffffff", None, 0, 'fill-opacity="0.45"'),
           path("M40,20 Q90,16 150,21 T260,20", "none", WOOD_D, 2.2, 'stroke-opacity="0.6"'),
           path("M230,25 Q300,22 380,25", "none", WOOD_D, 2.2, 'stroke-opacity="0.6"'),
           ellipse(120, 23, 6, 2.6, "none", WOOD_D, 2, 'stroke-opacity="0.6"'),
           rect(4, 24, 412, 8, 0, WOOD_D, None, 0, 'fill-opacity="0.3"'),
           rect(4, 3, 412, 29, 11, "none", OUT, 5),
           circle(26, 18, 3.2, WOOD_D, OUT, 2), circle(394, 18, 3.2, WOOD_D, OUT, 2)]
    return svg(420, 35, "".join(out), defs)


def floor():
    defs = ('<linearGradient id="fl" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="#e7b684"/><stop offset="1" stop-color="#d99e6b"/></linearGradient>')
    out = [rect(0, 0, 900, 120, 0, "url(#fl)", None)]
    ys = [44, 70, 96]
    for i, y in enumerate(ys):
        out.append(line(-5, y, 905, y, WOOD_D, 3))
    seams = [(30, 140, 400, 650), (44, 260, 520, 800), (70, 90, 330, 610, 860), (96, 200, 470, 730)]
    for s in seams:
        y = s[0]
        nxt = {30: 44, 44: 70, 70: 96, 96: 124}[y]
        for x in s[1:]:
            out.append(line(x, y + 2, x, nxt - 2, WOOD_D, 3))
    for i, y in enumerate((56, 82, 108)):
        out.append(rect(0, y - 10, 900, 3, 0, "#ffffff", None, 0, 'fill-opacity="0.16"'))
    # baseboard
    out += [rect(-10, 2, 920, 28, 0, "#fff1e2", None),
            rect(-10, 8, 920, 5, 0, "#ffffff", None, 0, 'fill-opacity="0.8"'),
            line(-10, 30, 910, 30, OUT, 5), line(-10, 2, 910, 2, OUT, 4),
            rect(0, 32, 900, 8, 0, OUT, None, 0, 'fill-opacity="0.12"')]
    return svg(900, 120, "".join(out), defs)


# ------------------------------------------------------------------ UI ---
def panel():
    W, H = 700, 500
    card = "M60,44 L640,44 Q690,44 690,94 L690,436 Q690,486 640,486 L60,486 Q10,486 10,436 L10,94 Q10,44 60,44 Z"
    out = [g(path(card, OUT, None), "translate(0 8)", 'opacity="0.2"')]
    for x0, tip in ((112, 132), (588, 568)):
        ear = f"M{x0 - 52},70 L{tip},6 Q{tip + (4 if tip < 350 else -4)},2 {tip + (10 if tip < 350 else -10)},8 L{x0 + 52},56 Z"
        out.append(path(ear, PEACH, OUT, 8))
        inner = f"M{x0 - 30},58 L{tip + (4 if tip < 350 else -4)},24 L{x0 + 32},52 Z"
        out.append(path(inner, PINK, None))
    out += [path(card, CREAM, OUT, 8),
            rect(34, 68, 632, 394, 30, "none", PEACH, 4, 'stroke-dasharray="14 12"'),
            rect(40, 56, 620, 26, 13, "#ffffff", None, 0, 'fill-opacity="0.6"'),
            g(paw_print(0, 0, 14, "#f8dcc6"), "translate(620 430) rotate(18)"),
            g(paw_print(0, 0, 10, "#f8dcc6"), "translate(80 438) rotate(-14)")]
    return svg(W, H, "".join(out))


def button(pressed=False):
    W, H = 360, 110
    top, bot = ("#ffcf99", "#f6a85e") if not pressed else ("#f4b479", "#e6914a")
    defs = (f'<linearGradient id="face" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{top}"/>'
            f'<stop offset="1" stop-color="{bot}"/></linearGradient>')
    dy = 0 if not pressed else 9
    out = [rect(8, 16, 344, 88, 44, OUT, None, 0, 'fill-opacity="0.18"'),
           rect(6, 14, 348, 86, 43, ORANGE_D, OUT, 6)]
    out += [rect(6, 5 + dy, 348, 86 - dy * 0.3, 43, "url(#face)", OUT, 6)]
    if not pressed:
        out.append(rect(34, 14, 292, 22, 11, "#ffffff", None, 0, 'fill-opacity="0.5"'))
        out.append(circle(330, 28, 4.5, "#ffffff", None, 0, 'fill-opacity="0.7"'))
    else:
        out.append(rect(34, 14 + dy, 292, 18, 9, "#ffffff", None, 0, 'fill-opacity="0.28"'))
    return svg(W, H, "".join(out), defs)


def badge(fill, dark, inner):
    ears = [path("M20,60 L18,15 Q19,7 27,10 L58,32 Z", fill, OUT, 7),
            path("M108,60 L110,15 Q109,7 101,10 L70,32 Z", fill, OUT, 7),
            path("M26,42 L25,20 L43,30 Z", PINK, None), path("M102,42 L103,20 L85,30 Z", PINK, None)]
    return svg(128, 128, "".join(ears + [
        circle(64, 74, 49, OUT, None, 0, 'fill-opacity="0.18"').replace('cy="74"', 'cy="79"'),
        circle(64, 72, 49, fill, OUT, 7),
        path("M30,92 Q64,120 98,92", "none", dark, 5, 'stroke-opacity="0.6"'),
        hl(44, 50, 12, 6, 0.55, -30)] + inner))


def icon_pause():
    return badge(SKY, SKY_D, [rect(44, 50, 15, 44, 7, WHITE, OUT, 5), rect(69, 50, 15, 44, 7, WHITE, OUT, 5)])


def icon_play():
    return badge(MINT, MINT_D, [path("M52,48 L88,70 Q92,72 88,75 L52,97 Q47,99 47,94 L47,51 Q47,46 52,48 Z",
                                     WHITE, OUT, 5)])


def icon_heart():
    return svg(128, 128, g(heart(0, 0, 52, OUT, None), "translate(64 70)", 'opacity="0.18"') +
               heart(64, 64, 52, PINK, OUT, 7) +
               path("M30,50 C30,38 40,32 50,36", "none", "#ffffff", 8, 'stroke-opacity="0.7"') +
               circle(32, 62, 4.5, "#ffffff", None, 0, 'fill-opacity="0.7"') +
               path("M96,78 Q84,96 64,106", "none", PINK_D, 6, 'stroke-opacity="0.5"'))


def icon_coin():
    return svg(128, 128, "".join([
        circle(64, 70, 54, OUT, None, 0, 'fill-opacity="0.18"'),
        circle(64, 64, 54, BUTTER_D, OUT, 7),
        circle(64, 60, 44, BUTTER, OUT, 4),
        circle(64, 60, 35, "none", BUTTER_D, 3, 'stroke-dasharray="6 6"'),
        paw_print(64, 64, 12, BUTTER_D),
        path("M34,44 C40,32 52,26 62,26", "none", "#ffffff", 7, 'stroke-opacity="0.75"'),
        sparkle(100, 24, 11, "#fff6c8", 3)]))


def swipe_hand():
    W, H = 320, 240
    arrow = "M56,60 L96,34 L96,50 L224,50 L224,34 L264,60 L224,86 L224,70 L96,70 L96,86 Z"
    pawp = ("M118,212 L118,170 C104,162 104,140 116,132 C110,118 122,104 136,110 C140,96 158,94 164,106 "
            "C172,96 190,100 190,114 C204,114 212,130 204,142 C214,154 206,170 196,172 L196,212 Q196,230 157,230 Q118,230 118,212 Z")
    out = [
        path(arrow, BUTTER, OUT, 7),
        rect(104, 55, 112, 5, 2.5, "#ffffff", None, 0, 'fill-opacity="0.6"'),
        line(70, 150, 96, 150, OUT, 5), line(78, 172, 98, 172, OUT, 5),
        line(224, 150, 250, 150, OUT, 5), line(222, 172, 242, 172, OUT, 5),
        path(pawp, "#fff6ea", OUT, 7),
        ellipse(158, 158, 22, 17, PINK, None),
        ellipse(128, 134, 8, 10, PINK, None, 0, 'transform="rotate(-25 128 134)"'),
        ellipse(148, 122, 8, 10, PINK, None, 0, 'transform="rotate(-8 148 122)"'),
        ellipse(170, 122, 8, 10, PINK, None, 0, 'transform="rotate(8 170 122)"'),
        ellipse(190, 134, 8, 10, PINK, None, 0, 'transform="rotate(25 190 134)"'),
        hl(132, 178, 6, 12, 0.5),
    ]
    return svg(W, H, "".join(out))


def sign():
    W, H = 600, 180
    band = "M78,30 Q300,14 522,30 L522,138 Q300,122 78,138 Z"
    out = [
        path("M78,64 L14,70 L40,108 L10,150 L100,150 L100,64 Z", PINK_D, OUT, 7),
        path("M522,64 L586,70 L560,108 L590,150 L500,150 L500,64 Z", PINK_D, OUT, 7),
        path("M78,138 L100,150 L100,128 Z", "#b85f78", OUT, 5),
        path("M522,138 L500,150 L500,128 Z", "#b85f78", OUT, 5),
        g(path(band, OUT, None), "translate(0 7)", 'opacity="0.18"'),
        path(band, PINK, OUT, 7),
        path("M96,44 Q300,30 504,44 L504,124 Q300,110 96,124 Z", "none", "#fde3ea", 3.5, 'stroke-dasharray="12 10"'),
        path("M96,38 Q300,24 504,38", "none", "#ffffff", 6, 'stroke-opacity="0.55"'),
        sparkle(60, 34, 14, BUTTER, 4), sparkle(544, 30, 11, BUTTER, 3.5),
    ]
    return svg(W, H, "".join(out))


def main():
    write("stage/background.svg", background())
    write("stage/wall.svg", wall_board())
    write("stage/shelf.svg", shelf())
    write("stage/floor.svg", floor())
    write("UI/panel.svg", panel())
    write("UI/button.svg", button(False))
    write("UI/button_pressed.svg", button(True))
    write("UI/icon_pause.svg", icon_pause())
    write("UI/icon_play.svg", icon_play())
    write("UI/icon_heart.svg", icon_heart())
    write("UI/icon_coin.svg", icon_coin())
    write("UI/swipe_hand.svg", swipe_hand())
    write("UI/sign.svg", sign())


if __name__ == "__main__":
    main()
