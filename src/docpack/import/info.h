// The information screen of an imported document when neither the front matter nor the command
// line gives one: what the file says of itself (the first paragraph, under the package's name and
// version where a package file beside it tells them, or the title). And the readers of those
// package files: package.json, pyproject.toml and a Debian copyright file.
#pragma once

#include <string>
#include <string_view>

#include "docpack/import/import.h"

struct ImportWriter;

// The package's name and version from `text`; false when the text is not what its form must be
// (malformed JSON, a broken TOML string), with `problem` saying where. A file that parses but
// names no package leaves `info` empty and is no problem.
bool package_from_json(std::string_view text, PackageInfo& info, std::string& problem);
bool package_from_pyproject(std::string_view text, PackageInfo& info, std::string& problem);
bool package_from_copyright(std::string_view text, PackageInfo& info);
// The version, and the name where `info` has none, from a Debian changelog's first line.
bool package_from_debian_changelog(std::string_view text, PackageInfo& info);

// The first of DIR/package.json, DIR/pyproject.toml, DIR/debian/copyright and DIR/copyright that
// names a package; for a copyright file, the version (and the name, where the file is not in the
// machine-readable format) from the Debian changelog beside it (changelog.Debian.gz, ...). False
// when none names one or one cannot be read.
bool read_package_info(const std::string& dir, PackageInfo& info, std::string& problem);

// Fills the writer's information lines, when it has none, from the package (or the title) and
// `paragraph` (CP437, the document's first paragraph), wrapped to the screen's width and cut with
// "..." where the lines run out. `line`: where the paragraph starts in the input.
void add_info_from_text(ImportWriter& w, const ImportOptions& options, const std::string& paragraph,
                        int line);
