#!/usr/bin/env bash
# Checks a release folder the way players' machines will take it, and says in one line what is
# wrong (exit code 1) at the first fault, or in one line what passed. scripts/make-release.sh runs
# it on every release before writing it; run it by hand on a release folder before publishing a
# copy of it. The usage text below (--help) says what it checks.
set -euo pipefail
here=$(realpath "$(dirname "$0")/..")
. "$here/scripts/release/authenticode.sh"

fail() {
  echo "check-release: $*" >&2
  exit 1
}

usage="usage: check-release.sh RELEASE_DIR PUBLIC_KEY_HEX [--players-run VERSION] [--tool ZELK_RELEASE] [--sign-ca FILE [--timestamp-ca FILE] [--timestamped]] (--help: all of it)"
help_text() {
  cat <<'HELP'
Usage: scripts/check-release.sh RELEASE_DIR PUBLIC_KEY_HEX [OPTION...]

Checks a release folder made by scripts/make-release.sh as players' machines, Windows and winget
will take it, and stops at the first fault with one line saying what is wrong (exit code 1). A
release that passes gets one line with its folder, its version and whether it is signed and
time-stamped (exit code 0).

It checks that SHA256SUMS matches the files; that ZelkVoiceSetup.exe carries ZelkVoice-app.exe
once (packed, byte for byte when unpacked); that the winget manifest names the installer's SHA-256
and the version of app.json; and, with zelk-release verify, that the updater holding PUBLIC_KEY_HEX (64 hex digits,
the ZELK_UPDATE_PUBLIC_KEY of the build) would install ZelkVoice-app.exe.

Options:
  --players-run VERSION   the version players run now: the release must be an update from it
  --tool ZELK_RELEASE     the zelk-release to verify with (default: the one make-release.sh
                          builds, build/release-build/linux/tools/zelk-release)
  --sign-ca FILE          both programs must carry an Authenticode signature that verifies
                          (osslsigncode verify) against the trusted certificates in FILE
  --timestamped           with --sign-ca: also an RFC 3161 time stamp that verifies
  --timestamp-ca FILE     with --sign-ca: the certificates the time stamps verify against
                          (default: the system's CA bundle)
  --help                  this text

Environment: none of its own; osslsigncode, sha256sum and python3 come from the system.

Examples:
  scripts/check-release.sh build/release PUBLIC_KEY_HEX --players-run 1.0.8
  scripts/check-release.sh build/release PUBLIC_KEY_HEX --players-run 1.0.8 \
      --sign-ca /etc/ssl/certs/ca-certificates.crt --timestamped
HELP
}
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
    --help) help_text; exit 0 ;;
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

if [ -z "$sign_ca" ] && ! command -v osslsigncode >/dev/null; then
  signatures="not checked for signatures (no --sign-ca, no osslsigncode)"
elif [ -z "$sign_ca" ]; then
  # Not checked, but whether they are there is worth the line.
  signatures="unsigned"
  for file in "$program" "$setup"; do
    osslsigncode verify -in "$file" >"$work/verify.log" 2>&1 || true
    grep -q '^No signature found' "$work/verify.log" ||
      signatures="Authenticode-signed (not checked: no --sign-ca)"
  done
else
  stamped=true
  for file in "$program" "$setup"; do
    if ! authenticode_verify "$file" "$sign_ca" "$timestamp_ca" "$timestamped" "$work/verify.log"; then
      problem=$(authenticode_failure "$work/verify.log")
      case $problem in
        carries*) fail "${file##*/} $problem" ;;
        *) fail "the Authenticode signature of ${file##*/} $problem" ;;
      esac
    fi
    authenticode_stamped "$work/verify.log" || stamped=false
  done
  signatures="Authenticode-signed$($stamped && echo " and time-stamped" || echo ", not time-stamped")"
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
echo "check-release: $release passes: version $version$([ -z "$players_run" ] || echo " (an update from $players_run)"), $signatures"
