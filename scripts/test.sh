#!/usr/bin/env bash
# Builds everything and runs every test: the command that README.md and CI use.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default
