#!/usr/bin/env python3
# Writes a game folder holding a branching novel of about the given number of lines (chapters of message lines with
# line and page waits, layer tags, variables, an if/else, labels and links), for measuring the start with
# measure_launch.sh: either in one scenario file, or with its chapters split over files of about a given size.
# With --labels, every page begins with a label of its own (a story whose pages are jumped to by name).
# Usage: make_long_novel.py <folder> <lines> [--split LINES] [--charset utf-8|sjis] [--labels]
import argparse
import os

HELLO = "\u300cこんにちは\u300d"


def chapter_text(chapter, here, file_of, labels=False):
    """The 36 lines of one chapter (42 with labels), written into the file here; file_of(n) is the file that holds
    chapter n."""
    c = str(chapter)
    out = ["*chapter%s" % c, "[lyc id=10 file=image/bg%d.png]" % (chapter % 20),
           "[lyc id=20 file=image/girl%d.png left=%d top=40]" % (chapter % 5, 100 + chapter % 200), "[flip]"]
    for page in range(6):
        if labels:
            out.append("*chapter%sp%d" % (c, page))
        out.append("The rain kept on falling over the harbour town, page %d of chapter %s.[r]" % (page, c))
        out.append(HELLO + " and she turned to look at the sea once more.@")
        out.append("[var name=f.seen%d data=%d]" % (chapter % 50, page))
        out.append("Nobody answered; the lamps went out one by one.[rp]")
    out.append('[if exp="f.seen%d==3"]' % (chapter % 50))
    out.append("[se file=sound/bell.ogg volume=80]")
    out += ["[else]", "[wait time=200]", "[/if]"]
    following = file_of(chapter + 1)
    out.append("[link %slabel=chapter%d]Go on[/link][rt]" % ("" if following == here else "file=%s " % following,
                                                               chapter + 1))
    out.append("[link %slabel=title]Back to the title[/link]" % ("" if here == "main.iet" else "file=main.iet "))
    out.append("[stop]")
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("lines", type=int)
    parser.add_argument("--split", type=int, default=0, help="about this many lines a chapter file (0: one file)")
    parser.add_argument("--charset", default="utf-8", choices=["utf-8", "sjis"])
    parser.add_argument("--labels", action="store_true", help="a label before every page")
    args = parser.parse_args()
    encoding = "utf-8" if args.charset == "utf-8" else "shift_jis"
    os.makedirs(args.folder, exist_ok=True)
    with open(os.path.join(args.folder, "system.ini"), "w", newline="\n") as ini:
        ini.write("[WINDOWS]\nWIDTH=640\nHEIGHT=480\nCHARSET=%s\n" % ("utf-8" if args.charset == "utf-8" else "sjis"))

    head = ["[&linetag allow=0]", "*title", "[lyc id=10 width=640 height=480 color=ff203040]", "[flip]"]
    chapter_lines = 42 if args.labels else 36
    chapters = max(1, (args.lines - 8) // chapter_lines)
    per_file = max(1, args.split // chapter_lines) if args.split else 0

    def file_of(chapter):
        if not per_file or chapter > chapters:
            return "main.iet"
        return "part%d.iet" % ((chapter - 1) // per_file + 1)

    first = file_of(1)
    head += ["[link %slabel=chapter1]Begin[/link]" % ("" if first == "main.iet" else "file=%s " % first), "[stop]"]
    files = {"main.iet": head}
    for chapter in range(1, chapters + 1):
        here = file_of(chapter)
        # Each file is read by a parser of its own: the line-tag setting is given again.
        files.setdefault(here, ["[&linetag allow=0]"])
        files[here] += chapter_text(chapter, here, file_of, args.labels)
    files["main.iet"] += ["*chapter%d" % (chapters + 1), "[exit]"]
    for name, lines in files.items():
        with open(os.path.join(args.folder, name), "w", encoding=encoding, newline="\n") as out:
            out.write("\n".join(lines) + "\n")
    print("%d files, %d lines" % (len(files), sum(len(lines) for lines in files.values())))


if __name__ == "__main__":
    main()
