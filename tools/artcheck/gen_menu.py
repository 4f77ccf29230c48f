"""Menu art: the button bar's badge and icons, the song and cat cards, the
collection's tabs, the marks on locked, advert and chosen items, and the gift
box of a new cat."""
from common import *


def icon(body):
    return svg(128, 128, g(body))


def menu_button():
    # A cream badge with a soft rim, as the panel card.
    return svg(120, 120, g([
        rect(6, 8, 108, 106, 30, "#5b3a36", None, 0, 'fill-opacity="0.16"'),
        rect(6, 4, 108, 104, 30, CREAM, OUT, 5),
        rect(14, 12, 92, 30, 14, "#ffffff", None, 0, 'fill-opacity="0.45"'),
    ]))


def icon_music():
    return icon([
        path("M48,30 L100,18 L100,86", "none", OUT, 14),
        path("M48,30 L100,18 L100,86", "none", PINK, 6),
        path("M48,30 L48,98", "none", OUT, 14), path("M48,30 L48,98", "none", PINK, 6),
        ellipse(36, 98, 17, 13, PINK_D, OUT, 5), ellipse(88, 86, 17, 13, PINK_D, OUT, 5),
        hl(31, 94, 5, 3, 0.6, -25), hl(83, 82, 5, 3, 0.6, -25),
    ])


def cat_face(cx, cy, s, fur, ear, extra=()):
    head = (f"M{cx - 40 * s},{cy} C{cx - 40 * s},{cy - 26 * s} {cx - 22 * s},{cy - 36 * s} {cx},{cy - 36 * s} "
            f"C{cx + 22 * s},{cy - 36 * s} {cx + 40 * s},{cy - 26 * s} {cx + 40 * s},{cy} "
            f"C{cx + 40 * s},{cy + 26 * s} {cx + 22 * s},{cy + 34 * s} {cx},{cy + 34 * s} "
            f"C{cx - 22 * s},{cy + 34 * s} {cx - 40 * s},{cy + 26 * s} {cx - 40 * s},{cy} Z")
    out = [path(f"M{cx - 38 * s},{cy - 8 * s} L{cx - 34 * s},{cy - 52 * s} L{cx - 8 * s},{cy - 32 * s} Z", fur, OUT, 5),
           path(f"M{cx + 38 * s},{cy - 8 * s} L{cx + 34 * s},{cy - 52 * s} L{cx + 8 * s},{cy - 32 * s} Z", fur, OUT, 5),
           path(f"M{cx - 31 * s},{cy - 18 * s} L{cx - 29 * s},{cy - 40 * s} L{cx - 16 * s},{cy - 30 * s} Z", ear, None),
           path(f"M{cx + 31 * s},{cy - 18 * s} L{cx + 29 * s},{cy - 40 * s} L{cx + 16 * s},{cy - 30 * s} Z", ear, None),
           path(head, fur, OUT, 5),
           ellipse(cx - 15 * s, cy - 2 * s, 5 * s, 6.5 * s, OUT, None), ellipse(cx + 15 * s, cy - 2 * s, 5 * s, 6.5 * s, OUT, None),
           circle(cx - 16.5 * s, cy - 4.5 * s, 2 * s, "#fff", None), circle(cx + 13.5 * s, cy - 4.5 * s, 2 * s, "#fff", None),
           ellipse(cx - 26 * s, cy + 12 * s, 7 * s, 4 * s, BLUSH, None, 0, 'fill-opacity="0.6"'),
           ellipse(cx + 26 * s, cy + 12 * s, 7 * s, 4 * s, BLUSH, None, 0, 'fill-opacity="0.6"'),
           path(f"M{cx - 4 * s},{cy + 7 * s} L{cx + 4 * s},{cy + 7 * s} L{cx},{cy + 11 * s} Z", PINK_D, OUT, 2.5),
           path(f"M{cx - 8 * s},{cy + 15 * s} Q{cx - 4 * s},{cy + 19 * s} {cx},{cy + 13 * s} Q{cx + 4 * s},{cy + 19 * s} {cx + 8 * s},{cy + 15 * s}",
                "none", OUT, 2.6)]
    return out + list(extra)


def icon_cat():
    return icon(cat_face(64, 70, 1.25, ORANGE, PINK, [
        path("M56,28 L58,42 M64,26 L64,41 M72,28 L70,42", "none", ORANGE_D, 4)]))


def icon_store():
    bag = "M22,50 L106,50 L98,112 C97,117 93,120 88,120 L40,120 C35,120 31,117 30,112 Z"
    return icon([
        path("M44,52 C44,24 84,24 84,52", "none", OUT, 12), path("M44,52 C44,24 84,24 84,52", "none", PEACH, 5),
        path(bag, MINT, OUT, 5), path("M24,62 L104,62", "none", MINT_D, 4),
        circle(64, 90, 18, BUTTER, OUT, 4.5), path("M64,80 L64,100 M58,84 Q64,78 70,84 Q64,90 58,96 Q64,102 70,96", "none", OUT, 3),
        hl(42, 74, 8, 4, 0.5, -20),
    ])


