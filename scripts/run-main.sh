#!/bin/sh
# The main job: builds the release configuration, writes a gradient image with the host and
# converts it from the built-in sRGB profile to the built-in CMYK press profile 'pel5' and to
# Debian's ProPhoto RGB profile (colord), and to 'pel5' once more through the optimized
# transform, printing what the host did and how long it took.
# Extra arguments go to every conversion (for example --intent 0 --bpc --optimize).
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake --preset release
cmake --build --preset release --target qorhost
host=build/release/tools/qorhost/qorhost
out=build/release/main-job
mkdir -p "$out"

"$host" gradient "$out/gradient.ppm" 512 512
echo
"$host" convert sRGB pel5 -i "$out/gradient.ppm" -o "$out/gradient-pel5.pam" --intent 1 --bpc "$@"
echo
# The same through the optimized transform: its table build and its apply speed.
"$host" convert sRGB pel5 -i "$out/gradient.ppm" -o "$out/gradient-pel5-optimized.pam" --intent 1 --bpc --optimize "$@"
echo
prophoto=/usr/share/color/icc/colord/ProPhotoRGB.icc
"$host" convert sRGB "$prophoto" -i "$out/gradient.ppm" -o "$out/gradient-prophoto.ppm" --depth 16 "$@"
echo
echo "results in $out/"
