#!/bin/sh
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test,
# then fuzzes the profile reader and the transform path for a bounded time each.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev
ctest --preset dev

# The threaded tests again under ThreadSanitizer.
cmake --preset tsan
cmake --build --preset tsan --target qor_tests_transform qor_tests_engine qor_tests_kernels
ctest --preset tsan -R 'Threaded|Concurrency|ConcurrentEnsure'

# Each fuzzer writes new inputs into its first folder: always a fresh temporary one, never the
# shared corpus it is seeded from. The transform fuzzer's inputs start with control bytes: its
# seeds are the corpus profiles behind a few of them. QOR_CORPUS names another corpus folder.
cmake --preset fuzz
cmake --build --preset fuzz --target fuzz_profile fuzz_transform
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
(cd "$work" && "$repo/build/fuzz/fuzz/fuzz_transform" -max_total_time="$seconds" \
   -rss_limit_mb=2048 -dict="$repo/fuzz/icc.dict" -artifact_prefix="$work/" "$work/transform" "$work/transform-seeds")
echo "fuzz_transform: no crash in $seconds s"
