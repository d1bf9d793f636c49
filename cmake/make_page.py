#!/usr/bin/env python3
"""Makes docview.html, the viewer as one web page: the page template with the boot script
(loading.js) inlined, and the presenter with the Emscripten loader (the page's scripts), the
WebAssembly module and the PC font (a PSF console font) carried compressed (zlib) and written as
page text (below); the boot script unpacks the scripts and runs them as inline scripts. Every
script is minified, and the Content-Security-Policy names each one and the page's style by its
hash. The module carries the document areas and the help area, empty; docpack --html fills them
in place, as it fills an executable's, and compresses the module again
(src/docpack/image/page.cpp reads and writes the same form).

Page text: binary data as characters that mean the same in any ASCII-based encoding and that a
script element's text keeps as they are: 0x01 to 0x7F without CR (the parser makes it LF) and
"<" (which could close the element). Each group of up to six bytes, as a big-endian number, is
one more digit than bytes in base 125, most significant first.

The optimiser leaves runs of zero bytes out of the module's data (memory starts zeroed): the
help area, empty, would be its marker alone. Its segment is given its zeros back, so that the
whole area lies in the file where docpack finds it.
"""
import argparse
import base64
import gzip
import hashlib
import json
import os
import subprocess
import sys
import zlib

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


PAGE_TEXT_DIGITS = bytes(c for c in range(1, 0x80) if c not in (0x0D, 0x3C))
assert len(PAGE_TEXT_DIGITS) == 125


def page_text(data):
    """Binary data as page text (see above)."""
    out = bytearray()
    for at in range(0, len(data), 6):
        group = data[at:at + 6]
        value = int.from_bytes(group, "big")
        digits = bytearray()
        for _ in range(len(group) + 1):
            value, digit = divmod(value, 125)
            digits.append(PAGE_TEXT_DIGITS[digit])
        out += digits[::-1]
    return out.decode("ascii")


def compressed(data):
    return zlib.compress(data, 9)


# Terser (Debian's node-terser) through Node, which Emscripten runs anyway: the scripts are most
# of the page that is not the module. Names at the top level stay (the presenter and the loader
# meet through them); the output is ASCII, so that the page's text means the same in any encoding.
MINIFY = r"""
const { minify } = require('terser');
let text = '';
process.stdin.on('data', (chunk) => { text += chunk; });
process.stdin.on('end', async () => {
  const result = await minify(text, { ecma: 2020, compress: { passes: 2 }, mangle: true,
                                      format: { ascii_only: true } });
  process.stdout.write(result.code);
});
"""


def minified(text, what):
    env = dict(os.environ)
    env["NODE_PATH"] = os.pathsep.join(filter(None, ["/usr/share/nodejs", env.get("NODE_PATH")]))
    try:
        run = subprocess.run(["node", "-e", MINIFY], input=text, capture_output=True, text=True, env=env)
    except FileNotFoundError:
        raise SystemExit("make_page: node is missing (scripts/install-deps.sh installs it)")
    if run.returncode != 0 or not run.stdout:
        raise SystemExit("make_page: the %s could not be minified (node-terser; scripts/install-deps.sh "
                         "installs it):\n%s" % (what, run.stderr))
    return run.stdout


def source_hash(text):
    return "'sha256-%s'" % base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode("ascii")


def element_text(page, open_tag, close_tag):
    begin = page.index(open_tag) + len(open_tag)
    return page[begin:page.index(close_tag, begin)]


def inline_script(text, what):
    # A script element ends at the first "</script"; inside JavaScript "<\/" means the same.
    return text.replace("</script", "<\\/script").replace("<!--", "<\\!--")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--template", required=True)
    ap.add_argument("--boot", required=True, help="the script that unpacks and starts the rest")
    ap.add_argument("--presenter", required=True, nargs="+",
                    help="the page's scripts, in the order they run (those the presenter uses before it)")
    ap.add_argument("--js", required=True, help="the Emscripten loader; its .wasm lies beside it")
    ap.add_argument("--font", required=True, help="a PSF font, gzip-compressed or not")
    ap.add_argument("--layout", required=True, help="the areas' layout (generated/layout.json in the build)")
    ap.add_argument("-o", dest="out", required=True)
    args = ap.parse_args()

    with open(args.template, encoding="utf-8") as f:
        page = f.read()
    with open(args.boot, encoding="utf-8") as f:
        boot = f.read()
    presenter = ""
    for name in args.presenter:
        with open(name, encoding="utf-8") as f:
            presenter += f.read() + "\n"
    with open(args.js, encoding="utf-8") as f:
        loader = f.read()
    with open(os.path.splitext(args.js)[0] + ".wasm", "rb") as f:
        wasm = restore_help_area(f.read(), *help_area(args.layout))
    with open(args.font, "rb") as f:
        font = f.read()
    if font[:2] == b"\x1f\x8b":
        font = gzip.decompress(font)

    boot = inline_script(minified(boot, "boot script"), "boot script")
    # The carried scripts run as the text they are (no parser reads them), one after the other;
    # NUL, which minified ASCII never holds, parts them.
    scripts = [minified(presenter, "presenter"), minified(loader, "loader")]
    assert not any("\0" in script for script in scripts)
    style = element_text(page, "<style>", "</style>")
    # Nothing is fetched: no connections, no frames, no forms; images only from data: (the icon).
    # Only these scripts run, and WebAssembly may be compiled; only this style applies.
    policy = ("default-src 'none'; script-src %s 'wasm-unsafe-eval'; style-src %s; img-src data:; "
              "base-uri 'none'; form-action 'none'" % (" ".join(source_hash(s) for s in [boot] + scripts),
                                                       source_hash(style)))
    if any(ord(c) > 0x7F for c in page):
        raise SystemExit("make_page: the template must be ASCII (its text is read in any encoding)")
    parts = {
        "@TITLE@": "docview",
        "@CSP@": policy,
        "@FONT@": page_text(compressed(font)),
        "@WASM@": page_text(compressed(wasm)),
        "@BOOT@": boot,
        "@SCRIPTS@": page_text(compressed("\0".join(scripts).encode("ascii"))),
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
