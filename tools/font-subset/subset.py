#!/usr/bin/env python3
"""Cuts the fonts down to what the panel shows.

usage: subset.py text FAMILY OUT_DIR FONT...
       subset.py icons OUT_FILE CODEPOINTS FONT SOURCE...
       subset.py styled SUFFIX FAMILY OUT_FILE CODEPOINTS_OUT FONT SOURCE...

text: each FONT (an OpenType file of one weight) is written to OUT_DIR with the same outlines, hints,
metrics and default layout features, but only the glyphs that English, Vietnamese and the other
Western European languages need (and those the kept features reach). A font a quarter of the size
is mapped, parsed and shaped for a quarter of the memory; a rarer character falls back to another
font, as it would for any typeface. The family is renamed so that the subset never stands in for
(or is shadowed by) a complete copy installed on the machine.

icons: the icon FONT with only the glyphs whose names (from the CODEPOINTS list, "name": hex)
appear as string literals in the SOURCE files, with or without a style suffix; a few words that
happen to be icon names too are kept for nothing, at a few hundred bytes each.

styled: the icon FONT of one style (Material Icons Outlined, say) with only the glyphs whose names
appear in the SOURCE files as string literals with the style's SUFFIX ("_outlined"), under the
family FAMILY; each name is looked up through the font's own name ligatures. CODEPOINTS_OUT lists
the names kept and their code points in the cut font, in the form of the CODEPOINTS list. A name
the font does not have is an error: it would draw another style's glyph.
"""
import os
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

# Inclusive ranges of code points.
KEPT = [
    (0x0020, 0x007E),  # ASCII
    (0x00A0, 0x017F),  # Latin-1, Latin Extended-A
    (0x01A0, 0x01A1),  # O with horn
    (0x01AF, 0x01B0),  # U with horn
    (0x0300, 0x0309),  # combining grave, acute, circumflex, tilde, ..., hook above
    (0x031B, 0x031B),  # combining horn
    (0x0323, 0x0323),  # combining dot below
    (0x1EA0, 0x1EF9),  # the precomposed Vietnamese letters
    (0x2010, 0x2027),  # dashes, quotes, bullets, ellipsis
    (0x2030, 0x203A),  # per mille, primes, angle quotes
    (0x20AB, 0x20AC),  # dong, euro
    (0x2122, 0x2122),  # trade mark
    (0x2190, 0x2193),  # arrows
    (0x2212, 0x2212),  # minus
    (0x2713, 0x2713),  # check mark
    (0xFFFD, 0xFFFD),  # replacement character
]

# Fractions are built only around U+2044, which is not kept.
UNUSED_FEATURES = {"frac", "numr", "dnom"}


def rename(font, family):
    """Replaces the family in every name record and in the CFF table."""
    old = font["name"].getDebugName(16) or font["name"].getDebugName(1)
    old_ps = old.replace(" ", "")
    new_ps = family.replace(" ", "")
    for record in font["name"].names:
        text = record.toUnicode()
        if record.nameID in (1, 4, 16, 18, 21) and text.startswith(old):
            record.string = family + text[len(old):]
        elif record.nameID in (3, 6, 20) and old_ps in text:
            record.string = text.replace(old_ps, new_ps)
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [name.replace(old_ps, new_ps) for name in cff.fontNames]
        top = cff.topDictIndex[0]
        for key in ("FamilyName", "FullName"):
            value = getattr(top, key, None)
            if value and value.startswith(old):
                setattr(top, key, family + value[len(old):])


def options():
    o = subset.Options()
    o.name_IDs = ["*"]
    o.name_languages = ["*"]
    o.name_legacy = True
    o.notdef_outline = True
    o.glyph_names = False
    o.layout_features = [f for f in o.layout_features if f not in UNUSED_FEATURES]
    return o


def save(font, target):
    os.makedirs(os.path.dirname(target) or ".", exist_ok=True)
    font.save(target + ".tmp")
    os.replace(target + ".tmp", target)


