#!/usr/bin/env bash
# Installs the packages that the build and the tests need and that a fresh machine may lack.
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
command -v tmux >/dev/null || need+=(tmux)
command -v less >/dev/null || need+=(less)
command -v python3 >/dev/null || need+=(python3)
command -v clang-format-14 >/dev/null || need+=(clang-format-14)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev libgmock-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -f /usr/include/ncursesw/curses.h ] || [ -f /usr/include/curses.h ] || need+=(libncurses-dev)
[ -f /usr/include/openssl/evp.h ] || need+=(libssl-dev)
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
# The web page: Emscripten (with Debian's acorn for its optimiser), the PC font, and headless
# Chromium with Node for the tests that drive the page.
command -v emcc >/dev/null || need+=(emscripten)
[ -d /usr/share/nodejs/acorn ] || need+=(node-acorn)
[ -f /usr/share/consolefonts/default8x16.psf.gz ] || need+=(console-data)
command -v chromium >/dev/null || need+=(chromium)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
# The page tests' DevTools client, as the lock file pins it.
web_tests="$(dirname "$0")/../tests/web"
if [ ! -d "$web_tests/node_modules/ws" ]; then
  (cd "$web_tests" && npm ci --no-audit --no-fund --silent)
fi
