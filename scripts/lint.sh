#!/usr/bin/env bash
# Runs the linters: flake8 on the Python (its settings in .flake8) and ESLint on the page's
# scripts and the page tests' driver (tests/web/eslint.config.js; ESLint is pinned in
# tests/web/package.json). scripts/install-deps.sh installs both. ctest runs each as a test.
# Usage: scripts/lint.sh [python|javascript]   (both without an argument)
set -euo pipefail
cd "$(dirname "$0")/.."
what="${1:-all}"
case "$what" in
  all | python | javascript) ;;
  *)
    echo "usage: scripts/lint.sh [python|javascript]" >&2
    exit 2
    ;;
esac
status=0
if [ "$what" != javascript ]; then
  flake8="${FLAKE8:-flake8}"
  if ! command -v "$flake8" >/dev/null; then
    echo "lint.sh: flake8 is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
  "$flake8" || status=1
fi
if [ "$what" != python ]; then
  eslint=tests/web/node_modules/.bin/eslint
  if [ ! -x "$eslint" ]; then
    echo "lint.sh: ESLint is missing (scripts/install-deps.sh installs it: npm ci in tests/web)" >&2
    exit 1
  fi
  "$eslint" --max-warnings 0 -c tests/web/eslint.config.js src/platform/web/page tests/web || status=1
fi
exit $status
