#!/usr/bin/env bash
# Soak test, outside the default run: builds docview with AddressSanitizer and
# UndefinedBehaviorSanitizer (the asan preset, BUILD_JOBS compile jobs, default 4) and runs it
# in tmux for the given minutes with random keys, resizes and signals, checking every run's exit
# status, sanitizer logs and the terminal it leaves.
# Usage: scripts/soak.sh [minutes, default 5] [soak.py options...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
minutes="${1:-5}"
shift || true
cd "$root"  # presets are read from the source directory
cmake --preset asan >/dev/null
cmake --build --preset asan --target docview docpack --parallel "${BUILD_JOBS:-4}"
PYTHONPATH="$root/tests/pylib${PYTHONPATH:+:$PYTHONPATH}" exec python3 "$root/scripts/soak.py" --build "$root/build-asan" --minutes "$minutes" "$@"