def text(family, out_dir, sources):
    unicodes = set()
    for first, last in KEPT:
        unicodes.update(range(first, last + 1))
    for source in sources:
        font = TTFont(source)
        subsetter = subset.Subsetter(options())
        subsetter.populate(unicodes=unicodes)
        subsetter.subset(font)
        rename(font, family)
        base, ext = os.path.splitext(os.path.basename(source))
        style = base.split("-", 1)[-1]
        save(font, os.path.join(out_dir, family.replace(" ", "") + "-" + style + ext))


def icons(out_file, codepoints, source, code_files):
    names = {}
    with open(codepoints, encoding="utf-8") as f:
        for line in f:
            m = re.match(r'\s*"([a-z0-9_]+)": ([0-9a-f]+),?$', line)
            if m:
                names[m.group(1)] = int(m.group(2), 16)
    used = set()
    for path in code_files:
        with open(path, encoding="utf-8") as f:
            for literal in re.findall(r'"([a-z0-9_]+)"', f.read()):
                for suffix in ("", "_outlined", "_rounded", "_sharp"):
                    if literal.endswith(suffix):
                        base = literal[: len(literal) - len(suffix)] if suffix else literal
                        if base in names:
                            used.add(names[base])
                            break
    font = TTFont(source)
    o = options()
    o.layout_features = []  # glyphs are found by code point; the name ligatures are not used
    subsetter = subset.Subsetter(o)
    subsetter.populate(unicodes=used)
    subsetter.subset(font)
    save(font, out_file)


def ligature_glyph(font, name):
    """The glyph that the font's ligatures make of the characters of `name`, or None."""
    cmap = font.getBestCmap()
    chars = []
    for ch in name:
        glyph = cmap.get(ord(ch))
        if glyph is None:
            return None
        chars.append(glyph)
    if "GSUB" not in font:
        return None
    for lookup in font["GSUB"].table.LookupList.Lookup:
        for table in lookup.SubTable:
            if lookup.LookupType == 7:
                table = table.ExtSubTable
            ligatures = getattr(table, "ligatures", None)
            if not ligatures:
                continue
            for ligature in ligatures.get(chars[0], []):
                if list(ligature.Component) == chars[1:]:
                    return ligature.LigGlyph
    return None


def styled(suffix, family, out_file, codepoints_out, source, code_files):
    wanted = set()
    for path in code_files:
        with open(path, encoding="utf-8") as f:
            for literal in re.findall(r'"([a-z0-9_]+)"', f.read()):
                if literal.endswith(suffix) and len(literal) > len(suffix):
                    wanted.add(literal[: -len(suffix)])
    font = TTFont(source, recalcTimestamp=False)  # the same cut from the same source
    by_glyph = {}
    for code, glyph in sorted(font.getBestCmap().items()):
        if code > 0x7F:  # the private-use code point, not a letter of the name
            by_glyph.setdefault(glyph, code)
    kept = {}
    missing = []
    for name in sorted(wanted):
        glyph = ligature_glyph(font, name)
        if glyph is None or glyph not in by_glyph:
            missing.append(name)
        else:
            kept[name] = by_glyph[glyph]
    if missing:
        sys.stderr.write(f"{source} has no glyph for: {', '.join(missing)}\n")
        return 1
    o = options()
    o.layout_features = []
    subsetter = subset.Subsetter(o)
    subsetter.populate(unicodes=set(kept.values()))
    subsetter.subset(font)
    rename(font, family)
    font.flavor = None  # a plain OpenType file, whatever web wrapping the source came in
    save(font, out_file)
    with open(codepoints_out + ".tmp", "w", encoding="utf-8") as f:
        f.write(f"// The glyphs of {os.path.basename(out_file)} by name (tools/font-subset).\n")
        for name, code in sorted(kept.items()):
            f.write(f'\t"{name}": {code:x},\n')
    os.replace(codepoints_out + ".tmp", codepoints_out)
    return 0


def main(argv):
    if len(argv) >= 5 and argv[1] == "text":
        text(argv[2], argv[3], argv[4:])
        return 0
    if len(argv) >= 6 and argv[1] == "icons":
        icons(argv[2], argv[3], argv[4], argv[5:])
        return 0
    if len(argv) >= 8 and argv[1] == "styled":
        return styled(argv[2], argv[3], argv[4], argv[5], argv[6], argv[7:])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
