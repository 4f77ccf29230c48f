"""Thrower and catcher cats: one shared body per role, each cat with its own
coat pattern and, for the rarer tiers, something special to wear.

Every cat is one folder of frames named <category>_<label>.svg; the game
reads the folder as the cat's sprite library under skin/thrower/<id> or
skin/catcher/<id> (the menu asks for Skin/Thrower/<id>, found without regard
to case)."""
from common import *

SW = 5  # cat outline

BASE = dict(stripes=False, muzzle=None, tuft=False, mask=None, ear_fur=None, eye_bg=None, extras=(),
            scarf=None, hat=None, crown=False, wings=None, bell=True, body_mark=None, patches=None)


def coat(**kw):
    c = dict(BASE)
    c.update(kw)
    return c


TABBY = coat(fur=ORANGE, mark=ORANGE_D, belly=CREAM, ear=PINK, collar=SKY, collar_d=SKY_D,
             stripes=True, paw=ORANGE, tail_tip=ORANGE_D)
GREYC = coat(fur=GREY, mark=GREY_D, belly=WHITE, ear=PINK, collar=PINK, collar_d=PINK_D,
             muzzle=WHITE, tuft=True, paw=WHITE, tail_tip=WHITE)
BLACK_FUR = "#4d4656"
BLACK_D = "#3a3441"
TUXEDO = coat(fur=BLACK_FUR, mark="#6a6275", belly=WHITE, ear=PINK, collar=PINK_D, collar_d=PINK_D,
              muzzle=WHITE, paw=WHITE, tail_tip=BLACK_D, eye_bg=BUTTER)
SIAMESE = coat(fur="#f6ead6", mark="#8a6a58", belly="#fffaf0", ear="#c9a08a", collar=SKY, collar_d=SKY_D,
               mask="#9b7864", ear_fur="#8a6a58", paw="#8a6a58", tail_tip="#6f5446")
BLACKCAT = coat(fur=BLACK_FUR, mark="#6a6275", belly="#5c5466", ear=PINK, collar=BUTTER, collar_d=BUTTER_D,
                paw=BLACK_FUR, tail_tip=BLACK_D, eye_bg=BUTTER, tuft=True)
# Tier 2: something to wear.
SCARF = coat(fur=WHITE, mark="#e2d8cc", belly=CREAM, ear=PINK, collar=PINK, collar_d=PINK_D,
             paw=WHITE, tail_tip="#e8ddd0", scarf=(MINT, MINT_D), bell=False,
             patches=[("M92,30 C104,26 118,30 124,44 C114,46 100,42 92,30 Z", ORANGE)])
HATCAT = coat(fur=ORANGE, mark=ORANGE_D, belly=WHITE, ear=PINK, collar=LAVENDER, collar_d=LAVENDER_D,
              muzzle=WHITE, paw=WHITE, tail_tip=WHITE, hat=(LAVENDER, LAVENDER_D))
# Tier 3: a crown, wings.
KING = coat(fur="#fff8ee", mark="#e6d6c2", belly="#ffffff", ear=PINK, collar=PINK_D, collar_d=PINK_D,
            paw="#fff8ee", tail_tip="#f0e2cf", tuft=True, crown=True, bell=True,
            patches=[("M40,46 C44,34 54,30 64,32 C60,42 52,48 40,46 Z", GREY)])
ANGEL = coat(fur=GREY, mark=GREY_D, belly=WHITE, ear=PINK, collar=BUTTER, collar_d=BUTTER_D,
             muzzle=WHITE, paw=WHITE, tail_tip=WHITE, wings=("#ffffff", SKY), stripes=True)


