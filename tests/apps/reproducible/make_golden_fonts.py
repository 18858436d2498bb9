#!/usr/bin/python3
"""Builds the fonts the reproducible reports are set in (run with an interpreter that has fontTools).

    /usr/bin/python3 tests/apps/reproducible/make_golden_fonts.py [OUTDIR]   (default: fonts/ beside this file)

The golden PDFs must not change when the machine's fonts do, so the reports name only
these families, and the test lets fontconfig see only this folder:

    KorvelGoldenSans-Regular.ttf      "Korvel Golden Sans"     regular
    KorvelGoldenSans-Bold.ttf         "Korvel Golden Sans"     bold
    KorvelGoldenSerif-BoldItalic.ttf  "Korvel Golden Serif"    bold italic
    KorvelGoldenMono-Regular.ttf      "Korvel Golden Mono"     regular, every advance the same
    KorvelGoldenRound-Regular.ttf     "Korvel Golden Round"    regular

Each covers U+0020-U+007E and U+00A0-U+017F (the Latin letters of the fixtures, Turkish
among them). Glyphs are simple shapes that differ from character to character; letters
with a diacritic are composites of their base letter and a mark, as in real fonts, so
subsetting has to follow components. Everything is derived from the code points, and
the time stamps are fixed, so the same files come out on every run.
"""

import os
import sys
import unicodedata

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent

FIXED_TIME = 3786912000
CODEPOINTS = [cp for cp in range(0x20, 0x7F)] + [cp for cp in range(0xA0, 0x180)]
MARKS = {0x300: "grave", 0x301: "acute", 0x302: "circumflex", 0x303: "tilde", 0x304: "macron", 0x306: "breve",
         0x307: "dotaccent", 0x308: "dieresis", 0x30A: "ring", 0x30B: "hungarumlaut", 0x30C: "caron",
         0x327: "cedilla", 0x328: "ogonek"}

FACES = [
    # file, family, style, bold, italic, width of a glyph from its code point
    ("KorvelGoldenSans-Regular.ttf", "Korvel Golden Sans", "Regular", False, False, lambda cp: 420 + cp * 37 % 260),
    ("KorvelGoldenSans-Bold.ttf", "Korvel Golden Sans", "Bold", True, False, lambda cp: 470 + cp * 41 % 280),
    ("KorvelGoldenSerif-BoldItalic.ttf", "Korvel Golden Serif", "Bold Italic", True, True,
     lambda cp: 440 + cp * 29 % 300),
    ("KorvelGoldenMono-Regular.ttf", "Korvel Golden Mono", "Regular", False, False, lambda cp: 600),
    ("KorvelGoldenRound-Regular.ttf", "Korvel Golden Round", "Regular", False, False, lambda cp: 400 + cp * 53 % 320),
]


def glyph_name(cp):
    return "space" if cp == 0x20 else "uni%04X" % cp


def drawn(draw):
    pen = TTGlyphPen(None)
    draw(pen)
    return pen.glyph()


def rect(pen, x0, y0, x1, y1):
    pen.moveTo((x0, y0))
    pen.lineTo((x1, y0))
    pen.lineTo((x1, y1))
    pen.lineTo((x0, y1))
    pen.closePath()


def letter_shape(cp, width, slant):
    """A stem and a bar whose places follow the code point; italic faces lean."""
    top = 500 + cp * 7 % 220
    bar = 120 + cp * 13 % (top - 200)

    def draw(pen):
        s = slant
        pen.moveTo((60, 0))
        pen.lineTo((150, 0))
        pen.lineTo((150 + s * top // 1000, top))
        pen.lineTo((60 + s * top // 1000, top))
        pen.closePath()
        rect(pen, 150 + s * bar // 1000, bar, width - 60 + s * bar // 1000, bar + 70)

    return drawn(draw)


def composite(parts):
    g = Glyph()
    g.numberOfContours = -1
    g.components = []
    for name, dx, dy in parts:
        c = GlyphComponent()
        c.glyphName = name
        c.x, c.y = dx, dy
        c.flags = 0x0004
        g.components.append(c)
    return g


def decomposed(cp):
    """(base code point, mark name) for a Latin letter with one diacritic, else None."""
    parts = unicodedata.decomposition(chr(cp)).split()
    if len(parts) != 2 or parts[0].startswith("<"):
        return None
    base, mark = int(parts[0], 16), int(parts[1], 16)
    if base not in CODEPOINTS or mark not in MARKS or decomposed(base):
        return None
    return base, MARKS[mark]


def build(path, family, style, bold, italic, width_of):
    slant = 180 if italic else 0
    order = [".notdef"] + [glyph_name(cp) for cp in CODEPOINTS] + list(MARKS.values())
    glyphs = {".notdef": drawn(lambda p: rect(p, 50, 0, 450, 700))}
    metrics = {".notdef": (500, 50)}
    for name in MARKS.values():
        glyphs[name] = drawn(lambda p, h=sum(map(ord, name)) % 90: rect(p, 150, 760 + h, 330, 850 + h))
        metrics[name] = (0, 150)
    for cp in CODEPOINTS:
        name = glyph_name(cp)
        width = width_of(cp) + (40 if bold else 0)
        if cp in (0x20, 0xA0):
            glyphs[name] = Glyph()
            metrics[name] = (250 if width_of(cp) != 600 else 600, 0)
            continue
        parts = decomposed(cp)
        if parts:
            base, mark = parts
            glyphs[name] = composite([(glyph_name(base), 0, 0), (mark, (width_of(base) - 480) // 2, 0)])
            metrics[name] = (width_of(base) + (40 if bold else 0), 60)
        else:
            glyphs[name] = letter_shape(cp, width, slant)
            metrics[name] = (width, 60)
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({cp: glyph_name(cp) for cp in CODEPOINTS})
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=880, descent=-220)
    ps = family.replace(" ", "") + "-" + style.replace(" ", "")
    fb.setupNameTable({"familyName": family, "styleName": style, "psName": ps, "fullName": family + " " + style,
                       "uniqueFontIdentifier": ps + " (Korvel test font)"})
    fs_selection = (0x20 if bold else 0) | (0x01 if italic else 0) or 0x40
    fb.setupOS2(sTypoAscender=880, sTypoDescender=-220, usWinAscent=950, usWinDescent=250, sCapHeight=700,
                sxHeight=500, usWeightClass=700 if bold else 400, fsSelection=fs_selection, version=4)
    fb.setupPost(isFixedPitch=1 if width_of(0x41) == width_of(0x69) == 600 else 0, italicAngle=-10 if italic else 0)
    fb.font["head"].macStyle = (1 if bold else 0) | (2 if italic else 0)
    fb.font["head"].created = FIXED_TIME
    fb.font["head"].modified = FIXED_TIME
    fb.font.recalcTimestamp = False
    fb.save(path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "fonts")
    os.makedirs(out, exist_ok=True)
    for file, family, style, bold, italic, width_of in FACES:
        build(os.path.join(out, file), family, style, bold, italic, width_of)


if __name__ == "__main__":
    main()
