#!/bin/sh
# Builds the release configuration and runs the command-line host against the engine.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake --preset release
cmake --build --preset release --target qorhost
build/release/tools/qorhost/qorhost info "$@"