def eyes(kind, lx, rx, y, s=1.0):
    out = []
    for i, cx in enumerate((lx, rx)):
        if kind == "open":
            out += [ellipse(cx, y, 6 * s, 7.5 * s, OUT, None),
                    circle(cx - 1.8 * s, y - 2.8 * s, 2.5 * s, "#fff", None),
                    circle(cx + 2 * s, y + 3 * s, 1.1 * s, "#fff", None)]
        elif kind == "wide":
            out += [ellipse(cx, y, 7 * s, 8.5 * s, OUT, None),
                    circle(cx - 2 * s, y - 3 * s, 3 * s, "#fff", None),
                    circle(cx + 2.4 * s, y + 3.2 * s, 1.5 * s, "#fff", None),
                    circle(cx + 2.6 * s, y - 3.6 * s, 0.9 * s, "#fff", None)]
        elif kind == "happy":
            out.append(path(f"M{cx - 6.5 * s},{y + 2 * s} Q{cx},{y - 7 * s} {cx + 6.5 * s},{y + 2 * s}",
                            "none", OUT, 3.6 * s))
        elif kind == "effort":
            d = 1 if i == 0 else -1
            out.append(path(f"M{cx - 5 * d * s},{y - 5.5 * s} L{cx + 4.5 * d * s},{y} L{cx - 5 * d * s},{y + 5.5 * s}",
                            "none", OUT, 3.6 * s))
        elif kind == "sad":
            out += [ellipse(cx, y + 1 * s, 5.8 * s, 6.6 * s, OUT, None),
                    circle(cx - 1.8 * s, y - 1.4 * s, 2.3 * s, "#fff", None),
                    circle(cx + 2 * s, y + 3.5 * s, 1.1 * s, "#fff", None),
                    path(f"M{cx - 7 * s},{y - 8 * s + (3 * s if i == 0 else 0)} L{cx + 6 * s},{y - 8 * s + (0 if i == 0 else 3 * s)}",
                         "none", OUT, 2.6 * s)]
    return out


def nose_mouth(cx, y, kind, s=1.0):
    out = [path(f"M{cx - 3.6 * s},{y - 1.5 * s} Q{cx},{y - 3 * s} {cx + 3.6 * s},{y - 1.5 * s} "
                f"Q{cx + 2 * s},{y + 2.4 * s} {cx},{y + 2.6 * s} Q{cx - 2 * s},{y + 2.4 * s} {cx - 3.6 * s},{y - 1.5 * s} Z",
                PINK_D, OUT, 2 * s)]
    m = y + 3 * s
    if kind == "w":
        out.append(path(f"M{cx - 7 * s},{m} Q{cx - 3.5 * s},{m + 5 * s} {cx},{m} Q{cx + 3.5 * s},{m + 5 * s} {cx + 7 * s},{m}",
                        "none", OUT, 2.4 * s))
    elif kind == "open":
        out.append(path(f"M{cx - 6 * s},{m} Q{cx},{m + 1.5 * s} {cx + 6 * s},{m} Q{cx + 5 * s},{m + 10 * s} {cx},{m + 10 * s} "
                        f"Q{cx - 5 * s},{m + 10 * s} {cx - 6 * s},{m} Z", "#c9566a", OUT, 2.4 * s))
        out.append(ellipse(cx, m + 7 * s, 3.4 * s, 2.2 * s, "#ff9fb2", None))
    elif kind == "frown":
        out.append(path(f"M{cx - 5 * s},{m + 5 * s} Q{cx},{m} {cx + 5 * s},{m + 5 * s}", "none", OUT, 2.4 * s))
    elif kind == "o":
        out.append(ellipse(cx, m + 3.5 * s, 3 * s, 3.6 * s, "#c9566a", OUT, 2.2 * s))
    return out


def blush(x, y, s=1.0, op=0.55):
    return ellipse(x, y, 7.5 * s, 4.2 * s, BLUSH, None, 0, f'fill-opacity="{op}"')


# ------------------------------------------------------------ throwers ---
HEAD = ("M34,64 C34,40 54,27 82,27 C110,27 130,40 130,64 C130,87 110,97 82,97 C54,97 34,87 34,64 Z")
BODY = "M56,141 C49,118 58,98 80,98 C102,98 111,118 104,141 Z"


