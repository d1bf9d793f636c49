#!/usr/bin/env bash
# Builds docview and starts it on its built-in manual, in this terminal.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" >&2
cmake --preset default -S "$root" >/dev/null
cmake --build --preset default --target docview >/dev/null
exec "$root/build/docview" "$@"
