#!/usr/bin/env bash
# Installs everything the build, the tests, the demo and the benchmarks need on a
# Debian machine, as root. Quiet and quick when all of it is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build g++-multilib lib32asan8 lib32ubsan1 pkg-config python3
  libsdl2-dev:i386 libfreetype-dev:i386 libcurl4-openssl-dev:i386 libssl-dev:i386
  libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386
  libturbojpeg0-dev:i386 nlohmann-json3-dev libstb-dev
  fonts-wqy-microhei fonts-arphic-uming
  chromium chromium-headless-shell xvfb xauth
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64 zip unzip locales x11-apps
  nsis icoutils osslsigncode openssl file
  xdotool xclip openbox x11-utils x11-xserver-utils uim-xim uim-pinyin
)

# The accounts Chromium runs as when the program is started by root: system accounts of
# the product's own (no login shell, no home of their own: the engine points HOME into
# Chromium's profile), so that Chromium's sandbox can start and no other daemon shares
# their files or processes. A program holds one of them alone while its browser lives
# and ends every process of it before and after; the numbered ones serve the programs
# that run at the same time (parallel tests, CI).
for chromium_account in citypromo-chromium citypromo-chromium-1 citypromo-chromium-2 citypromo-chromium-3; do
  if ! getent passwd "$chromium_account" >/dev/null; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    echo "==> adding the system account $chromium_account (Chromium's, when the program runs as root)" >&2
    $SUDO useradd --system --user-group --no-create-home --home-dir /nonexistent \
      --shell /usr/sbin/nologin --comment "City promoter Chromium" "$chromium_account"
  fi
done

echo "==> checking ${#packages[@]} Debian packages" >&2
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "packages: all present" >&2
  exit 0
fi

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
echo "==> apt-get update" >&2
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
echo "==> installing ${#missing[@]} packages: ${missing[*]}" >&2
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "packages: installed" >&2
