#!/usr/bin/env bash
# Installs the packages, builds and runs every test (GUI tests on the offscreen
# platform; the PostgreSQL tests start a throwaway server of their own).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
"$here/install-packages.sh"
"$here/build.sh"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$root/build" --output-on-failure --timeout 600 -j2