def thrower_head(c, eye_kind, mouth):
    ear_l = "M38,52 C37,38 39,24 44,16 C46,13 49,13 52,15 C60,20 67,26 72,32 Z"
    ear_l_in = "M45,42 C45,34 46,27 48,23 C53,26 58,30 62,34 Z"
    ear_r = "M96,31 C102,25 110,18 118,14 C121,12 124,14 124,17 C127,26 128,38 127,50 Z"
    ear_r_in = "M103,33 C108,28 113,24 118,22 C120,28 121,35 120,42 Z"
    ear_fur = c["ear_fur"] or c["fur"]
    out = [path(ear_l, ear_fur, OUT, SW), path(ear_l_in, c["ear"], None),
           path(ear_r, ear_fur, OUT, SW), path(ear_r_in, c["ear"], None)]
    if c["tuft"]:
        out.append(path("M74,32 C74,22 80,17 84,22 C87,16 94,18 94,30 Z", c["fur"], OUT, SW))
    out.append(path(HEAD, c["fur"], None))
    if c["stripes"]:
        for d in ("M80,29 L81,38", "M89,28 L89,39", "M98,29 L97,38", "M36,58 L46,60", "M36,67 L45,67",
                  "M129,57 L121,59", "M129,65 L122,66"):
            out.append(path(d, "none", c["mark"], 4.5))
    for d, colour in c["patches"] or ():
        out.append(path(d, colour, None))
    if c["mask"]:
        out.append(path("M62,66 C62,50 76,46 91,47 C106,46 120,50 120,66 C120,86 106,95 91,95 C76,95 62,86 62,66 Z",
                        c["mask"], None, 0, 'fill-opacity="0.8"'))
    if c["muzzle"]:
        out.append(path("M74,82 C74,72 84,68 91,71 C98,68 110,72 110,82 C110,90 100,93 92,91 C84,93 74,90 74,82 Z",
                        c["muzzle"], None))
    if not c["stripes"]:
        out.append(path("M62,34 C66,30 70,29 73,30", "none", c["mark"], 3.5))
        out.append(path("M104,30 C108,30 112,31 115,34", "none", c["mark"], 3.5))
    out.append(path(HEAD, "none", OUT, SW))
    out.append(hl(58, 40, 10, 4.5, 0.35, -25))
    if c["eye_bg"] and eye_kind in ("open", "wide"):
        out += [ellipse(76, 62, 9, 10.5, c["eye_bg"], None), ellipse(106, 62, 9, 10.5, c["eye_bg"], None)]
    out += eyes(eye_kind, 76, 106, 62)
    out += [blush(66, 77), blush(116, 77)]
    out += nose_mouth(92, 73, mouth)
    for d in ("M42,72 L28,69", "M42,78 L29,81", "M123,70 L138,66", "M123,76 L138,77"):
        out.append(path(d, "none", OUT, 2))
    if c["hat"]:
        fill, band = c["hat"]
        out += [ellipse(88, 30, 36, 7, fill, OUT, SW),
                path("M66,29 L68,7 C68,3 108,3 108,7 L110,29 Z", fill, OUT, SW),
                path("M67,22 L109,22 L109,28 L67,28 Z", band, None),
                circle(101, 18, 4.5, BUTTER, OUT, 2.2), hl(76, 14, 3, 5, 0.45)]
    if c["crown"]:
        out += [path("M60,30 L56,9 L70,19 L82,4 L94,19 L108,9 L104,30 Z", BUTTER, OUT, SW),
                path("M60,30 L104,30", "none", BUTTER_D, 5),
                circle(82, 16, 4, PINK_D, OUT, 2), circle(66, 20, 2.8, SKY, OUT, 1.8), circle(98, 20, 2.8, MINT, OUT, 1.8),
                hl(70, 12, 2.5, 5, 0.6)]
    return out


def wings(c):
    fill, tip = c["wings"]
    left = "M64,110 C40,88 14,92 8,106 C18,106 20,112 12,120 C24,118 28,124 22,132 C38,128 52,126 64,122 Z"
    right = "M98,108 C118,82 144,84 152,98 C142,100 142,106 150,112 C138,112 136,118 142,126 C126,124 110,122 98,118 Z"
    out = []
    for d in (left, right):
        out += [path(d, fill, OUT, 4.5)]
    out += [path("M20,110 Q40,108 58,114", "none", tip, 3), path("M140,102 Q122,104 104,110", "none", tip, 3)]
    return out


