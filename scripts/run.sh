#!/usr/bin/env bash
# Builds docview and starts it on its built-in manual, in this terminal. HELP.DOC lies in
# build/share, which goes on the path, where docview looks for it after the current directory.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" >&2
# Presets are read from the source directory; docview itself runs where it was started.
(cd "$root" && cmake --preset default >/dev/null && cmake --build --preset default --target docview >/dev/null)
export PATH="$root/build/share:$PATH"
exec "$root/build/docview" "$@"
