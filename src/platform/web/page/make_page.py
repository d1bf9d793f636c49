#!/usr/bin/env python3
"""Makes docview.html, the viewer as one web page: the page template with the presenter, the
Emscripten loader and the WebAssembly module (base64) inlined, and the PC font (a PSF console
font, base64). The module carries the document areas, empty; docpack --html fills them.
"""
import argparse
import base64
import gzip
import os
import sys


def inline_script(text, what):
    # A script element ends at the first "</script"; inside JavaScript "<\/" means the same.
    return text.replace("</script", "<\\/script").replace("<!--", "<\\!--")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--template", required=True)
    ap.add_argument("--presenter", required=True)
    ap.add_argument("--js", required=True, help="the Emscripten loader; its .wasm lies beside it")
    ap.add_argument("--font", required=True, help="a PSF font, gzip-compressed or not")
    ap.add_argument("-o", dest="out", required=True)
    args = ap.parse_args()

    with open(args.template, encoding="utf-8") as f:
        page = f.read()
    with open(args.presenter, encoding="utf-8") as f:
        presenter = f.read()
    with open(args.js, encoding="utf-8") as f:
        loader = f.read()
    with open(os.path.splitext(args.js)[0] + ".wasm", "rb") as f:
        wasm = f.read()
    with open(args.font, "rb") as f:
        font = f.read()
    if font[:2] == b"\x1f\x8b":
        font = gzip.decompress(font)

    parts = {
        "@TITLE@": "docview",
        "@FONT@": base64.b64encode(font).decode("ascii"),
        "@HELP@": "",
        "@WASM@": base64.b64encode(wasm).decode("ascii"),
        "@PRESENTER@": inline_script(presenter, "presenter"),
        "@JS@": inline_script(loader, "loader"),
    }
    # One pass, so that nothing inlined is taken for a placeholder.
    out, i = [], 0
    while True:
        j = page.find("@", i)
        if j < 0:
            out.append(page[i:])
            break
        k = page.find("@", j + 1)
        key = page[j:k + 1] if k > j else None
        if key in parts:
            out.append(page[i:j])
            out.append(parts[key])
            i = k + 1
        else:
            out.append(page[i:j + 1])
            i = j + 1
    tmp = args.out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write("".join(out))
    os.replace(tmp, args.out)


if __name__ == "__main__":
    sys.exit(main())
