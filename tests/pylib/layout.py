"""The document areas' layout: DocText's and DocInfo's sizes and fills, the offsets of DocInfo's
fields and the help area's marker and size, as the build writes them from the C++ headers
(src/doc/write_layout.cpp, into generated/layout.json in the build folder). The file is found
through DOCVIEW_LAYOUT, which CMake's add_test sets; the scripts that take a build folder set it
from that.

    info[layout().field("line_count")] = ...
    at = layout().list_at("line_start", line)
"""

import json
import os


class Layout:
    def __init__(self, data):
        self.data = data
        text, info = data["doc_text"], data["doc_info"]
        self.doc_text_bytes, self.doc_text_fill, self.line_end = text["bytes"], text["fill"], text["line_end"]
        self.doc_info_bytes, self.doc_info_fill = info["bytes"], info["fill"]
        self.trailer_at, self.title_max_chars = info["trailer_at"], info["title_max_chars"]
        self.help_marker = bytes.fromhex(data["help_area"]["marker"])
        self.help_area_bytes = data["help_area"]["bytes"]

    def field(self, name):
        """The offset in DocInfo of the named field."""
        return self.data["doc_info"]["fields"][name]

    def list_at(self, name, k):
        """The offset in DocInfo of entry k (from 1) of the named list."""
        entry = self.data["doc_info"]["lists"][name]
        return entry["first_at"] + entry["step"] * (k - 1)

    def list_max_chars(self, name):
        return self.data["doc_info"]["lists"][name]["max_chars"]


_layout = None


def layout_path():
    path = os.environ.get("DOCVIEW_LAYOUT")
    if not path:
        raise RuntimeError("DOCVIEW_LAYOUT is not set (CMake sets it to generated/layout.json in the build)")
    return path


def layout():
    """The layout, read once."""
    global _layout
    if _layout is None:
        with open(layout_path(), encoding="utf-8") as f:
            _layout = Layout(json.load(f))
    return _layout