def thrower_body(c):
    out = [path(BODY, c["fur"], None),
           ellipse(87, 123, 14, 15, c["belly"], None)]
    if c["stripes"]:
        for d in ("M57,111 L66,113", "M55,121 L64,122", "M56,131 L64,131"):
            out.append(path(d, "none", c["mark"], 4.5))
    out.append(path(BODY, "none", OUT, SW))
    collar = "M60,101 Q82,111 104,101"
    if c["scarf"]:
        knit, knit_d = c["scarf"]
        out += [path("M58,100 Q82,114 106,100", "none", OUT, 17), path("M58,100 Q82,114 106,100", "none", knit, 10),
                path("M64,104 Q82,111 100,104", "none", knit_d, 2.5, 'stroke-dasharray="4 4"'),
                path("M92,106 L100,128 L110,124 L100,104 Z", knit, OUT, 4),
                line(98, 122, 107, 119, knit_d, 2.5), line(96, 116, 104, 113, knit_d, 2.5)]
        return out
    out += [path(collar, "none", OUT, 11), path(collar, "none", c["collar"], 5.5)]
    if c["bell"]:
        out += [circle(90, 108, 5.2, BUTTER, OUT, 2.6), line(88, 110, 92, 110, OUT, 1.6)]
    return out


def paw(x, y, c, r=8.5, beans=False):
    out = [circle(x, y, r, c["paw"], OUT, 4)]
    if beans:
        out += [circle(x, y + 1.5, 2.6, PINK, None), circle(x - 3.4, y - 3, 1.4, PINK, None),
                circle(x, y - 4.2, 1.4, PINK, None), circle(x + 3.4, y - 3, 1.4, PINK, None)]
    else:
        out += [line(x - 2.5, y + r - 3, x - 2.5, y + r - 0.5, OUT, 1.8), line(x + 2.5, y + r - 3, x + 2.5, y + r - 0.5, OUT, 1.8)]
    return out


def arm(d, c):
    return tube(d, c["fur"], 11, 4)


def feet(c):
    out = []
    for x in (66, 94):
        out += [ellipse(x, 141, 12.5, 6.5, c["paw"], OUT, SW),
                line(x - 3, 142, x - 3, 146, OUT, 1.8), line(x + 3, 142, x + 3, 146, OUT, 1.8)]
    return out


def tail(d, c):
    # tip colour: a round cap at the end point, inside the outline
    x, y = (float(v) for v in d.split()[-1].split(","))
    return tube(d, c["fur"], 10, 4.5) + circle(x, y, 5.2, c["tail_tip"], None)


POSES = {
    # name: lean, head tilt, throwing arm (path, paw, behind body?), other arm, eyes, mouth, tail
    "idle_0": dict(lean=0, tilt=0, arm=None, eyes="open", mouth="w",
                   tail="M60,133 C36,138 25,121 29,105 C31,97 39,95 41,101"),
    "throw_0": dict(lean=-6, tilt=-4, arm=("M78,110 C62,104 44,96 28,88", (26, 87), True),
                    other=("M100,108 Q106,116 100,121", (99, 121)), eyes="effort", mouth="w",
                    tail="M62,136 C40,142 22,138 16,126"),
    "throw_1": dict(lean=4, tilt=2, arm=("M94,110 C108,102 122,94 136,84", (138, 83), False),
                    other=("M64,110 Q60,118 66,123", (67, 123)), eyes="wide", mouth="open", beans=True,
                    tail="M60,130 C40,130 30,112 34,92 C36,84 44,84 44,90"),
    "throw_2": dict(lean=9, tilt=5, arm=("M94,110 C110,114 122,121 132,128", (134, 129), False),
                    other=("M64,110 Q60,118 66,123", (67, 123)), eyes="happy", mouth="open",
                    tail="M60,133 C38,136 26,124 28,108 C29,100 37,97 40,103"),
}


def thrower(c, pose):
    p = POSES[pose]
    out = [tail(p["tail"], c)]
    upper = wings(c) if c["wings"] else []
    if p["arm"] and p["arm"][2]:
        upper += [arm(p["arm"][0], c)] + paw(*p["arm"][1], c)
    upper += thrower_body(c)
    if p["arm"] is None:
        upper += [arm("M63,109 Q64,118 75,121", c), arm("M101,107 Q106,116 99,121", c)]
        upper += paw(76, 121, c, 7.5) + paw(98, 120, c, 7.5)
    else:
        o = p["other"]
        upper += [arm(o[0], c)] + paw(*o[1], c, 7.5)
        if not p["arm"][2]:
            upper += [arm(p["arm"][0], c)]
    head = g(thrower_head(c, p["eyes"], p["mouth"]), f"rotate({p['tilt']} 82 96)")
    upper.append(head)
    if p["arm"] and not p["arm"][2]:
        upper += paw(*p["arm"][1], c, 8.5, p.get("beans", False))
    out.insert(0, shadow(80, 146, 40, 3.5, 0.14))
    out += feet(c)
    out.append(g(upper, f"rotate({p['lean']} 80 141)"))
    return svg(160, 150, g(out))


