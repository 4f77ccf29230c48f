"""The settings icons and the intro cartoon: 14 full-screen pages (540 x 960)
that tell how the cats came to throw things off their shelves, and why the
catcher catches them. Pages are built from the game's own sprites (cats,
falling things, the room), so the story looks like the game. The bottom band
of each page is left plain for the caption the game draws over it."""
import os
import re
from common import *

W, H = 540, 960
BAND = 190  # caption band at the bottom

_uid = [0]


def inner(rel):
    """The drawing of one of our SVG assets, its ids made unique."""
    with open(os.path.join(ROOT, rel)) as f:
        text = f.read()
    m = re.search(r"<svg[^>]*viewBox=\"0 0 ([\d.]+) ([\d.]+)\"[^>]*>(.*)</svg>", text, re.S)
    w, h, body = float(m.group(1)), float(m.group(2)), m.group(3)
    _uid[0] += 1
    p = f"p{_uid[0]}_"
    ids = re.findall(r'id="([^"]+)"', body)
    for i in ids:
        body = body.replace(f'id="{i}"', f'id="{p}{i}"').replace(f"url(#{i})", f"url(#{p}{i})")
    return w, h, body


def place(rel, cx, cy, width, flip=False, rot=0):
    """An asset drawn centred at cx, cy, scaled to `width`."""
    w, h, body = inner(rel)
    s = width / w
    fx = -s if flip else s
    t = f"translate({cx:.1f},{cy:.1f}) rotate({rot}) scale({fx:.3f},{s:.3f}) translate({-w / 2:.1f},{-h / 2:.1f})"
    return g(body, t)


def room(night=False):
    out = [place("stage/background.svg", W / 2, H / 2, W)]
    if night:
        out.append(rect(0, 0, W, H, 0, "#3a2d5c", None, 0, 'fill-opacity="0.35"'))
    return out


def shelf(y, width=300, cx=W / 2):
    return place("stage/shelf.svg", cx, y, width)


def band():
    return [rect(0, H - BAND, W, BAND, 0, CREAM, None, 0, 'fill-opacity="0.92"'),
            line(40, H - BAND + 2, W - 40, H - BAND + 2, OUT_SOFT, 3, 'stroke-dasharray="2 10"')]


def note(x, y, s=1.0, fill=PINK):
    return g([path(f"M{x},{y} L{x},{y - 40 * s} L{x + 22 * s},{y - 48 * s}", "none", OUT, 9 * s),
              path(f"M{x},{y} L{x},{y - 40 * s} L{x + 22 * s},{y - 48 * s}", "none", fill, 4 * s),
              ellipse(x - 8 * s, y, 11 * s, 8 * s, fill, OUT, 4 * s)])


def motion(x, y, n=3, length=40):
    return "".join(line(x + i * 14, y - length - i * 6, x + i * 14, y - i * 6, OUT_SOFT, 4) for i in range(n))


def moon(x, y):
    return path(f"M{x},{y - 36} A36,36 0 1,0 {x + 30},{y + 22} A28,28 0 1,1 {x},{y - 36} Z", BUTTER, OUT, 4)


def radio(x, y):
    return g([rect(x - 46, y - 34, 92, 62, 14, TERRA, OUT, 5), circle(x - 18, y - 3, 16, CREAM, OUT, 4),
              circle(x - 18, y - 3, 6, OUT, None), rect(x + 6, y - 20, 28, 8, 4, BUTTER, OUT, 3),
              rect(x + 6, y - 4, 28, 8, 4, MINT, OUT, 3), line(x + 20, y - 34, x + 34, y - 62, OUT, 4),
              circle(x + 34, y - 62, 5, PINK, OUT, 3)])


TAB1 = "skin/thrower/t_default_1/"
TAB2 = "skin/thrower/t_default_2/"
CATCH = "skin/catcher/c_default/"
F = "skin/falling/"


