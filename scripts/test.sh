#!/bin/sh
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test, runs the
# host-side tests built with clang, checks the installed package, then fuzzes the profile
# reader for a bounded time.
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
cmake --build --preset fuzz --target fuzz_profile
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
