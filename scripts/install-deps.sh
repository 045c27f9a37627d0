#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to run again:
# it only calls apt-get when something is missing.
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev qt6-webengine-dev qt6-declarative-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  libsndfile1-dev libmp3lame-dev libogg-dev libvorbis-dev libtwolame-dev
  libtag1-dev libsoundtouch-dev libfontconfig-dev libfftw3-dev libsdl2-dev libasound2-dev
  libburn-dev libisofs-dev libcdio-dev libcdio-paranoia-dev libcddb2-dev libcdio-utils cd-paranoia
  zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg sox lame vorbis-tools flac musepack-tools python3 python3-mutagen curl espeak-ng xvfb xauth genisoimage xorriso libcdio-utils
  poppler-utils openbox xdotool x11-apps x11-utils libxcb1-dev
  qt6-image-formats-plugins qt6-svg-dev libwmf-dev fonts-urw-base35 libemf2svg-dev python3-pil imagemagick
)

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
$SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
