#!/usr/bin/env bash
# Runs a cross-built Windows program under 64-bit Wine, quietly, in $WINEPREFIX.
set -euo pipefail
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=$(command -v wine)
exec "$wine" "$@"
