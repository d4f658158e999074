#!/usr/bin/env bash
# Makes a release from the source tree: builds the Windows programs afresh and writes
#
#   build/release/ZelkVoiceSetup.exe   the installer users download
#   build/release/ZelkVoice-app.exe    the program the self-updater downloads (ZelkVoice.exe)
#   build/release/app.json             the update manifest, signed with zelk-release sign
#   build/release/SHA256SUMS           sums of the three
#   build/release/winget/              the winget manifest of the installer
#
# then checks its own output as Windows, winget and the updater would (scripts/check-release.sh).
# Usage:
#
#   scripts/make-release.sh SECRET_KEY_FILE [--players-run VERSION] [--out DIR]
#       [--sign-pkcs12 FILE | --sign-cert FILE --sign-key FILE] [--sign-ca FILE]
#       [--timestamp URL [--timestamp-ca FILE]] [-- CMAKE_SETTING...]
#
# SECRET_KEY_FILE is the release key (zelk-release keygen), kept outside any repository; a key
# inside this source tree is refused. It refuses too when the key's public half is not the
# ZELK_UPDATE_PUBLIC_KEY the programs are built with: such a release would be rejected by every
# installed app. --players-run names the version players run now: the check then also fails unless
# the new version is newer, as their updaters would not take it otherwise. Settings after -- go to
# the Windows build (tests build with a throw-away key and a local origin this way). The builds
# live in build/release-build/, configured afresh each time, so no setting of a development build
# (a test origin) can slip into a release.
#
# --out DIR must be missing, empty, or hold an earlier release made by this script (and nothing
# else); it must neither hold a secret key nor lie inside or above the source tree, except for the
# default build/release. The script replaces only its own files there.
#
# Authenticode: --sign-pkcs12 FILE (its password from the environment variable
# ZELK_SIGN_PASSWORD) or --sign-cert FILE --sign-key FILE (an encrypted key's password from
# ZELK_SIGN_PASSWORD too) sign both programs with SHA-256. ZelkVoice.exe is signed first, the
# installer is built around the signed program and then signed itself, and app.json and SHA256SUMS
# are made over the signed files. --sign-ca FILE names the trusted certificates the signatures
# must verify against (default: the certificate's own chain, which must then reach its root).
# --timestamp URL has an RFC 3161 server stamp the signatures, so they stay valid after the
# certificate expires; --timestamp-ca FILE names the certificates its stamps verify against
# (default: the system's CA bundle). A release whose signatures do not verify is not written.
set -euo pipefail
here=$(realpath "$(dirname "$0")/..")
. "$here/scripts/release/out-folder.sh"
. "$here/scripts/release/authenticode.sh"
. "$here/scripts/release/winget-manifest.sh"

fail() {
  echo "make-release: $*" >&2
  exit 1
}
say() { echo "make-release: $*"; }

usage="usage: make-release.sh SECRET_KEY_FILE [--players-run VERSION] [--out DIR] [--sign-pkcs12 FILE | --sign-cert FILE --sign-key FILE] [--sign-ca FILE] [--timestamp URL [--timestamp-ca FILE]] [-- CMAKE_SETTING...]"
default_out=$here/build/release
key= players_run= out=$default_out
sign_pkcs12= sign_cert= sign_key= sign_ca= sign_timestamp= timestamp_ca=
settings=()
while [ $# -gt 0 ]; do
  case $1 in
    --players-run | --out | --sign-pkcs12 | --sign-cert | --sign-key | --sign-ca | --timestamp | --timestamp-ca)
      [ $# -ge 2 ] || fail "$1 needs a value"
      case $1 in
        --players-run) players_run=$2 ;;
        --out) out=$2 ;;
        --sign-pkcs12) sign_pkcs12=$2 ;;
        --sign-cert) sign_cert=$2 ;;
        --sign-key) sign_key=$2 ;;
        --sign-ca) sign_ca=$2 ;;
        --timestamp) sign_timestamp=$2 ;;
        --timestamp-ca) timestamp_ca=$2 ;;
      esac
      shift 2 ;;
    --) shift; settings=("$@"); break ;;
    -*) fail "unknown option $1" ;;
    *) [ -z "$key" ] || fail "one secret key file only"; key=$1; shift ;;
  esac
done
[ -n "$key" ] || fail "$usage"