def gear_path(cx, cy, r1, r2, n=8):
    import math
    d = ""
    for i in range(n * 4):
        a = math.radians(i * 360 / (n * 4))
        r = r1 if (i % 4) in (0, 1) else r2
        x, y = cx + r * math.cos(a), cy + r * math.sin(a)
        d += ("M" if i == 0 else "L") + f"{x:.1f},{y:.1f} "
    return d + "Z"


def icon_settings():
    return icon([path(gear_path(64, 64, 50, 38), SKY, OUT, 5), circle(64, 64, 18, CREAM, OUT, 5),
                 paw_print(64, 66, 6, SKY_D), hl(46, 40, 8, 4, 0.5, -30)])


def icon_ranking():
    cup = "M34,22 L94,22 L90,58 C88,74 78,82 64,82 C50,82 40,74 38,58 Z"
    return icon([
        path("M36,32 C14,32 14,62 40,62", "none", OUT, 10), path("M36,32 C14,32 14,62 40,62", "none", BUTTER, 4),
        path("M92,32 C114,32 114,62 88,62", "none", OUT, 10), path("M92,32 C114,32 114,62 88,62", "none", BUTTER, 4),
        path(cup, BUTTER, OUT, 5), rect(56, 80, 16, 18, 3, BUTTER_D, OUT, 4), rect(38, 96, 52, 16, 6, WOOD, OUT, 5),
        path(rounded_star(64, 48, 14, 6.5), "#fff6d0", OUT, 3), hl(46, 34, 6, 3, 0.6, -20),
    ])


def icon_close():
    return icon([circle(64, 64, 50, PINK, OUT, 6), hl(48, 40, 14, 6, 0.45, -30),
                 path("M44,44 L84,84 M84,44 L44,84", "none", OUT, 15),
                 path("M44,44 L84,84 M84,44 L44,84", "none", "#ffffff", 7)])


def icon_lock():
    return icon([
        path("M40,58 L40,42 C40,18 88,18 88,42 L88,58", "none", OUT, 16),
        path("M40,58 L40,42 C40,18 88,18 88,42 L88,58", "none", GREY, 7),
        rect(26, 56, 76, 58, 14, BUTTER, OUT, 5), circle(64, 80, 8, OUT, None), rect(60, 82, 8, 16, 3, OUT, None),
        hl(42, 68, 8, 4, 0.6, -10),
    ])


def icon_paw():
    return icon([circle(64, 64, 54, PINK, OUT, 5), g(paw_print(64, 70, 15, "#ffffff")),
                 hl(44, 36, 12, 5, 0.4, -30)])


def icon_ad():
    # A little television with a play mark.
    return icon([
        path("M48,22 L64,36 L80,22", "none", OUT, 5),
        rect(14, 34, 100, 78, 18, SKY, OUT, 5), rect(26, 46, 76, 54, 10, CREAM, OUT, 4),
        path("M56,58 L78,73 L56,88 Z", PINK_D, OUT, 4), hl(34, 52, 6, 3, 0.6, -20),
    ])


def icon_check():
    return icon([circle(64, 64, 52, MINT, OUT, 6), hl(46, 40, 12, 5, 0.45, -30),
                 path("M38,66 L56,84 L92,46", "none", OUT, 16), path("M38,66 L56,84 L92,46", "none", "#ffffff", 8)])


def icon_thrower_mode():
    return icon(cat_face(64, 74, 1.05, GREY, PINK) + [
        circle(100, 26, 13, LAVENDER, OUT, 4), path("M92,20 Q100,28 108,22 M90,30 Q100,36 110,30", "none", LAVENDER_D, 2.5)])


def icon_catcher_mode():
    basket = "M14,84 L114,84 C112,104 100,116 86,118 L42,118 C28,116 16,104 14,84 Z"
    return icon(cat_face(64, 52, 0.95, "#fff6ea", PINK, [
        path("M28,50 C26,44 30,40 36,44", "none", ORANGE, 6)]) + [
        path(basket, WOOD, OUT, 5), ellipse(64, 84, 52, 9, WOOD_L, OUT, 4),
        path("M20,98 Q64,106 108,98", "none", WOOD_D, 3)])


def song_card():
    # White, so that the panel's tint gives its colour; a dark rim survives it.
    return svg(420, 84, g([
        rect(4, 7, 412, 74, 26, "#5b3a36", None, 0, 'fill-opacity="0.14"'),
        rect(4, 3, 412, 74, 26, "#ffffff", OUT, 4.5),
        rect(18, 10, 384, 18, 9, "#ffffff", None, 0, 'fill-opacity="0.6"'),
    ]))


def char_card():
    return svg(120, 120, g([
        rect(6, 9, 108, 106, 24, "#5b3a36", None, 0, 'fill-opacity="0.14"'),
        rect(6, 5, 108, 106, 24, CREAM, OUT, 4.5),
        path("M16,96 Q60,84 104,96 L104,98 C104,104 100,108 94,108 L26,108 C20,108 16,104 16,98 Z", "#f3dcc3", None),
    ]))


