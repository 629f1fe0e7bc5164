#!/usr/bin/env python3
"""Writes an N-page text PDF like the benches' numbered-lines book: 45 lines a page.

Each page also carries a band of colour across its top, red, green and blue
in turn (page n: BAND_COLOURS[(n - 1) % 3]), so an on-screen probe can tell
which page shows from its pixels."""
import sys


# The bands' colours as PDF fill values and as the probe's RRGGBB.
BAND_COLOURS = [(b"0.9 0.1 0.1", "E61A1A"), (b"0.1 0.7 0.1", "1AB31A"), (b"0.1 0.1 0.9", "1A1AE6")]


def main(path, pages):
    objects = []  # object bodies, numbered from 1

    def add(body):
        objects.append(body)
        return len(objects)

    font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    pages_id = len(objects) + 1 + 2 * pages  # reserved after the page objects
    kids = []
    for page in range(1, pages + 1):
        band = BAND_COLOURS[(page - 1) % len(BAND_COLOURS)][0]
        lines = [b"q " + band + b" rg 0 822 595 20 re f Q", b"BT /F1 11 Tf 50 800 Td 14 TL"]
        for line in range(1, 46):
            text = ("Page %d, ligne %d : un texte assez long pour remplir la largeur de la page."
                    % (page, line)).encode("cp1252")
            lines.append(b"(" + text + b") '")
        lines.append(b"ET")
        stream = b"\n".join(lines)
        content = add(b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream")
        kids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 595 842] "
                        b"/Resources << /Font << /F1 %d 0 R >> >> /Contents %d 0 R >>"
                        % (pages_id, font, content)))
    add(b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % k for k in kids)
        + b"] /Count %d >>" % pages)
    catalog = add(b"<< /Type /Catalog /Pages %d 0 R >>" % pages_id)
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, catalog, xref)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    if sys.argv[1] == "--colours":
        print(" ".join(hex for _, hex in BAND_COLOURS))
    else:
        main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 1000)