# The secret files: the release key, and the signing key where it is one file of its own.
inside_source_tree() { [ "${1#"$here"/}" != "$1" ]; }
secret_file() {
  [ -f "$1" ] || fail "no $2 file $1"
  local path
  path=$(realpath "$1")
  ! inside_source_tree "$path" || fail "the $2 $path lies inside the source tree; keep it outside any repository"
  echo "$path"
}
key=$(secret_file "$key" "secret key")
secrets=("$key")

signing=false
if [ -n "$sign_pkcs12" ]; then
  [ -z "$sign_cert$sign_key" ] || fail "sign with --sign-pkcs12 or with --sign-cert and --sign-key, not both"
  [ -n "${ZELK_SIGN_PASSWORD+set}" ] ||
    fail "--sign-pkcs12 takes the file's password from ZELK_SIGN_PASSWORD, which is not set (set it empty for none)"
  sign_pkcs12=$(secret_file "$sign_pkcs12" "PKCS#12")
  secrets+=("$sign_pkcs12")
  signing=true
elif [ -n "$sign_cert$sign_key" ]; then
  [ -n "$sign_cert" ] && [ -n "$sign_key" ] || fail "--sign-cert and --sign-key go together"
  [ -f "$sign_cert" ] || fail "no certificate file $sign_cert"
  sign_cert=$(realpath "$sign_cert")
  sign_key=$(secret_file "$sign_key" "signing key")
  secrets+=("$sign_key")
  signing=true
fi
if ! $signing && [ -n "$sign_ca$sign_timestamp$timestamp_ca" ]; then
  fail "--sign-ca, --timestamp and --timestamp-ca need a certificate to sign with (--sign-pkcs12 or --sign-cert)"
