#!/usr/bin/env bash
# Makes a release from the source tree: builds the Windows programs afresh and writes
#
#   build/release/ZelkVoiceSetup.exe   the installer users download
#   build/release/ZelkVoice-app.exe    the program the self-updater downloads (ZelkVoice.exe's bytes)
#   build/release/app.json             the update manifest, signed with zelk-release sign
#   build/release/SHA256SUMS           sums of the three
#
# then checks its own output as the updater would. Usage:
#
#   scripts/make-release.sh SECRET_KEY_FILE [--players-run VERSION] [--out DIR] [-- CMAKE_SETTING...]
#
# SECRET_KEY_FILE is the release key (zelk-release keygen), kept outside any repository; a key
# inside this source tree is refused. It refuses too when the key's public half is not the
# ZELK_UPDATE_PUBLIC_KEY the programs are built with: such a release would be rejected by every
# installed app. --players-run names the version players run now: the check then also fails unless
# the new version is newer, as their updaters would not take it otherwise. Settings after -- go to
# the Windows build (tests build with a throw-away key and a local origin this way). The builds
# live in build/release-build/, configured afresh each time, so no setting of a development build
# (a test origin) can slip into a release.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

fail() {
  echo "make-release: $*" >&2
  exit 1
}

key= players_run= out=$here/build/release
settings=()
while [ $# -gt 0 ]; do
  case $1 in
    --players-run) [ $# -ge 2 ] || fail "--players-run needs a version"; players_run=$2; shift 2 ;;
    --out) [ $# -ge 2 ] || fail "--out needs a folder"; out=$2; shift 2 ;;
    --) shift; settings=("$@"); break ;;
    -*) fail "unknown option $1" ;;
    *) [ -z "$key" ] || fail "one secret key file only"; key=$1; shift ;;
  esac
done
[ -n "$key" ] || fail "usage: make-release.sh SECRET_KEY_FILE [--players-run VERSION] [--out DIR] [-- CMAKE_SETTING...]"
[ -f "$key" ] || fail "no secret key file $key"
key=$(realpath "$key")
case $key in "$here"/*) fail "the secret key $key lies inside the source tree; keep it outside any repository" ;; esac
mkdir -p "$(dirname "$out")"
out=$(realpath -m "$out")

builds=$here/build/release-build
jobs=${ZELK_JOBS:-$(nproc)}
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct 2>/dev/null || echo 0)

echo "== dependencies"
bash "$here/scripts/install-deps.sh" "$here/build" >/dev/null

echo "== zelk-release (Linux)"
cmake --preset linux -S "$here" -B "$builds/linux" --fresh -DZELK_BUILD_TESTS=OFF -DZELK_BUILD_BENCH=OFF >/dev/null
cmake --build "$builds/linux" -j "$jobs" --target zelk-release >/dev/null
tool=$builds/linux/tools/zelk-release

echo "== Windows programs"
windows=$builds/windows
cmake --preset windows -S "$here" -B "$windows" --fresh -DZELK_BUILD_TESTS=OFF "${settings[@]}" >/dev/null
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$windows/CMakeCache.txt"; }
built_key=$(cache_value ZELK_UPDATE_PUBLIC_KEY | tr 'A-F' 'a-f')
version=$(cache_value CMAKE_PROJECT_VERSION)
[ -z "$(cache_value ZELK_TEST_APP_VERSION)" ] || fail "ZELK_TEST_APP_VERSION is for test builds, not releases"
key_public=$("$tool" public-key "$key") || fail "cannot read the secret key $key"
[ "$key_public" = "$built_key" ] ||
  fail "the key's public half $key_public is not the ZELK_UPDATE_PUBLIC_KEY $built_key the programs are built with"
cmake --build "$windows" -j "$jobs" --target ZelkVoice ZelkVoiceSetup >/dev/null

echo "== $out"
rm -rf "$out"
mkdir -p "$out"
cp "$windows/ZelkVoiceSetup.exe" "$out/ZelkVoiceSetup.exe"
cp "$windows/ZelkVoice.exe" "$out/ZelkVoice-app.exe"
"$tool" sign "$key" "$out/ZelkVoice-app.exe" "$version" "$out/app.json"
(cd "$out" && sha256sum ZelkVoiceSetup.exe ZelkVoice-app.exe app.json >SHA256SUMS)

echo "== checks"
(cd "$out" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files"
cmp -s "$out/ZelkVoice-app.exe" "$windows/ZelkVoice.exe" || fail "ZelkVoice-app.exe is not the built ZelkVoice.exe"
"$tool" verify "$built_key" "$out/ZelkVoice-app.exe" "$out/app.json" ${players_run:+"$players_run"} ||
  fail "the release does not verify: the updater would not install it"
cat "$out/SHA256SUMS"
echo "release $version in $out: verified$([ -z "$players_run" ] || echo " as an update from $players_run")"
