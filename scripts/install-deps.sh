#!/bin/sh
# Installs what a fresh Debian 12 machine lacks for building, testing and
# benchmarking; packages already present are skipped.
set -eu
need=""
for p in build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev \
         libgtest-dev libgmock-dev libbenchmark-dev libexpat1-dev liblcms2-dev \
         icc-profiles-free argyll-ref colord-data libgs10-common libgs-common binutils \
         ffmpeg opencolorio-tools liblcms2-utils argyll xvfb libx11-6 \
         glslang-tools libegl-mesa0 libgl1-mesa-dri libegl-dev libgl-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need="$need $p"
done
if [ -n "$need" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $need
fi
