#!/usr/bin/env bash
# Builds docview and starts it on its built-in manual, in this terminal. When something has to
# be built, the build's progress shows first. HELP.DOC lies in build/share, which goes on the
# path, where docview looks for it after the current directory.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" >&2
# Presets are read from the source directory; docview itself runs where it was started.
(
  cd "$root"
  if [ -f build/build.ninja ]; then
    cmake --preset default >/dev/null
  else
    echo "run.sh: configuring the build in build/" >&2
    cmake --preset default >&2
  fi
  # A dry run says whether there is work; the real build then shows its progress.
  if [[ "$(ninja -C build -n docview)" != *"no work to do"* ]]; then
    echo "run.sh: building docview" >&2
    cmake --build --preset default --target docview >&2
  fi
)
export PATH="$root/build/share:$PATH"
exec "$root/build/docview" "$@"
