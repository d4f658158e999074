#!/usr/bin/env bash
# Installs everything ZelkVoice needs to build and test, on Debian 12. Safe to re-run: each
# step checks first and returns quickly when its piece is already there.
#
#   scripts/install-deps.sh [--linux-only] [BUILD_DIR]
#
# BUILD_DIR (default: build) receives the restored WebView2 SDK. The mingw builds of libsodium and
# liblzma are cached outside the clone, in ${ZELK_CACHE:-$HOME/.cache/zelkvoice}, so a fresh clone
# reuses them; ZELK_BUILD_JOBS (default: every processor) caps their parallel builds on a shared machine.
# --linux-only installs what the Linux program and its tests need and leaves out the Windows tool
# chain (mingw-w64, Wine, the cross-built libsodium and liblzma, the WebView2 SDK).
set -euo pipefail

linux_only=false
if [ "${1:-}" = "--linux-only" ]; then
  linux_only=true
  shift
fi
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$here/build}
cache_dir=${ZELK_CACHE:-$HOME/.cache/zelkvoice}
# The pinned SDK version is written once, in CMakeLists.txt.
webview2_version=$(sed -n 's/^set(ZELK_WEBVIEW2_VERSION "\([^"]*\)".*/\1/p' "$here/CMakeLists.txt")
# libsodium's cross-build flags too; its cache folder is named for them (as CMake names it).
sodium_cflags=$(sed -n 's/^set(ZELK_SODIUM_MINGW_CFLAGS "\([^"]*\)".*/\1/p' "$here/CMakeLists.txt")
sodium_prefix=$cache_dir/libsodium-mingw64-$(printf '%s' "$sodium_cflags" | sha256sum | cut -c1-12)
# liblzma's flags and configure options too; its folder is named for both.
lzma_cflags=$(sed -n 's/^set(ZELK_LZMA_MINGW_CFLAGS "\([^"]*\)".*/\1/p' "$here/CMakeLists.txt")
lzma_configure=$(sed -n 's/^set(ZELK_LZMA_MINGW_CONFIGURE "\([^"]*\)".*/\1/p' "$here/CMakeLists.txt")
lzma_prefix=$cache_dir/liblzma-mingw64-$(printf '%s %s' "$lzma_cflags" "$lzma_configure" | sha256sum | cut -c1-12)
if [ -z "$webview2_version" ] || [ -z "$sodium_cflags" ] || [ -z "$lzma_cflags" ] || [ -z "$lzma_configure" ]; then
  printf '[deps] no ZELK_WEBVIEW2_VERSION, ZELK_SODIUM_MINGW_CFLAGS or ZELK_LZMA_MINGW_* in %s\n' \
    "$here/CMakeLists.txt" >&2
  exit 1
fi

log() { printf '[deps] %s\n' "$*"; }
sudo_if() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates curl
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev llvm
  xvfb xauth xdotool x11-utils imagemagick
  libsodium-dev liblzma-dev xz-utils libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev libx11-dev libxi-dev
  nginx xdg-utils desktop-file-utils python3 iproute2 util-linux procps time
  dpkg-dev lintian libglib2.0-bin nodejs
)
# The Windows programs: the cross tool chain, Wine to test them, what cross-builds libsodium and
# liblzma, osslsigncode and openssl, which sign releases with Authenticode (and make the tests'
# certificates), and PyYAML, with which the release test reads the winget manifest.
windows_packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  wine wine64 autoconf automake libtool
  osslsigncode openssl python3-yaml
)
$linux_only || packages+=("${windows_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  log "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_if apt-get update -qq
  sudo_if apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  log "Debian packages present"
fi

if $linux_only; then
  log "done (Linux only)"
  exit 0
fi

# The mingw compilers default to the win32 thread model; std::thread needs posix.
for tool in x86_64-w64-mingw32-gcc x86_64-w64-mingw32-g++; do
  want=/usr/bin/$tool-posix
  if [ "$(readlink -f /etc/alternatives/$tool 2>/dev/null)" != "$want" ]; then
    sudo_if update-alternatives --set "$tool" "$want" >/dev/null 2>&1 || true
  fi
done

# A library for the Windows build, cross-built from Debian's source package into PREFIX, unless
# it is there already: cross_build SOURCE_PACKAGE PREFIX LIBRARY_FILE CFLAGS CONFIGURE_OPTIONS.
cross_build() {
  local package=$1 prefix=$2 library=$3 cflags=$4 options=$5
  if [ -f "$prefix/lib/$library" ]; then
    log "mingw $package cached at $prefix"
    return
  fi
  log "cross-building $package for mingw-w64"
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      | sudo_if tee /etc/apt/sources.list.d/zelk-deb-src.sources >/dev/null
    sudo_if apt-get update -qq
  fi
  local work src
  work=$(mktemp -d)
  (cd "$work" && apt-get source -qq "$package" >/dev/null 2>&1)
  src=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name "$package-*" | head -n 1)
  [ -n "$src" ] || { log "apt-get source $package gave no source tree"; exit 1; }
  (
    cd "$src"
    [ -x configure ] || ./autogen.sh -s >/dev/null 2>&1 || autoreconf -fi >/dev/null 2>&1
    # shellcheck disable=SC2086  # the options are words
    ./configure -q --host=x86_64-w64-mingw32 --prefix="$prefix" \
      --disable-shared --enable-static $options CFLAGS="$cflags" >/dev/null
    make -s -j"${ZELK_BUILD_JOBS:-$(nproc)}" >/dev/null 2>&1
    make -s install >/dev/null
  )
  rm -rf "$work"
}

# libsodium (the updater's signature check) and liblzma (the installer's payload decoder).
cross_build libsodium "$sodium_prefix" libsodium.a "$sodium_cflags" "--disable-pie"
cross_build xz-utils "$lzma_prefix" liblzma.a "$lzma_cflags" "$lzma_configure"

# The WebView2 SDK (header and loader DLL) from its NuGet package, into the build folder.
sdk_dir=$build_dir/webview2-sdk
if [ ! -f "$sdk_dir/build/native/include/WebView2.h" ]; then
  if ! command -v dotnet >/dev/null 2>&1; then
    log "dotnet not found: install the .NET SDK (8 or later) to restore the WebView2 SDK, then run this again" >&2
    exit 1
  fi
  log "restoring Microsoft.Web.WebView2 $webview2_version"
  proj=$build_dir/webview2-restore
  mkdir -p "$proj"
  cat >"$proj/restore.csproj" <<CSPROJ
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup><TargetFramework>net8.0</TargetFramework></PropertyGroup>
  <ItemGroup><PackageReference Include="Microsoft.Web.WebView2" Version="$webview2_version" /></ItemGroup>
</Project>
CSPROJ
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet restore "$proj/restore.csproj" \
    -v quiet
  pkg=${NUGET_PACKAGES:-$HOME/.nuget/packages}/microsoft.web.webview2/$webview2_version
  rm -rf "$sdk_dir"
  cp -r "$pkg" "$sdk_dir"
else
  log "WebView2 SDK present in $sdk_dir"
fi
log "done"
