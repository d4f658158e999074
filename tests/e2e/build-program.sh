#!/usr/bin/env bash
# Builds the program the end-to-end tests run: the service origin is the local test server
# (http://127.0.0.1:8765), the self-updater is on and trusts a test key made here (never the
# release key); a second one has an https origin (https://127.0.0.1:8443). Also builds the small
# X11 helper. Incremental on re-runs.
#   build-program.sh SOURCE_DIR OUT_DIR
set -euo pipefail
src=$1
mkdir -p "$2"
out=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
key=$out/test-update-key.pem
[ -f "$key" ] || openssl genpkey -algorithm ed25519 -out "$key" 2>/dev/null
public_hex=$(openssl pkey -in "$key" -pubout -outform DER | tail -c 32 | od -An -v -tx1 | tr -d ' \n')
cd "$src"
# The presets say what each build is (CMakePresets.json); OUT_DIR says where it goes.
cmake --preset e2e -B "$out/build" -DZELK_UPDATE_PUBLIC_KEY="$public_hex" >/dev/null
cmake --build "$out/build" --target zelkvoice
# The same program for a service on https (the certificate tests serve it with a self-signed one).
cmake --preset e2e-tls -B "$out/tls-build" >/dev/null
cmake --build "$out/tls-build" --target zelkvoice
cc -O2 -Wall -Wextra -o "$out/x11_helper" "$here/x11_helper.c" -lX11