# ------------------------------------------------------------- catcher ---
CAL = dict(fur="#fff6ea", patch=ORANGE, patch2="#a87763", paw="#fff6ea", ear=PINK, fur_d="#e9d8c4",
           stripes=None, bandana=MINT, eye_bg=None, beret=None, crown=False, cape=None)


def ccoat(**kw):
    c = dict(CAL)
    c.update(kw)
    return c


CATCHERS = {
    "c_default": CAL,  # calico, mint bandana
    "c_snow": ccoat(fur="#fffdf8", patch="#fffdf8", patch2="#fffdf8", paw="#fffdf8", bandana=SKY),
    "c_tiger": ccoat(fur=ORANGE, patch=ORANGE, patch2=ORANGE, paw=CREAM, stripes=ORANGE_D, bandana=PINK),
    "c_beret": ccoat(fur=GREY, patch=GREY_D, patch2=GREY, paw=WHITE, bandana=BUTTER, beret=(PINK_D, PINK)),
    "c_royal": ccoat(fur=BLACK_FUR, patch=BLACK_FUR, patch2=BLACK_FUR, paw=WHITE, eye_bg=BUTTER,
                     bandana=None, crown=True, cape=(PINK_D, "#fff4e2")),
}
C_HEAD = "M44,108 C44,86 64,76 90,76 C116,76 136,86 136,108 C136,128 116,137 90,137 C64,137 44,128 44,108 Z"


def basket(tilt=0, dy=0):
    body = "M16,28 L164,28 C162,48 150,64 134,66 L46,66 C30,64 18,48 16,28 Z"
    weave = []
    for i, x in enumerate(range(30, 156, 12)):
        y0 = 34 if i % 2 == 0 else 46
        weave.append(line(x, y0, x + (x - 90) * 0.06, y0 + 8, WOOD_D, 2.4))
    out = [path(body, WOOD, None),
           path("M20,42 Q90,52 160,42", "none", WOOD_D, 2.6),
           path("M28,55 Q90,64 152,55", "none", WOOD_D, 2.6)] + weave + [
        path("M132,28 L164,28 C162,48 150,64 134,66 L120,66 Z", WOOD_D, None, 0, 'fill-opacity="0.35"'),
        path(body, "none", OUT, SW),
        ellipse(90, 27, 76, 12, WOOD_L, OUT, SW),
        ellipse(90, 26, 64, 7, "#9a6a52", OUT, 3),
        path("M40,20 Q90,13 140,20", "none", "#fff", 2.5, 'stroke-opacity="0.5"'),
        # ribbon bow
        path("M90,44 L78,37 L78,51 Z", PINK, OUT, 3), path("M90,44 L102,37 L102,51 Z", PINK, OUT, 3),
        circle(90, 44, 3.6, PINK_D, OUT, 2.6),
    ]
    return g(out, f"translate(0 {dy}) rotate({tilt} 90 46)")


