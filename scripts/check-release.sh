#!/usr/bin/env bash
# Checks a release folder the way players' machines will take it, and says in one line what is
# wrong (exit code 1) at the first fault. scripts/make-release.sh runs it on every release before
# writing it; run it by hand on a release folder before publishing a copy of it.
#
#   scripts/check-release.sh RELEASE_DIR PUBLIC_KEY_HEX [--players-run VERSION] [--tool ZELK_RELEASE]
#       [--sign-ca FILE [--timestamp-ca FILE] [--timestamped]]
#
# It checks that SHA256SUMS matches the files; with --sign-ca, that both programs carry an
# Authenticode signature that verifies against the trusted certificates in FILE, and with
# --timestamped also an RFC 3161 time stamp that verifies against --timestamp-ca (default: the
# system's CA bundle); that the installer carries ZelkVoice-app.exe (packed, once); that the winget
# manifest names the installer's SHA-256 and the version of app.json; and, with zelk-release
# verify, that the updater would install ZelkVoice-app.exe (with --players-run: as an update from
# the version players run now). ZELK_RELEASE defaults to the one make-release.sh builds.
set -euo pipefail
here=$(realpath "$(dirname "$0")/..")
. "$here/scripts/release/authenticode.sh"

fail() {
  echo "check-release: $*" >&2
  exit 1
}

usage="usage: check-release.sh RELEASE_DIR PUBLIC_KEY_HEX [--players-run VERSION] [--tool ZELK_RELEASE] [--sign-ca FILE [--timestamp-ca FILE] [--timestamped]]"
positional=() players_run= tool=$here/build/release-build/linux/tools/zelk-release
sign_ca= timestamp_ca= timestamped=false
while [ $# -gt 0 ]; do
  case $1 in
    --players-run | --tool | --sign-ca | --timestamp-ca)
      [ $# -ge 2 ] || fail "$1 needs a value"
      case $1 in
        --players-run) players_run=$2 ;;
        --tool) tool=$2 ;;
        --sign-ca) sign_ca=$2 ;;
        --timestamp-ca) timestamp_ca=$2 ;;
      esac
      shift 2 ;;
    --timestamped) timestamped=true; shift ;;
    -*) fail "unknown option $1" ;;
    *) positional+=("$1"); shift ;;
  esac
done
[ ${#positional[@]} -eq 2 ] || fail "$usage"
release=${positional[0]} public_key=${positional[1]}
[ -d "$release" ] || fail "no release folder $release"
[ -x "$tool" ] || fail "no zelk-release at $tool (make-release.sh builds it)"
if [ -z "$sign_ca" ] && { [ -n "$timestamp_ca" ] || $timestamped; }; then
  fail "--timestamp-ca and --timestamped check signatures: give --sign-ca too"
fi
setup=$release/ZelkVoiceSetup.exe program=$release/ZelkVoice-app.exe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$release" && sha256sum --quiet -c SHA256SUMS >/dev/null 2>&1) || fail "SHA256SUMS does not match the files"

if [ -n "$sign_ca" ]; then
  for file in "$program" "$setup"; do
    authenticode_verify "$file" "$sign_ca" "$timestamp_ca" "$timestamped" "$work/verify.log" ||
      fail "the Authenticode signature of ${file##*/} does not verify$($timestamped && echo " with its time stamp"): $(grep -m1 -iE 'error|failed|mismatch' "$work/verify.log" || true)"
  done
fi

python3 "$here/scripts/release/carried_payloads.py" "$setup" "$program" 2>/dev/null ||
  fail "ZelkVoiceSetup.exe does not carry ZelkVoice-app.exe byte for byte, once"

version=$(sed -n 's/.*"version": *"\([^"]*\)".*/\1/p' "$release/app.json")
installer_sha256=$(sha256sum "$setup" | cut -d' ' -f1)
winget_field() { sed -n "s/^ *$1: *//p" "$release/winget/$2" | head -n 1; }
[ "$(winget_field InstallerSha256 ZelkVoice.ZelkVoice.installer.yaml | tr 'A-F' 'a-f')" = "$installer_sha256" ] ||
  fail "the winget manifest does not name the installer's SHA-256 $installer_sha256"
for manifest in ZelkVoice.ZelkVoice.yaml ZelkVoice.ZelkVoice.installer.yaml ZelkVoice.ZelkVoice.locale.de-DE.yaml; do
  [ "$(winget_field PackageVersion "$manifest")" = "$version" ] ||
    fail "the winget manifest $manifest is not for version $version"
done

"$tool" verify "$public_key" "$program" "$release/app.json" ${players_run:+"$players_run"} >/dev/null ||
  fail "the release does not verify: the updater would not install it"
