#!/usr/bin/python3
"""Makes the program's help page, Brindlewick7.htm, from the README.

The page is the README's user guide in French: the sub-sections ("###",
one per menu) of the section whose heading is "## Guide de l'utilisateur",
up to the next "## " heading. The build runs `scripts/make-help-page.py README.md
build/shell/Brindlewick7.htm`, so Aide > Informations (F1) finds the page
beside the program. The Markdown is the README's own plain subset:
paragraphs, "- " lists (continued by indented lines), `code`, **bold** and
"quoted" captions; everything else is text, escaped.
"""
import html
import os
import re
import sys

GUIDE = "## Guide de l'utilisateur"

STYLE = """
body { font-family: "DejaVu Sans", sans-serif; font-size: 10pt; margin: 0; color: #222; }
header { background: #2b4a7a; color: white; padding: 12px 24px; }
header h1 { margin: 0; font-size: 16pt; }
nav { float: left; width: 190px; padding: 12px 16px; }
nav a { display: block; padding: 2px 0; color: #2b4a7a; text-decoration: none; }
main { margin-left: 222px; padding: 4px 24px 24px 8px; max-width: 52em; }
h2 { border-bottom: 1px solid #aab; padding-bottom: 2px; color: #2b4a7a; }
code { background: #eef; padding: 0 2px; }
li { margin: 2px 0; }
"""


def inline(text):
    out = []
    for i, part in enumerate(re.split(r"(`[^`]*`)", text)):
        if i % 2:
            out.append("<code>" + html.escape(part[1:-1]) + "</code>")
        else:
            part = html.escape(part, quote=False)
            out.append(re.sub(r"\*\*([^*]+)\*\*", r"<strong>\1</strong>", part))
    return "".join(out)


def anchor(title):
    plain = title.lower()
    for a, b in (("àâ", "a"), ("éèêë", "e"), ("îï", "i"), ("ô", "o"), ("ùû", "u"), ("ç", "c")):
        for c in a:
            plain = plain.replace(c, b)
    return re.sub(r"[^a-z0-9]+", "-", plain).strip("-") or "section"


def guide_lines(readme):
    lines = readme.splitlines()
    try:
        start = next(i for i, l in enumerate(lines) if l.strip() == GUIDE)
    except StopIteration:
        sys.exit("make-help-page.py: no \"%s\" section in the README" % GUIDE)
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
    # What comes before the first section speaks of the page itself.
    first = next((i for i in range(start + 1, end) if lines[i].startswith("### ")), end)
    return lines[first:end]


def convert(lines):
    """Blocks of the guide as HTML, and the (anchor, title) of each section."""
    body, sections = [], []
    para, items = [], []

    def flush():
        if para:
            body.append("<p>" + inline(" ".join(para)) + "</p>")
            para.clear()
        if items:
            body.append("<ul>\n" + "\n".join("<li>" + inline(" ".join(i)) + "</li>" for i in items) + "\n</ul>")
            items.clear()

    for line in lines:
        stripped = line.strip()
        if line.startswith("### "):
            flush()
            title = line[4:].strip()
            ident = anchor(title)
            sections.append((ident, title))
            body.append('<h2 id="%s">%s</h2>' % (ident, inline(title)))
        elif not stripped:
            flush()
        elif line.startswith("- "):
            if para:
                flush()
            items.append([line[2:].strip()])
        elif items and line.startswith("  "):
            items[-1].append(stripped)
        else:
            if items:
                flush()
            para.append(stripped)
    flush()
    return body, sections


def main(readme_path, out_path):
    with open(readme_path, encoding="utf-8") as f:
        lines = guide_lines(f.read())
    body, sections = convert(lines)
    nav = "\n".join('<a href="#%s">%s</a>' % (i, inline(t)) for i, t in sections)
    page = (
        "<!DOCTYPE html>\n<html lang=\"fr\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Aide de Brindlewick</title>\n<style>%s</style>\n</head>\n<body>\n"
        "<header><h1>Aide de Brindlewick</h1></header>\n<nav>\n%s\n</nav>\n<main>\n%s\n</main>\n</body>\n</html>\n"
        % (STYLE, nav, "\n".join(body)))
    temp = out_path + ".tmp"
    with open(temp, "w", encoding="utf-8") as f:
        f.write(page)
    os.replace(temp, out_path)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: make-help-page.py README.md OUTPUT.htm")
    main(sys.argv[1], sys.argv[2])
