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
  # The build always runs. Its progress shows under a line saying so; an up-to-date build
  # prints nothing. A failed build stops the script (pipefail).
  cmake --build --preset default --target docview 2>&1 |
    awk '/^ninja: no work to do/ { next }
         !said { print "run.sh: building docview"; said = 1 }
         { print; fflush() }' >&2
)
export PATH="$root/build/share:$PATH"
exec "$root/build/docview" "$@"
