#!/usr/bin/env bash
# Installs the packages that the build and the tests need and that a fresh machine may lack.
# As root it runs apt-get itself. Otherwise it prints the exact command and asks before running it
# through sudo; without a terminal to ask on, it fails with that command in its message.
set -euo pipefail

# The page tests' DevTools client and the JavaScript linter (ESLint), as the lock file pins them
# (npm, once the packages are there).
web_tests="${BASH_SOURCE[0]%/*}/../tests/web"
install_node_modules() {
  if { [ ! -d "$web_tests/node_modules/ws" ] || [ ! -x "$web_tests/node_modules/.bin/eslint" ]; } &&
    command -v npm >/dev/null; then
    (cd "$web_tests" && npm ci --no-audit --no-fund --silent)
  fi
}
trap 'status=$?; [ $status -eq 0 ] && install_node_modules; exit $status' EXIT

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
command -v tmux >/dev/null || need+=(tmux)
command -v less >/dev/null || need+=(less)
command -v python3 >/dev/null || need+=(python3)
command -v clang-format-14 >/dev/null || need+=(clang-format-14)
# The Python's linter (scripts/lint.sh).
command -v flake8 >/dev/null || need+=(flake8)
command -v clang-tidy-14 >/dev/null || need+=(clang-tidy-14)  # the naming test
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev libgmock-dev)
# The fuzz targets: clang with libFuzzer and the sanitizers' run time.
command -v clang++ >/dev/null || need+=(clang)
compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-$(uname -m).a" >/dev/null || need+=(libclang-rt-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
# docpack reads Markdown through cmark-gfm, its raw HTML through gumbo, and decomposes letters
# with utf8proc.
[ -f /usr/include/cmark-gfm.h ] || need+=(libcmark-gfm-dev)
[ -f /usr/include/cmark-gfm-core-extensions.h ] || need+=(libcmark-gfm-extensions-dev)
[ -f /usr/include/gumbo.h ] || need+=(libgumbo-dev)
[ -f /usr/include/utf8proc.h ] || need+=(libutf8proc-dev)
# ... and puts other scripts in Latin letters, and names emoji, through ICU (in a module of its
# own, linked against the shared libraries: libicu72 at run time, which libicu-dev brings).
[ -f /usr/include/unicode/translit.h ] || need+=(libicu-dev)
[ -f /usr/include/ncursesw/curses.h ] || [ -f /usr/include/curses.h ] || need+=(libncurses-dev)
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
# The web page: Emscripten (with Debian's acorn for its optimiser), the PC font, and headless
# Chromium with Node for the tests that drive the page.
command -v emcc >/dev/null || need+=(emscripten)
[ -d /usr/share/nodejs/acorn ] || need+=(node-acorn)
# Terser minifies the page's scripts when the page is made.
[ -d /usr/share/nodejs/terser ] || need+=(node-terser)
[ -f /usr/share/consolefonts/default8x16.psf.gz ] || need+=(console-data)
command -v chromium >/dev/null || need+=(chromium)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
# pdftotext reads back the text of the page printed to PDF.
command -v pdftotext >/dev/null || need+=(poppler-utils)
# The descriptions of st, rxvt-unicode, konsole, VTE and others that the terminal tests use.
infocmp st-256color >/dev/null 2>&1 && infocmp rxvt-unicode-256color >/dev/null 2>&1 || need+=(ncurses-term)
# The installation test and the Debian package: man renders the pages, groff checks them,
# dpkg-shlibdeps (with file) finds the run-time dependencies, dpkg-deb reads the package back,
# lintian checks its licence file.
command -v man >/dev/null || need+=(man-db)
command -v groff >/dev/null || need+=(groff-base)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v file >/dev/null || need+=(file)
command -v lintian >/dev/null || need+=(lintian)
# The unit tests run once more on faked dates, in zones far from UTC.
command -v faketime >/dev/null || need+=(faketime)
[ -f /usr/share/zoneinfo/Pacific/Kiritimati ] && [ -f /usr/share/zoneinfo/America/Adak ] || need+=(tzdata)
[ ${#need[@]} -eq 0 ] && exit 0

apt_command="apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ${need[*]}"
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${need[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
  exit 0
fi

sudo_command="sudo sh -c '$apt_command'"
if [ ! -t 0 ]; then
  echo "install-deps.sh: missing packages: ${need[*]}" >&2
  echo "install-deps.sh: not root and no terminal to ask on; install them with:" >&2
  echo "  $sudo_command" >&2
  exit 1
fi
echo "Missing packages: ${need[*]}"
echo "This command installs them:"
echo "  $sudo_command"
read -r -p "Run it now? [y/N] " answer
case "$answer" in
  [yY] | [yY][eE][sS]) ;;
  *)
    echo "install-deps.sh: not installed; run the command above, then start again." >&2
    exit 1
    ;;
esac
sudo sh -c "$apt_command"
