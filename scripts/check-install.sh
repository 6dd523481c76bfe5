#!/bin/sh
# Installs the release build into a temporary prefix, checks what landed there and builds a
# small C host against it twice: through pkg-config and through CMake's find_package. The
# prefix and the host builds are removed afterwards, also on failure.
set -eu
cd "$(dirname "$0")/.."
repo=$(pwd)
cmake --preset release >/dev/null
cmake --build --preset release --target qor qorhost
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install build/release --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libqor.so.1' | head -n 1)")
fail() { echo "check-install: $*" >&2; exit 1; }

[ -L "$libdir/libqor.so" ] && [ -e "$libdir/libqor.so.1" ] || fail "libqor.so and libqor.so.1 missing in $libdir"
readelf -d "$libdir/libqor.so.1" | grep -q 'SONAME.*\[libqor\.so\.1\]' || fail "the soname is not libqor.so.1"
[ -f "$prefix/include/qor/qor.h" ] || fail "headers missing"
[ -f "$libdir/pkgconfig/qor.pc" ] || fail "qor.pc missing"
[ -f "$libdir/cmake/qor/qorConfig.cmake" ] || fail "the CMake package is missing"

# qorhost finds the installed library through its $ORIGIN run path, never the build's.
runpath=$(readelf -d "$prefix/bin/qorhost" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')
case "$runpath" in
  *"$repo"*) fail "qorhost's run path names the build folder: $runpath" ;;
  '$ORIGIN/'*) ;;
  *) fail "qorhost has no \$ORIGIN run path: '$runpath'" ;;
esac
"$prefix/bin/qorhost" --version | tee "$work/version"
grep -q "^library $libdir/libqor.so.1" "$work/version" || fail "the installed qorhost loaded another library"

# The C host, built through pkg-config and through find_package.
host="$repo/tests/install/consumer"
# shellcheck disable=SC2046
cc -std=c11 -Wall -Wextra -Werror -pedantic -o "$work/host-pkgconfig" "$host/host.c" \
   $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs qor)
LD_LIBRARY_PATH="$libdir" "$work/host-pkgconfig"
cmake -S "$host" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/host"
echo "check-install: the installed package serves both kinds of host"
