#!/usr/bin/python3
"""Builds the small fonts the PDF font tests use (run with an interpreter that has fontTools).

    /usr/bin/python3 tests/pdf/make_test_fonts.py [OUTDIR]     (default: tests/pdf/fonts)

korvel-test.ttf    TrueType, long loca, unpadded glyphs: .notdef, space, A, B (data of odd
                   length), acute, Aacute (composite of A and acute), gclef (U+1D11E).
upem0.ttf          korvel-test.ttf with head.unitsPerEm patched to 0.
maconly.ttf        A and B mapped only through a Macintosh (1/0) format 0 cmap.
badcomponent.ttf   'C' is a composite whose second component is glyph 3 while maxp says
                   the font has 3 glyphs (0..2).
korvel-test.otf    OpenType with CFF outlines (sfnt OTTO).
korvel-cid.otf     OpenType with a CID-keyed CFF table (ROS Adobe-Identity-0) whose CIDs
                   differ from the glyph indices: .notdef (CID 0), space (1), A (34, a
                   box in the lower part of the em), B (35, a box in the upper part) and
                   U+65E5 (1200, a large box).
"""

import os
import struct
import sys

from fontTools.cffLib import FDArrayIndex, FDSelect, FontDict
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent

FIXED_TIME = 3786912000  # a fixed head.created/modified so output bytes do not change


def box(pen, x0, y0, x1, y1):
    pen.moveTo((x0, y0))
    pen.lineTo((x1, y0))
    pen.lineTo((x1, y1))
    pen.lineTo((x0, y1))
    pen.closePath()


def tt_glyph(draw):
    pen = TTGlyphPen(None)
    draw(pen)
    return pen.glyph()


def composite(parts):
    g = Glyph()
    g.numberOfContours = -1
    g.components = []
    for name, dx, dy in parts:
        c = GlyphComponent()
        c.glyphName = name
        c.x, c.y = dx, dy
        c.flags = 0x0004  # ROUND_XY_TO_GRID; ARG_1_AND_2_ARE_WORDS is set on compile as needed
        g.components.append(c)
    return g


def odd_glyph(glyf_table):
    """A simple glyph whose compiled data has an odd length."""
    for top in range(600, 760, 7):
        g = tt_glyph(lambda p: (p.moveTo((50, 0)), p.lineTo((450, 0)), p.lineTo((250, top)), p.closePath()))
        if len(g.compile(glyf_table, True)) % 2 == 1:
            return g
    raise SystemExit("no odd-length glyph found")


def finish(fb, path, tt=True, family="Korvel Test", ps_name="KorvelTest-Regular"):
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular", "psName": ps_name})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=900, usWinDescent=250, sCapHeight=700,
                version=4)
    fb.setupPost()
    fb.font["head"].created = FIXED_TIME
    fb.font["head"].modified = FIXED_TIME
    if tt:
        fb.font["glyf"].padding = 0
    fb.font.recalcTimestamp = False
    fb.save(path)


def build_truetype(path):
    order = [".notdef", "space", "A", "B", "acute", "Aacute", "gclef"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x20: "space", 0x41: "A", 0x42: "B", 0xC1: "Aacute", 0x1D11E: "gclef"})
    glyphs = {
        ".notdef": tt_glyph(lambda p: box(p, 50, 0, 450, 700)),
        "space": tt_glyph(lambda p: None),
        "A": tt_glyph(lambda p: box(p, 20, 0, 580, 700)),
        "B": None,
        "acute": tt_glyph(lambda p: box(p, 200, 750, 400, 900)),
        "Aacute": composite([("A", 0, 0), ("acute", 50, 0)]),
        "gclef": tt_glyph(lambda p: box(p, 100, -200, 500, 900)),
    }
    fb.setupGlyf({k: v for k, v in glyphs.items() if v is not None} | {"B": Glyph()})
    glyphs["B"] = odd_glyph(fb.font["glyf"])
    fb.font["glyf"]["B"] = glyphs["B"]
    fb.setupHorizontalMetrics({".notdef": (500, 50), "space": (250, 0), "A": (600, 20), "B": (500, 50),
                               "acute": (333, 200), "Aacute": (600, 20), "gclef": (700, 100)})
    finish(fb, path)


def build_cff(path):
    order = [".notdef", "space", "A", "B"]
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x20: "space", 0x41: "A", 0x42: "B"})
    charstrings = {}
    for name, rect, adv in ((".notdef", (50, 0, 450, 700), 500), ("space", None, 250),
                            ("A", (20, 0, 580, 700), 600), ("B", (50, 0, 450, 700), 500)):
        pen = T2CharStringPen(adv, None)
        if rect:
            box(pen, *rect)
        charstrings[name] = pen.getCharString()
    fb.setupCFF("KorvelTest-Regular", {"FullName": "Korvel Test"}, charstrings, {})
    fb.setupHorizontalMetrics({".notdef": (500, 50), "space": (250, 0), "A": (600, 20), "B": (500, 50)})
    finish(fb, path, tt=False)


