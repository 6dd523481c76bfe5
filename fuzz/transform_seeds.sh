#!/bin/sh
# Seeds for fuzz_transform from plain profiles: each profile behind a few sets of control bytes
# (see transform_fuzzer.cpp), and each real profile paired with the next one.
# Usage: fuzz/transform_seeds.sh OUTPUT-FOLDER PROFILE-FOLDER...
set -eu
out=$1
shift
n=0
previous=""
find "$@" -type f -name '*.ic[cm]' | sort > "$out/.list"
while read -r profile; do
  n=$((n + 1))
  # relative, sRGB, input as source; perceptual with compensation, Lab, input as destination;
  # absolute with 'ovrn', planes complemented, the profile to itself, optimized, the wide image.
  k=0
  for controls in '\001\000\000\001\000\000' '\000\001\040\000\000\000' '\203\040\100\024\200\001'; do
    k=$((k + 1))
    { printf "$controls"; cat "$profile"; } > "$out/seed-$n-$k"
  done
  case $profile in
    */real/*)
      if [ -n "$previous" ]; then
        { printf '\001\000\020\000\000\000'; cat "$previous" "$profile"; } > "$out/pair-$n"
      fi
      previous=$profile ;;
  esac
done < "$out/.list"
rm "$out/.list"