def catcher_head(c, eye_kind, mouth, ear_droop=0, extras=()):
    el = "M50,96 C48,86 50,76 54,70 C56,68 59,68 61,69 C67,72 72,76 76,80 Z"
    el_in = "M55,88 C55,82 56,77 58,74 C62,76 66,79 69,82 Z"
    er = "M130,96 C132,86 130,76 126,70 C124,68 121,68 119,69 C113,72 108,76 104,80 Z"
    er_in = "M125,88 C125,82 124,77 122,74 C118,76 114,79 111,82 Z"
    out = [g([path(el, c["patch"], OUT, SW), path(el_in, c["ear"], None)], f"rotate({-ear_droop} 62 90)"),
           g([path(er, c["patch2"], OUT, SW), path(er_in, c["ear"], None)], f"rotate({ear_droop} 118 90)"),
           path(C_HEAD, c["fur"], None),
           path("M45,102 C46,90 56,82 70,80 C72,90 66,100 56,105 C52,107 47,107 45,102 Z", c["patch"], None),
           path("M106,80 C119,81 130,88 134,100 C124,100 113,94 106,80 Z", c["patch2"], None),
           ]
    if c["stripes"]:
        for d in ("M82,78 L83,88", "M90,77 L90,89", "M98,78 L97,88", "M46,104 L56,106", "M134,104 L124,106"):
            out.append(path(d, "none", c["stripes"], 4.5))
    out += [path(C_HEAD, "none", OUT, SW), hl(64, 88, 8, 3.5, 0.4, -25)]
    if c["eye_bg"] and eye_kind in ("open", "wide"):
        out += [ellipse(72, 106, 9, 10.5, c["eye_bg"], None), ellipse(108, 106, 9, 10.5, c["eye_bg"], None)]
    out += eyes(eye_kind, 72, 108, 106)
    out += [blush(60, 120), blush(120, 120)]
    out += nose_mouth(90, 116, mouth)
    for d in ("M52,116 L38,113", "M52,122 L39,125", "M128,116 L142,113", "M128,122 L141,125"):
        out.append(path(d, "none", OUT, 2))
    if c["beret"]:
        fill, stem = c["beret"]
        out += [path("M104,86 C100,72 116,64 132,70 C142,74 144,84 136,90 C126,94 110,94 104,86 Z", fill, OUT, SW),
                path("M124,66 L126,58", "none", OUT, 5), circle(126, 57, 3.5, stem, OUT, 2)]
    if c["crown"]:
        out += [g([path("M108,84 L104,64 L116,74 L124,58 L132,74 L144,64 L140,84 Z", BUTTER, OUT, 4.5),
                   circle(124, 72, 3.4, PINK_D, OUT, 2)], "rotate(14 124 80)")]
    out += list(extras)
    return out


def catcher_body(c):
    b = "M64,150 C58,134 70,124 90,124 C110,124 122,134 116,150 Z"
    return [path("M112,146 C134,152 150,140 148,124 C147,116 140,114 138,120", "none", OUT, 19),
            path("M112,146 C134,152 150,140 148,124 C147,116 140,114 138,120", "none", c["fur"], 10),
            path("M146,128 C148,122 145,116 140,117", "none", c["patch2"], 6),
            path(b, c["fur"], None), ellipse(90, 142, 13, 9, WHITE, None),
            path("M66,140 C64,132 70,128 76,128 C76,136 72,140 66,140 Z", c["patch"], None),
            path(b, "none", OUT, SW)]


def bandana(c):
    if c["cape"]:
        cape, trim = c["cape"]
        return [path("M66,130 Q90,142 114,130 L118,150 Q90,158 62,150 Z", cape, OUT, 4),
                path("M66,131 Q90,143 114,131", "none", trim, 5), circle(90, 137, 3, BUTTER, OUT, 2)]
    if not c["bandana"]:
        return []
    return [path("M70,132 Q90,140 110,132 L94,150 Q90,153 86,150 Z", c["bandana"], OUT, 4),
            circle(84, 140, 1.6, "#fff", None), circle(96, 140, 1.6, "#fff", None), circle(90, 146, 1.6, "#fff", None)]


def c_feet(c, spread=0):
    out = []
    for x in (76 - spread, 104 + spread):
        out += [ellipse(x, 151, 12, 5.5, c["paw"], OUT, SW),
                line(x - 3, 152, x - 3, 155.5, OUT, 1.8), line(x + 3, 152, x + 3, 155.5, OUT, 1.8)]
    return out


def cpaw(c, x, y, r=8.5):
    return [circle(x, y, r, c["paw"], OUT, 4),
            line(x - 2.6, y - r + 0.5, x - 2.6, y - r + 3.2, OUT, 1.8), line(x + 2.6, y - r + 0.5, x + 2.6, y - r + 3.2, OUT, 1.8)]


def sweat(x, y):
    return path(f"M{x},{y} C{x + 4},{y + 6} {x + 5},{y + 9} {x + 2.5},{y + 11} C{x},{y + 12.5} {x - 3.5},{y + 11} {x - 3},{y + 8} C{x - 2.5},{y + 5} {x - 1},{y + 3} {x},{y} Z",
                "#cfeaff", OUT, 2.4)