def build_cid_keyed(path):
    # (CID, code point, outline box, advance) in glyph index order.
    glyphs = [(0, None, (50, 0, 450, 700), 500), (1, 0x20, None, 250), (34, 0x41, (50, 0, 550, 300), 600),
              (35, 0x42, (50, 400, 550, 700), 600), (1200, 0x65E5, (100, 0, 900, 800), 1000)]
    # fontTools names the glyphs of a CID-keyed font "cidNNNNN" and writes those
    # numbers as the charset's CIDs.
    order = [".notdef" if cid == 0 else "cid%05d" % cid for cid, _, _, _ in glyphs]
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({cp: order[i] for i, (_, cp, _, _) in enumerate(glyphs) if cp})
    charstrings = {}
    for name, (_, _, rect, adv) in zip(order, glyphs):
        pen = T2CharStringPen(adv, None)
        if rect:
            box(pen, *rect)
        charstrings[name] = pen.getCharString()
    fb.setupCFF("KorvelCID-Regular", {"FullName": "Korvel CID"}, charstrings, {})
    fb.setupHorizontalMetrics({name: (adv, rect[0] if rect else 0) for name, (_, _, rect, adv) in zip(order, glyphs)})
    # Re-key the name-keyed CFF: ROS, CIDCount, one font dict holding the Private
    # dict, and an FDSelect that gives every glyph that font dict.
    top = fb.font["CFF "].cff.topDictIndex[0]
    private = top.Private
    top.ROS = ("Adobe", "Identity", 0)
    top.CIDCount = glyphs[-1][0] + 1
    fd = FontDict()
    fd.Private = private
    fd.FontName = "KorvelCID-Regular-Identity"
    top.FDArray = FDArrayIndex()
    top.FDArray.append(fd)
    top.FDSelect = FDSelect(format=3)
    for name in order:
        top.FDSelect.append(0)
        top.CharStrings[name].private = private
    del top.Private
    top.rawDict.pop("Private", None)
    finish(fb, path, tt=False, family="Korvel CID", ps_name="KorvelCID-Regular")


def patch_table(path, tag, offset, fmt, value):
    data = bytearray(open(path, "rb").read())
    num = struct.unpack(">H", data[4:6])[0]
    for i in range(num):
        rec = 12 + 16 * i
        if data[rec:rec + 4] == tag.encode("latin-1"):
            start = struct.unpack(">I", data[rec + 8:rec + 12])[0]
            struct.pack_into(fmt, data, start + offset, value)
            open(path, "wb").write(bytes(data))
            return
    raise SystemExit("no table " + tag)


def build_mac_only(path):
    order = [".notdef", "A", "B"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x41: "A"})
    fb.setupGlyf({".notdef": tt_glyph(lambda p: box(p, 50, 0, 450, 700)),
                  "A": tt_glyph(lambda p: box(p, 20, 0, 580, 700)),
                  "B": tt_glyph(lambda p: box(p, 50, 0, 450, 700))})
    fb.setupHorizontalMetrics({".notdef": (500, 50), "A": (600, 20), "B": (550, 50)})
    mac = CmapSubtable.newSubtable(0)
    mac.platformID, mac.platEncID, mac.language = 1, 0, 0
    mac.cmap = {0x41: "A", 0x42: "B"}
    cmap = newTable("cmap")
    cmap.tableVersion = 0
    cmap.tables = [mac]
    fb.font["cmap"] = cmap
    finish(fb, path)


def build_bad_component(path):
    order = [".notdef", "A", "C", "dummy"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x41: "A", 0x43: "C"})
    fb.setupGlyf({".notdef": tt_glyph(lambda p: box(p, 50, 0, 450, 700)),
                  "A": tt_glyph(lambda p: box(p, 20, 0, 580, 700)),
                  "C": composite([("A", 0, 0), ("dummy", 0, 0)]),
                  "dummy": tt_glyph(lambda p: box(p, 0, 0, 100, 100))})
    fb.setupHorizontalMetrics({".notdef": (500, 50), "A": (600, 20), "C": (600, 20), "dummy": (100, 0)})
    finish(fb, path)
    patch_table(path, "maxp", 4, ">H", 3)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "fonts")
    os.makedirs(out, exist_ok=True)
    build_truetype(os.path.join(out, "korvel-test.ttf"))
    data = open(os.path.join(out, "korvel-test.ttf"), "rb").read()
    open(os.path.join(out, "upem0.ttf"), "wb").write(data)
    patch_table(os.path.join(out, "upem0.ttf"), "head", 18, ">H", 0)
    build_mac_only(os.path.join(out, "maconly.ttf"))
    build_bad_component(os.path.join(out, "badcomponent.ttf"))
    build_cff(os.path.join(out, "korvel-test.otf"))
    build_cid_keyed(os.path.join(out, "korvel-cid.otf"))
    # The checks below make sure the fonts still have the shapes the tests rely on.
    tt = TTFont(os.path.join(out, "korvel-test.ttf"))
    assert tt["head"].indexToLocFormat == 1, "long loca expected"
    loca = tt["loca"]
    b = tt.getGlyphID("B")
    assert (loca[b + 1] - loca[b]) % 2 == 1, "B must have odd length"
    assert TTFont(os.path.join(out, "korvel-test.otf")).sfntVersion == "OTTO"
    cid = TTFont(os.path.join(out, "korvel-cid.otf"))
    top = cid["CFF "].cff.topDictIndex[0]
    assert top.ROS == ("Adobe", "Identity", 0) and not hasattr(top, "Private"), "CID-keyed CFF expected"
    assert cid.getGlyphOrder() == [".notdef", "cid00001", "cid00034", "cid00035", "cid01200"]


if __name__ == "__main__":
    main()