def page(n):
    night = n <= 2
    out = room(night)
    s1, s2, s3 = 300, 470, 640  # shelf heights
    if n == 1:  # a quiet room at night, shelves full of things
        out += [moon(420, 120)]
        for y in (s1, s2, s3):
            out.append(shelf(y))
        out += [place(F + "small_1.svg", 200, s1 - 28, 50), place(F + "big_2.svg", 300, s1 - 40, 72),
                place(F + "small_2.svg", 360, s1 - 26, 46), place(F + "big_1.svg", 230, s2 - 40, 72),
                place(F + "small_3.svg", 320, s2 - 26, 46), place(F + "big_3.svg", 280, s3 - 40, 72)]
        out += [sparkle(120, 150, 12), sparkle(80, 240, 8), sparkle(470, 260, 9)]
    elif n == 2:  # two cats peek over the top shelf
        out += [moon(420, 120), shelf(s1), shelf(s2)]
        out += [place(TAB1 + "idle_0.svg", 220, s1 - 70, 150), place(TAB2 + "idle_0.svg", 330, s1 - 70, 150, True)]
        out += [place(F + "small_1.svg", 400, s2 - 28, 50), place(F + "big_2.svg", 160, s2 - 40, 72)]
        out += [path("M270,150 Q276,130 282,150", "none", OUT, 4), circle(276, 162, 3, OUT, None)]
    elif n == 3:  # the tabby paws a teacup at the edge
        out += [shelf(s2, 360)]
        out += [place(TAB1 + "throw_0.svg", 250, s2 - 75, 170), place(F + "big_2.svg", 350, s2 - 40, 76)]
        out += [path("M330,330 Q350,300 372,330", "none", OUT_SOFT, 4), sparkle(390, 360, 10)]
    elif n == 4:  # the cup falls
        out += [shelf(s1, 360), place(TAB1 + "throw_2.svg", 240, s1 - 75, 170),
                place(F + "big_2.svg", 370, 560, 80, rot=35), motion(352, 500),
                heart(120, 200, 0) if False else sparkle(130, 200, 14)]
        out += [path("M420,380 L430,440 M420,460 L420,466", "none", PINK_D, 10)]  # "!"
    elif n == 5:  # a little radio starts to play
        out += [shelf(s2, 360), radio(270, s2 - 42)]
        out += [note(170, 330, 1.0), note(350, 290, 1.2, MINT), note(250, 230, 0.9, BUTTER), note(420, 360, 0.8, SKY)]
    elif n == 6:  # the cats dance on the beat
        out += [shelf(s2, 420), place(TAB1 + "throw_1.svg", 170, s2 - 75, 160),
                place(TAB2 + "throw_1.svg", 370, s2 - 75, 160, True), radio(270, s2 - 42)]
        out += [note(110, 260, 0.9), note(270, 210, 1.1, MINT), note(430, 260, 0.9, BUTTER)]
    elif n == 7:  # and throw something on every beat
        out += [shelf(s1, 420), place(TAB1 + "throw_2.svg", 170, s1 - 75, 160),
                place(TAB2 + "throw_2.svg", 370, s1 - 75, 160, True)]
        out += [place(F + "small_2.svg", 160, 420, 54), place(F + "big_1.svg", 300, 520, 74),
                place(F + "small_3.svg", 400, 610, 54), place(F + "trailed_1.svg", 220, 650, 70)]
        out += [note(460, 420, 0.8, MINT), note(80, 520, 0.8, BUTTER)]
    elif n == 8:  # crash: broken things on the floor, sad cats
        out += [shelf(s1, 420), place(TAB1 + "idle_0.svg", 170, s1 - 70, 150),
                place(TAB2 + "idle_0.svg", 370, s1 - 70, 150, True)]
        out += [place(F + "broken_big_1.svg", 200, 700, 110), place(F + "broken_small_2.svg", 350, 715, 80),
                place(F + "broken_trailed_1.svg", 430, 690, 90)]
        out += [path("M150,160 Q160,140 170,160", "none", SKY_D, 4), path("M380,160 Q390,140 400,160", "none", SKY_D, 4)]
    elif n == 9:  # the catcher comes in with a basket
        out += [rect(30, 330, 150, 420, 10, WOOD, OUT, 5), circle(150, 560, 8, BUTTER, OUT, 3)]  # the door
        out += [place(CATCH + "idle_0.svg", 320, 640, 240)]
        out += [sparkle(420, 480, 12), sparkle(250, 470, 9)]
    elif n == 10:  # and catches a yarn ball in it
        out += [shelf(s1, 360), place(TAB1 + "throw_2.svg", 230, s1 - 75, 160),
                place(F + "small_2.svg", 300, 520, 56), motion(290, 470),
                place(CATCH + "catch_0.svg", 300, 660, 240)]
        out += [sparkle(200, 600, 14), sparkle(410, 590, 12), sparkle(330, 540, 8)]
    elif n == 11:  # everyone is happy
        out += [shelf(s1, 420), place(TAB1 + "idle_0.svg", 170, s1 - 70, 150),
                place(TAB2 + "idle_0.svg", 370, s1 - 70, 150, True), place(CATCH + "catch_1.svg", 270, 650, 230)]
        out += [heart(270, 420, 30), sparkle(120, 470, 12), sparkle(430, 470, 12)]
        out += ["".join(path(rounded_star(x, y, 16, 7), BUTTER, OUT, 3) for x, y in ((90, 160), (460, 180), (270, 120)))]
    elif n == 12:  # the promise: throw on the beat, catch on the beat
        out += [shelf(s1, 420), place(TAB1 + "throw_1.svg", 170, s1 - 75, 150),
                place(TAB2 + "throw_1.svg", 370, s1 - 75, 150, True), place(CATCH + "idle_0.svg", 270, 660, 220)]
        out += [path("M170,340 Q270,480 270,560", "none", PINK_D, 5, 'stroke-dasharray="4 14"'),
                path("M370,340 Q270,480 270,560", "none", PINK_D, 5, 'stroke-dasharray="4 14"'),
                note(250, 460, 0.9, MINT)]
    elif n == 13:  # every time the song is done, it comes again faster
        out += [shelf(s1, 420), place(TAB1 + "throw_2.svg", 170, s1 - 75, 150),
                place(TAB2 + "throw_2.svg", 370, s1 - 75, 150, True), radio(270, 470)]
        out += [motion(90, 560, 4, 60), motion(400, 560, 4, 60),
                place(F + "small_1.svg", 140, 640, 50), place(F + "big_3.svg", 400, 680, 70),
                place(CATCH + "catch_0.svg", 270, 700, 200)]
        out += [note(120, 420, 0.8), note(430, 420, 0.8, MINT)]
    elif n == 14:  # your turn
        out += [shelf(s1, 420), place(TAB1 + "idle_0.svg", 170, s1 - 70, 150),
                place(TAB2 + "idle_0.svg", 370, s1 - 70, 150, True),
                place(CATCH + "idle_0.svg", 270, 600, 230), place("UI/swipe_hand.svg", 300, 720, 150)]
        out += [path("M180,720 L380,720", "none", OUT_SOFT, 5, 'stroke-dasharray="4 16"')]
    out += band()
    out.append(paw_print(W - 60, H - 40, 7, OUT_SOFT, 'fill-opacity="0.5"'))
    return svg(W, H, "".join(out))


