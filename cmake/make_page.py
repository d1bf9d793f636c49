#!/usr/bin/env python3
"""Makes docview.html, the viewer as one web page: the page template with the presenter (and the
scripts it uses, before it), the Emscripten loader and the WebAssembly module (base64) inlined,
and the PC font (a PSF console font, base64). The module carries the document areas and the
help area, empty; docpack --html fills them in place, as it fills an executable's.

The optimiser leaves runs of zero bytes out of the module's data (memory starts zeroed): the
help area, empty, would be its marker alone. Its segment is given its zeros back, so that the
whole area lies in the file where docpack finds it.
"""
import argparse
import base64
import gzip
import json
import os
import sys

DATA_SECTION = 11


def help_area(layout_path):
    """The help area's marker and size (after the marker), from the areas' layout that the
    build writes (docview_layout, from src/doc/embedded_areas.h)."""
    with open(layout_path, encoding="utf-8") as f:
        area = json.load(f)["help_area"]
    return bytes.fromhex(area["marker"]), area["bytes"]


def leb(data, at, signed=False):
    """A LEB128 number at data[at]: its value and the offset after it."""
    value = shift = 0
    while True:
        b = data[at]
        at += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if b < 0x80:
            if signed and b & 0x40:
                value -= 1 << shift
            return value, at


def put_uleb(value):
    out = bytearray()
    while True:
        b = value & 0x7F
        value >>= 7
        if value:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def restore_help_area(module, marker, area_bytes):
    """The module with the segment that holds the help marker extended by the zeros that the
    area needs; the module as it was when the area is whole already."""
    at = 8
    while at < len(module):
        section_id = module[at]
        size, body_at = leb(module, at + 1)
        if section_id != DATA_SECTION:
            at = body_at + size
            continue
        count, pos = leb(module, body_at)
        segments = []  # (start of the segment's entry, of its bytes, its length, its address)
        for _ in range(count):
            entry_at = pos
            flags, pos = leb(module, pos)
            address = None
            if flags in (0, 2):
                if flags == 2:
                    _, pos = leb(module, pos)
                if module[pos] != 0x41:  # i32.const
                    raise SystemExit("make_page: a data segment with an offset that is not a constant")
                address, pos = leb(module, pos + 1, signed=True)
                if module[pos] != 0x0B:
                    raise SystemExit("make_page: a data segment offset expression of more than one constant")
                pos += 1
            length, bytes_at = leb(module, pos)
            segments.append((entry_at, pos, bytes_at, length, address))
            pos = bytes_at + length
        for entry_at, length_at, bytes_at, length, address in segments:
            found = module.find(marker, bytes_at, bytes_at + length)
            if found < 0:
                continue
            needed = found - bytes_at + len(marker) + area_bytes
            if needed <= length:
                return module
            end = address + needed
            for _, _, _, other_length, other_address in segments:
                if other_address is not None and other_address != address and address < other_address < end:
                    raise SystemExit("make_page: other data lies where the help area's zeros belong")
            entry = module[entry_at:length_at] + put_uleb(needed) + module[bytes_at:bytes_at + length] + \
                bytes(needed - length)
            new_body = module[body_at:entry_at] + entry + module[bytes_at + length:body_at + size]
            return module[:at + 1] + put_uleb(len(new_body)) + new_body + module[body_at + size:]
        raise SystemExit("make_page: the module holds no help area")
    raise SystemExit("make_page: the module has no data section")


def inline_script(text, what):
    # A script element ends at the first "</script"; inside JavaScript "<\/" means the same.
    return text.replace("</script", "<\\/script").replace("<!--", "<\\!--")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--template", required=True)
    ap.add_argument("--presenter", required=True, nargs="+",
                    help="the page's scripts, in the order they run (the presenter last)")
    ap.add_argument("--js", required=True, help="the Emscripten loader; its .wasm lies beside it")
    ap.add_argument("--font", required=True, help="a PSF font, gzip-compressed or not")
    ap.add_argument("--layout", required=True, help="the areas' layout (generated/layout.json in the build)")
    ap.add_argument("-o", dest="out", required=True)
    args = ap.parse_args()

    with open(args.template, encoding="utf-8") as f:
        page = f.read()
    presenter = ""
    for script in args.presenter:
        with open(script, encoding="utf-8") as f:
            presenter += f.read()
    with open(args.js, encoding="utf-8") as f:
        loader = f.read()
    with open(os.path.splitext(args.js)[0] + ".wasm", "rb") as f:
        wasm = restore_help_area(f.read(), *help_area(args.layout))
    with open(args.font, "rb") as f:
        font = f.read()
    if font[:2] == b"\x1f\x8b":
        font = gzip.decompress(font)

    parts = {
        "@TITLE@": "docview",
        "@FONT@": base64.b64encode(font).decode("ascii"),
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
