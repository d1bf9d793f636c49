#!/usr/bin/env python3
"""Checks the naming rule with clang-tidy (readability-identifier-naming) over every source
of the build's compile_commands.json: functions, variables, parameters, members and namespaces
are lower_snake_case, types CamelCase, except the established names listed in docs/names.txt,
which stay as written.

The listed names are left out here rather than through the check's IgnoredRegexp options: one
regular expression of every name makes clang-tidy match it against each identifier of every
header it reads, the standard library's included, and takes the run from a third of a minute to
well over one.

Usage: scripts/check-names.py [--build DIR] [--clang-tidy PATH] [-j JOBS]
Prints each name that breaks the rule once, with its first place, and each listed name that
no source declares; exit 1 if there is any.
"""

import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys

SOURCE_DIR = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
NAMES_FILE = os.path.join(SOURCE_DIR, "docs", "names.txt")

# Names that the tools fix: googletest's value printer hook and libFuzzer's entry point.
TOOL_NAMES = {"PrintTo", "LLVMFuzzerTestOneInput"}

# What each kind of name must look like. Members may end in "_" (a class's private data);
# names that begin with "__" belong to the compiler and the linker (__ehdr_start, the hidden
# variables of a range for).
CHECK_OPTIONS = {
    "FunctionCase": "lower_case",
    "VariableCase": "lower_case",
    "ParameterCase": "lower_case",
    "MemberCase": "lower_case",
    "MemberIgnoredRegexp": "^[a-z][a-z0-9_]*_$",
    "NamespaceCase": "lower_case",
    "EnumConstantCase": "lower_case",
    "ClassCase": "CamelCase",
    "StructCase": "CamelCase",
    "UnionCase": "CamelCase",
    "EnumCase": "CamelCase",
}

WARNING = re.compile(
    r"^(?P<path>[^:\n]+):(?P<line>\d+):(?P<column>\d+): warning: invalid case style for "
    r"(?P<kind>[a-z ]+) '(?P<name>[^']+)' \[readability-identifier-naming\]$",
    re.MULTILINE,
)


def established_names():
    with open(NAMES_FILE, encoding="utf-8") as f:
        return {line.strip() for line in f if line.strip() and not line.startswith("#")}


def config():
    options = ", ".join(
        "{key: readability-identifier-naming.%s, value: '%s'}" % item
        for item in CHECK_OPTIONS.items()
    )
    return "{Checks: '-*,readability-identifier-naming', CheckOptions: [%s]}" % options


def translation_units(build_dir):
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    units = set()
    for entry in entries:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if path.startswith(SOURCE_DIR + os.sep) and not path.startswith(build_dir + os.sep):
            units.add(path)
    return sorted(units)


def run_tidy(tool, build_dir, header_filter, unit):
    command = [
        tool,
        "-p",
        build_dir,
        "--quiet",
        "--config=" + config(),
        "--header-filter=" + header_filter,
        # The build's GCC warning options mean nothing to clang; only the naming check counts.
        "--extra-arg=-Wno-everything",
        unit,
    ]
    done = subprocess.run(command, capture_output=True, text=True, check=False)
    return unit, done.returncode, done.stdout, done.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE_DIR, "build"))
    parser.add_argument("--clang-tidy", default="clang-tidy-14")
    parser.add_argument("-j", "--jobs", type=int, default=min(8, os.cpu_count() or 1))
    args = parser.parse_args()
    build_dir = os.path.realpath(args.build)

    allowed = established_names() | TOOL_NAMES
    roots = [os.path.join(SOURCE_DIR, d) for d in ("src", "tests", "tools", "bench", "fuzz")]
    roots += [os.path.join(build_dir, "include"), os.path.join(build_dir, "generated")]
    header_filter = "^(" + "|".join(re.escape(r) for r in roots) + ")/"

    units = translation_units(build_dir)
    if not units:
        print("check-names: no sources in %s/compile_commands.json" % build_dir)
        return 1
    failed = []
    found = {}
    seen = set()
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        runs = [pool.submit(run_tidy, args.clang_tidy, build_dir, header_filter, u) for u in units]
        for run in concurrent.futures.as_completed(runs):
            unit, returncode, out, err = run.result()
            if returncode != 0:
                failed.append((unit, out + err))
            for m in WARNING.finditer(re.sub(r"\x1b\[[0-9;]*m", "", out)):
                if m["name"] in allowed or m["name"].startswith("__"):
                    seen.add(m["name"])
                    continue
                place = (os.path.realpath(m["path"]), int(m["line"]), int(m["column"]))
                key = (m["kind"], m["name"])
                found[key] = min(found.get(key, place), place)
    for unit, output in sorted(failed):
        shown = os.path.relpath(unit, SOURCE_DIR)
        print("check-names: clang-tidy failed on %s:\n%s" % (shown, output))
    for (kind, name), (path, line, column) in sorted(found.items(), key=lambda item: item[1]):
        shown = os.path.relpath(path, SOURCE_DIR)
        print(
            "%s:%d:%d: %s '%s' is neither lower_snake_case nor in docs/names.txt"
            % (shown, line, column, kind, name)
        )
    if found:
        print(
            "check-names: %d names break the rule (types are CamelCase, every other name "
            "lower_snake_case unless docs/names.txt lists it)" % len(found)
        )
    # The list holds the names the code uses: one it no longer declares leaves it.
    stale = sorted(established_names() - seen)
    for name in stale:
        print("check-names: docs/names.txt lists %s, which no source declares any more" % name)
    return 1 if failed or found or stale else 0


if __name__ == "__main__":
    sys.exit(main())