def catcher(pose, c=CAL):
    parts = []
    tilt, bdy, eyek, mouth, droop, extras, lift, squash = 0, 0, "open", "w", 0, [], 0, 1.0
    arm_l, arm_r = ("M74,128 C64,110 58,90 56,68", (55, 66)), ("M106,128 C116,110 122,90 124,68", (125, 66))
    has_basket = pose != "no_basket_0"
    over = []
    if pose == "catch_0":
        eyek, mouth, squash, bdy = "happy", "open", 0.95, 4
    elif pose == "catch_1":
        eyek, mouth, lift, bdy = "happy", "open", -6, -4
        over += [sparkle(14, 12, 7, BUTTER, 2.6), sparkle(168, 16, 6, BUTTER, 2.4), heart(160, 70, 6, PINK, 2.4),
                 sparkle(24, 76, 4.5, BUTTER, 2)]
    elif pose == "miss_0":
        eyek, mouth, tilt, droop, squash, bdy = "effort", "o", -9, 22, 0.96, 3
        over += [sweat(140, 84), path("M22,92 L12,88 M24,102 L12,104", "none", OUT, 2.6),
                 path("M158,92 L168,88 M156,102 L168,104", "none", OUT, 2.6)]
    elif pose == "miss_1":
        eyek, mouth, tilt, droop, bdy = "sad", "frown", 7, 30, 3
        extras = [path("M64,111 C61,117 61,121 64,122 C67,121 67,117 64,111 Z", "#bfe3ff", OUT, 1.8)]
    elif pose == "no_basket_0":
        arm_l, arm_r = ("M68,137 C52,135 40,122 34,104", (33, 101)), ("M106,128 Q114,138 106,144", (105, 144))
        over += [path("M22,92 Q18,98 22,104", "none", OUT, 2.6), path("M14,88 Q8,98 14,108", "none", OUT, 2.6)]
    feet_spread = 2 if pose == "catch_1" else 0
    body = []
    if has_basket:
        body.append(basket(tilt, bdy))
        body.append(tube(arm_l[0] if not bdy else arm_l[0].replace("56,68", f"56,{68 + bdy}"), c["fur"], 12, 4))
        body.append(tube(arm_r[0] if not bdy else arm_r[0].replace("124,68", f"124,{68 + bdy}"), c["fur"], 12, 4))
    body += catcher_body(c) + bandana(c)
    if not has_basket:
        body += [tube(arm_l[0], c["fur"], 12, 4), tube(arm_r[0], c["fur"], 12, 4)]
        body += cpaw(c, *arm_l[1], 8) + cpaw(c, *arm_r[1], 8)
    body += catcher_head(c, eyek, mouth, droop, extras)
    if has_basket:
        body += cpaw(c, arm_l[1][0], arm_l[1][1] + bdy) + cpaw(c, arm_r[1][0], arm_r[1][1] + bdy)
    out = [shadow(90, 156, 46, 3.5, 0.14)]
    out += [g(body + c_feet(c, feet_spread), f"translate(0 {lift}) translate(90 157) scale({2 - squash:.3f} {squash}) translate(-90 -157)")]
    out += over
    return svg(180, 160, g(out))


THROWERS = {
    "t_default_1": TABBY,   # orange tabby, sky collar
    "t_default_2": GREYC,   # grey, white muzzle and paws, pink collar
    "t_tuxedo": TUXEDO,     # black and white
    "t_siamese": SIAMESE,   # cream with brown points
    "t_midnight": BLACKCAT,  # black, golden eyes and bell
    "t_scarf": SCARF,       # white with a ginger patch, knitted mint scarf
    "t_tophat": HATCAT,     # ginger and white, lavender top hat
    "t_king": KING,         # fluffy white, golden crown
    "t_angel": ANGEL,       # grey tabby with little white wings
}


def main():
    for name, c in THROWERS.items():
        for pose in POSES:
            write(f"skin/thrower/{name}/{pose}.svg", thrower(c, pose))
    poses = ["idle_0", "catch_0", "catch_1", "miss_0", "miss_1", "no_basket_0"]
    for name, c in CATCHERS.items():
        for p in poses:
            write(f"skin/catcher/{name}/{p}.svg", catcher(p, c))


if __name__ == "__main__":
    main()
