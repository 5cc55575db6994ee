#!/usr/bin/env bash
# Builds the Debian package of Tallyvane (the programs only, no tests) and
# prints the path of the .deb: install it with `sudo apt-get install ./FILE`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TV_BUILD_DIR:-$root/build}
"$root/scripts/install-packages.sh"
TV_BUILD_DIR=$build TV_BUILD_TARGET=desk "$root/scripts/build.sh" >/dev/null
cmake --build "$build" --target package_doc >/dev/null
rm -f "$build"/package/tallyvane_*.deb
(cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)
ls "$build"/package/tallyvane_*.deb