fi
[ -z "$timestamp_ca" ] || [ -n "$sign_timestamp" ] || fail "--timestamp-ca needs --timestamp"
[ -z "$sign_timestamp" ] || [[ $sign_timestamp =~ ^https?://[^[:space:]]+$ ]] ||
  fail "--timestamp $sign_timestamp is no http or https URL"
for file in "$sign_ca" "$timestamp_ca"; do
  [ -z "$file" ] || [ -f "$file" ] || fail "no certificate file $file"
done
[ -z "$sign_ca" ] || sign_ca=$(realpath "$sign_ca")
[ -z "$timestamp_ca" ] || timestamp_ca=$(realpath "$timestamp_ca")

out=$(realpath -m "$out")
out_problem() {
  local problem
  problem=$(release_out_problem "$out" "$here" "$default_out" "${secrets[@]}")
  [ -z "$problem" ] || fail "$problem"
}
out_problem

builds=$here/build/release-build
jobs=${ZELK_JOBS:-$(nproc)}
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct 2>/dev/null || echo 0)

echo "== dependencies"
bash "$here/scripts/install-deps.sh" "$here/build" >/dev/null

signing_folder=$builds/signing
rm -rf "$signing_folder"
mkdir -p "$signing_folder"
if $signing; then
  command -v osslsigncode >/dev/null || fail "osslsigncode is missing: scripts/install-deps.sh installs it"
  # The certificates that came with the signer: the trust anchor when no --sign-ca is given.
  chain=$signing_folder/chain.pem leaf=$signing_folder/certificate.pem
  if [ -n "$sign_pkcs12" ]; then
    openssl pkcs12 -in "$sign_pkcs12" -passin env:ZELK_SIGN_PASSWORD -nokeys -out "$chain" 2>/dev/null &&
      openssl pkcs12 -in "$sign_pkcs12" -passin env:ZELK_SIGN_PASSWORD -nokeys -clcerts -out "$leaf" 2>/dev/null ||
      fail "cannot open $sign_pkcs12 with the password in ZELK_SIGN_PASSWORD"
  else
    openssl x509 -in "$sign_cert" -out "$leaf" 2>/dev/null || fail "no PEM certificate in $sign_cert"
    cp "$sign_cert" "$chain"
  fi
  expires=$(openssl x509 -in "$leaf" -noout -enddate | cut -d= -f2)
  if [ -z "$sign_ca" ]; then
    sign_ca=$chain
    say "no --sign-ca: the signatures are checked against the certificate's own chain"
  fi
  [ -n "$sign_timestamp" ] ||
    say "no --timestamp: the signatures carry no time stamp and expire with the certificate on $expires"
else
  say "no --sign-pkcs12 or --sign-cert: the programs are not Authenticode-signed"
fi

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
origin=$(cache_value ZELK_SERVICE_ORIGIN)
publisher=$(cache_value ZELK_PUBLISHER)
release_url=$(cache_value ZELK_RELEASE_URL)
[ -z "$(cache_value ZELK_TEST_APP_VERSION)" ] || fail "ZELK_TEST_APP_VERSION is for test builds, not releases"
[ -z "$(cache_value ZELK_SETUP_PROGRAM)" ] || fail "ZELK_SETUP_PROGRAM is chosen by this script, not set after --"
key_public=$("$tool" public-key "$key") || fail "cannot read the secret key $key"
[ "$key_public" = "$built_key" ] ||
  fail "the key's public half $key_public is not the ZELK_UPDATE_PUBLIC_KEY $built_key the programs are built with"
cmake --build "$windows" -j "$jobs" --target ZelkVoice >/dev/null

stage=$builds/stage
rm -rf "$stage"
mkdir -p "$stage"
if $signing; then
  echo "== Authenticode"
  authenticode_sign "$windows/ZelkVoice.exe" "$stage/ZelkVoice-app.exe" ZelkVoice "$origin" "$signing_folder/sign.log" ||
    fail "signing ZelkVoice.exe failed: $(tail -n 3 "$signing_folder/sign.log" | tr '\n' ' ')"
  # The installer is built around the signed program, so it installs the bytes the updater takes.
  cmake -S "$here" -B "$windows" -DZELK_SETUP_PROGRAM="$stage/ZelkVoice-app.exe" >/dev/null
  cmake --build "$windows" -j "$jobs" --target ZelkVoiceSetup >/dev/null
  authenticode_sign "$windows/ZelkVoiceSetup.exe" "$stage/ZelkVoiceSetup.exe" ZelkVoice "$origin" "$signing_folder/sign.log" ||
    fail "signing ZelkVoiceSetup.exe failed: $(tail -n 3 "$signing_folder/sign.log" | tr '\n' ' ')"
else
  cmake --build "$windows" -j "$jobs" --target ZelkVoiceSetup >/dev/null
  cp "$windows/ZelkVoice.exe" "$stage/ZelkVoice-app.exe"
  cp "$windows/ZelkVoiceSetup.exe" "$stage/ZelkVoiceSetup.exe"
fi
"$tool" sign "$key" "$stage/ZelkVoice-app.exe" "$version" "$stage/app.json"
(cd "$stage" && sha256sum ZelkVoiceSetup.exe ZelkVoice-app.exe app.json >SHA256SUMS)
write_winget_manifest "$here/packaging/winget" "$stage/winget" "$version" "$release_url" "$stage/ZelkVoiceSetup.exe" \
  "$origin" "$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)" "$publisher" || fail "no winget manifest"
echo "A ZelkVoice release made by scripts/make-release.sh, which replaces this folder's files on its next run." \
  >"$stage/$release_marker"

echo "== checks"
if $signing; then
  # Removing the signature must give back the built program: the signature is all that was added.
  osslsigncode remove-signature -in "$stage/ZelkVoice-app.exe" -out "$signing_folder/unsigned.exe" >/dev/null 2>&1 &&
    cmp -s "$signing_folder/unsigned.exe" "$windows/ZelkVoice.exe" ||
    fail "ZelkVoice-app.exe without its signature is not the built ZelkVoice.exe"
else
  cmp -s "$stage/ZelkVoice-app.exe" "$windows/ZelkVoice.exe" || fail "ZelkVoice-app.exe is not the built ZelkVoice.exe"
fi
checks=("$stage" "$built_key" --tool "$tool")
[ -z "$players_run" ] || checks+=(--players-run "$players_run")
if $signing; then
  checks+=(--sign-ca "$sign_ca")
  [ -z "$timestamp_ca" ] || checks+=(--timestamp-ca "$timestamp_ca")
  [ -z "$sign_timestamp" ] || checks+=(--timestamped)
fi
bash "$here/scripts/check-release.sh" "${checks[@]}" || fail "the release is not written"

echo "== $out"
out_problem  # again: the folder may have changed during the build
release_out_replace "$stage" "$out"
cat "$out/SHA256SUMS"
for program in ZelkVoice ZelkVoiceSetup; do
  released=$out/$program.exe
  [ "$program" = ZelkVoiceSetup ] || released=$out/ZelkVoice-app.exe
  echo "$program.exe: $(stat -c %s "$windows/$program.exe") bytes built, $(stat -c %s "$released") released"
done
echo "release $version in $out: verified$([ -z "$players_run" ] || echo " as an update from $players_run")$($signing && echo ", Authenticode-signed")"