# Settings icons -------------------------------------------------------------

def icon(body):
    return svg(128, 128, g(body))


def off_mark():
    return [path("M26,26 L102,102", "none", OUT, 14), path("M26,26 L102,102", "none", PINK_D, 6)]


def haptic(on):
    phone = [rect(42, 22, 44, 84, 12, SKY if on else GREY, OUT, 5), rect(52, 34, 24, 50, 5, CREAM, None),
             circle(64, 94, 4, OUT, None)]
    waves = [path("M28,46 Q20,64 28,82", "none", OUT, 5), path("M100,46 Q108,64 100,82", "none", OUT, 5),
             path("M16,38 Q4,64 16,90", "none", OUT, 4), path("M112,38 Q124,64 112,90", "none", OUT, 4)]
    return icon(phone + (waves if on else off_mark()))


def music(on):
    body = [path("M48,30 L100,18 L100,86", "none", OUT, 14),
            path("M48,30 L100,18 L100,86", "none", PINK if on else GREY, 6),
            path("M48,30 L48,98", "none", OUT, 14), path("M48,30 L48,98", "none", PINK if on else GREY, 6),
            ellipse(36, 98, 17, 13, PINK_D if on else GREY_D, OUT, 5), ellipse(88, 86, 17, 13, PINK_D if on else GREY_D, OUT, 5)]
    return icon(body + ([] if on else off_mark()))


def sfx(on):
    speaker = [path("M22,50 L44,50 L70,28 L70,100 L44,78 L22,78 Z", MINT if on else GREY, OUT, 5)]
    waves = [path("M84,48 Q94,64 84,80", "none", OUT, 5), path("M96,36 Q112,64 96,92", "none", OUT, 5)]
    return icon(speaker + (waves if on else off_mark()))


def icon_language():
    return icon([circle(64, 64, 42, SKY, OUT, 5), ellipse(64, 64, 18, 42, "none", OUT, 4),
                 line(22, 64, 106, 64, OUT, 4), path("M30,42 Q64,52 98,42 M30,86 Q64,76 98,86", "none", OUT, 4)])


def icon_contact():
    return icon([rect(18, 34, 92, 64, 12, CREAM, OUT, 5), path("M22,40 L64,72 L106,40", "none", OUT, 5),
                 heart(96, 32, 14)])


def icon_cartoon():
    return icon([rect(20, 24, 88, 80, 10, BUTTER, OUT, 5), rect(30, 34, 68, 46, 6, "#ffffff", OUT, 3),
                 path("M34,76 L54,56 L68,70 L78,60 L94,76 Z", MINT, OUT, 3), circle(82, 46, 6, PINK, OUT, 3),
                 line(34, 92, 94, 92, OUT, 4)])


def icon_timing():
    """A metronome: the audio offset's calibration."""
    return icon([path("M40,104 L88,104 L76,22 L52,22 Z", BUTTER, OUT, 5), line(48, 86, 80, 86, OUT, 4),
                 line(64, 86, 88, 30, OUT, 5), circle(81, 46, 8, PINK, OUT, 3), circle(64, 86, 5, OUT, OUT, 2)])


def main():
    for n in range(1, 15):
        write(f"Cartoon/cartoon{n}.svg", page(n))
    for name, make in (("Haptic", haptic), ("Music", music), ("Sfx", sfx)):
        write(f"UI/{name}On.svg", make(True))
        write(f"UI/{name}Off.svg", make(False))
    write("UI/icon_language.svg", icon_language())
    write("UI/icon_contact.svg", icon_contact())
    write("UI/icon_cartoon.svg", icon_cartoon())
    write("UI/icon_timing.svg", icon_timing())


if __name__ == "__main__":
    main()
