#!/bin/sh
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test, runs the
# host-side tests built with clang, checks the installed package, then fuzzes the profile
# reader, the transform path and the LUT parsers for a bounded time each.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev
ctest --preset dev

# The release build installed into a temporary prefix, and C hosts built against it.
sh scripts/check-install.sh

# The threaded tests again under ThreadSanitizer.
cmake --preset tsan
cmake --build --preset tsan --target qor_tests_transform qor_tests_engine qor_tests_kernels qor_tests_optimized qor_tests_cmms
ctest --preset tsan -R 'Threaded|Concurrency|ConcurrentEnsure'

# The hosts and every test that calls through the procedure table again, built with clang's
# UndefinedBehaviorSanitizer: a procedure called through a type other than its own stops.
cmake --preset clang-ubsan
cmake --build --preset clang-ubsan
ctest --preset clang-ubsan

# Each fuzzer writes new inputs into its first folder: always a fresh temporary one, never the
# shared corpus it is seeded from. The transform fuzzer's inputs start with control bytes: its
# seeds are the corpus profiles behind a few of them. QOR_CORPUS names another corpus folder.
cmake --preset fuzz
cmake --build --preset fuzz --target fuzz_profile fuzz_transform fuzz_lut
work=$(mktemp -d)
# A failing input is kept in build/fuzz for the report.
trap 'cp "$work"/crash-* "$work"/leak-* "$work"/oom-* "$work"/timeout-* build/fuzz/ 2>/dev/null || true; rm -rf "$work"' EXIT
repo=$(pwd)
seconds=${QOR_FUZZ_SECONDS:-60}
mkdir "$work/profile" "$work/transform" "$work/transform-seeds"
corpus=${QOR_CORPUS:-../shared/corpus}
seeds=""
if [ -d "$corpus" ]; then
  shared=$(cd "$corpus" && pwd)
  seeds="$shared/real $shared/malformed"
  sh fuzz/transform_seeds.sh "$work/transform-seeds" $seeds
fi
(cd "$work" && "$repo/build/fuzz/fuzz/fuzz_profile" -max_total_time="$seconds" \
   -rss_limit_mb=2048 -dict="$repo/fuzz/icc.dict" -artifact_prefix="$work/" "$work/profile" $seeds)
echo "fuzz_profile: no crash in $seconds s"
# Its temporary home goes into the work folder, so that not even a crash leaves it behind.
(cd "$work" && TMPDIR="$work" "$repo/build/fuzz/fuzz/fuzz_transform" -max_total_time="$seconds" \
   -rss_limit_mb=2048 -dict="$repo/fuzz/icc.dict" -artifact_prefix="$work/" "$work/transform" "$work/transform-seeds")
echo "fuzz_transform: no crash in $seconds s"

# The LUT parsers, seeded with small files that ociobakelut bakes; the first byte of an input
# chooses the parser (0 cube, 1 Autodesk 3dl, 2 Assimilate 3dl, 3 1dl, 4 csp, 5 look) and the
# options (bit 6 'lpo ' 100, bit 7 'lto ' 100).
mkdir "$work/lut_corpus" "$work/lut_seeds"
for entry in "iridas_cube 0 cube" "flame 1 3dl" "lustre 1 3dl" "cinespace 4 csp"; do
  set -- $entry
  ociobakelut --slope 0.9 1.0 1.1 --power 1.5 1.2 0.8 --cubesize 3 --format "$1" "$work/baked.$3" >/dev/null
  for selector in "$2" "$(($2 + 64))"; do
    printf "\\$(printf %o "$selector")" > "$work/lut_seeds/$1_$selector"
    cat "$work/baked.$3" >> "$work/lut_seeds/$1_$selector"
  done
done
(cd "$work" && "$repo/build/fuzz/fuzz/fuzz_lut" -max_total_time="$seconds" \
   -rss_limit_mb=2048 -artifact_prefix="$work/" "$work/lut_corpus" "$work/lut_seeds")
echo "fuzz_lut: no crash in $seconds s"