def tab(first, opened):
    # The first tab's left edge is rounded into the card; an opened tab is
    # taller and cream like the card, a closed one peach and lower.
    h = 70 if opened else 58
    top = 70 - h
    fill = CREAM if opened else PEACH
    lx = 6 if first else 14
    d = (f"M{lx},70 L{lx + 8},{top + 16} C{lx + 10},{top + 6} {lx + 16},{top + 2} {lx + 26},{top + 2} "
         f"L{140 - lx - 26},{top + 2} C{140 - lx - 16},{top + 2} {140 - lx - 10},{top + 6} {140 - lx - 8},{top + 16} L{140 - lx},70")
    out = [path(d + " Z", fill, None), path(d, "none", OUT, 4.5)]
    if opened:
        out.append(rect(lx + 22, top + 8, 140 - 2 * lx - 44, 9, 4.5, "#ffffff", None, 0, 'fill-opacity="0.6"'))
    if first:
        out.append(path(rounded_star(24 if opened else 26, top + 22, 7, 3.2), BUTTER, OUT, 2.2))
    return svg(140, 72, g(out))


def ribbon_box(cx, top, w, h, lid_dy=0, lid_rot=0):
    body = rect(cx - w / 2, top, w, h, 12, PINK, OUT, 5)
    band = rect(cx - 12, top, 24, h, 0, BUTTER, OUT, 4)
    lid = g([rect(cx - w / 2 - 10, top - 30, w + 20, 34, 10, PINK_D, OUT, 5),
             rect(cx - 13, top - 30, 26, 34, 0, BUTTER, OUT, 4)],
            f"translate(0 {lid_dy}) rotate({lid_rot} {cx - w / 2} {top})")
    return [body, band, hl(cx - w / 2 + 22, top + 24, 10, 5, 0.45, -20), lid]


def giftbox_closed():
    bow = [path("M100,52 C78,26 58,34 66,50 C72,60 90,58 100,54 Z", BUTTER, OUT, 4.5),
           path("M100,52 C122,26 142,34 134,50 C128,60 110,58 100,54 Z", BUTTER, OUT, 4.5),
           circle(100, 54, 8, BUTTER_D, OUT, 4)]
    return svg(200, 200, g([shadow(100, 186, 70, 8, 0.16)] + ribbon_box(100, 86, 140, 96) + bow +
                           [sparkle(30, 40, 10), sparkle(176, 70, 8), sparkle(164, 26, 6)]))


def giftbox_opened():
    import math
    rays = []
    for i in range(12):
        a = math.radians(i * 30 - 90)
        x1, y1 = 150 + 60 * math.cos(a), 130 + 60 * math.sin(a)
        x2, y2 = 150 + 140 * math.cos(a + 0.12), 130 + 140 * math.sin(a + 0.12)
        x3, y3 = 150 + 140 * math.cos(a - 0.12), 130 + 140 * math.sin(a - 0.12)
        rays.append(path(f"M{x1:.1f},{y1:.1f} L{x2:.1f},{y2:.1f} L{x3:.1f},{y3:.1f} Z", BUTTER, None, 0, 'fill-opacity="0.45"'))
    box = [rect(80, 200, 140, 76, 12, PINK, OUT, 5), rect(138, 200, 24, 76, 0, BUTTER, OUT, 4),
           g([rect(40, 150, 90, 30, 10, PINK_D, OUT, 5)], "rotate(-28 130 180)"),
           hl(102, 222, 10, 5, 0.45, -20)]
    return svg(300, 290, g(rays + [shadow(150, 280, 90, 8, 0.16)] + box +
                           [sparkle(40, 50, 12), sparkle(262, 60, 10), sparkle(250, 190, 7), sparkle(52, 200, 8)]))


def main():
    write("UI/menu_button.svg", menu_button())
    for name, fn in (("icon_music", icon_music), ("icon_cat", icon_cat), ("icon_store", icon_store),
                     ("icon_settings", icon_settings), ("icon_ranking", icon_ranking), ("icon_close", icon_close),
                     ("icon_lock", icon_lock), ("icon_paw", icon_paw), ("icon_ad", icon_ad),
                     ("icon_check", icon_check), ("icon_thrower_mode", icon_thrower_mode),
                     ("icon_catcher_mode", icon_catcher_mode)):
        write(f"UI/{name}.svg", fn())
    write("UI/song_card.svg", song_card())
    write("UI/char_card.svg", char_card())
    write("UI/tab1_opened.svg", tab(True, True))
    write("UI/tab1_closed.svg", tab(True, False))
    write("UI/tab_opened.svg", tab(False, True))
    write("UI/tab_closed.svg", tab(False, False))
    write("UI/giftbox_closed.svg", giftbox_closed())
    write("UI/giftbox_opened.svg", giftbox_opened())


if __name__ == "__main__":
    main()
