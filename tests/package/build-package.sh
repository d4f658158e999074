#!/usr/bin/env bash
# Builds the Debian package the package tests check: the Linux program as it ships (self-updater
# off), but for the demo page's local origin http://127.0.0.1:8765. Incremental on re-runs.
#   build-package.sh SOURCE_DIR OUT_DIR
set -euo pipefail
# A strict umask, so the modes in the package cannot come from whoever builds it.
umask 077
src=$1
mkdir -p "$2"
out=$(cd "$2" && pwd)
cd "$src"
# The preset says what the build is (CMakePresets.json); OUT_DIR says where it goes.
cmake --preset package -B "$out" >/dev/null
rm -f "$out"/zelkvoice_*.deb
jobs=$(nproc)
cmake --build "$out" --target package --parallel $((jobs < 6 ? jobs : 6))
