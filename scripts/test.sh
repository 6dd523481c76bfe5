#!/bin/sh
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test, runs the
# host-side tests built with clang, checks the installed package, then fuzzes the profile
# reader and the LUT parsers for a bounded time.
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
cmake --build --preset tsan --target qor_tests_transform qor_tests_engine qor_tests_kernels
ctest --preset tsan -R 'Threaded|Concurrency|ConcurrentEnsure'

# The hosts and every test that calls through the procedure table again, built with clang's
# UndefinedBehaviorSanitizer: a procedure called through a type other than its own stops.
cmake --preset clang-ubsan
cmake --build --preset clang-ubsan
ctest --preset clang-ubsan

# The fuzzer writes new inputs into its first folder: always a fresh temporary one,
# never the shared corpus it is seeded from.
cmake --preset fuzz
cmake --build --preset fuzz --target fuzz_profile fuzz_lut
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
repo=$(pwd)
seeds=""
if [ -d ../shared/corpus ]; then
  shared=$(cd ../shared/corpus && pwd)
  seeds="$shared/real $shared/malformed"
fi
(cd "$work" && "$repo/build/fuzz/fuzz/fuzz_profile" -max_total_time="${QOR_FUZZ_SECONDS:-60}" \
   -rss_limit_mb=2048 -artifact_prefix="$work/" "$work/corpus" $seeds)
echo "fuzz_profile: no crash in ${QOR_FUZZ_SECONDS:-60} s"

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
(cd "$work" && "$repo/build/fuzz/fuzz/fuzz_lut" -max_total_time="${QOR_FUZZ_SECONDS:-60}" \
   -rss_limit_mb=2048 -artifact_prefix="$work/" "$work/lut_corpus" "$work/lut_seeds")
echo "fuzz_lut: no crash in ${QOR_FUZZ_SECONDS:-60} s"
