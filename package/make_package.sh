#!/usr/bin/env bash
# Builds the Octave package archive conekernels-<version>.tar.gz into OUTDIR (default
# build/package).  Install and load it in Octave with
#   pkg install build/package/conekernels-<version>.tar.gz
#   pkg load conekernels
# The archive holds DESCRIPTION, COPYING, INDEX, NEWS, CITATION, an empty inst/, and src/
# with the sources, the function files (help text, tests and demo of each module, in src/help)
# and the Makefile that pkg install runs; the Makefile puts the function files beside the
# built modules.  Each module's sources are taken from the
# MODULE_SOURCES_<name> lists of CMakeLists.txt, so the package links what the CMake build
# links.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
outdir="${1:-$root/build/package}"
mkdir -p "$outdir"
outdir="$(cd "$outdir" && pwd)"

version="$(sed -n 's/^Version:[[:space:]]*//p' "$root/package/DESCRIPTION")"
[ -n "$version" ] || { echo "make_package.sh: no Version line in package/DESCRIPTION" >&2; exit 1; }
name="conekernels-$version"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
pkgdir="$stage/$name"
mkdir -p "$pkgdir/inst" "$pkgdir/src/lib" "$pkgdir/src/mex" "$pkgdir/src/help"

cp "$root/package/DESCRIPTION" "$root/package/INDEX" "$root/package/NEWS" \
   "$root/package/CITATION" "$pkgdir/"
cp "$root/LICENSE" "$pkgdir/COPYING"
cp -R "$root"/lib/. "$pkgdir/src/lib/"
cp "$root"/mex/*.cpp "$root"/mex/*.h "$pkgdir/src/mex/"
# Only the version text of the embedded host: its mex.h must not reach the package, which
# compiles against Octave's own.
cp "$root/host/mexversion.cpp" "$pkgdir/src/"
cp "$root/package/Makefile" "$pkgdir/src/Makefile"

# modules.mk: "MODULES = ..." and one "<name>_SOURCES = ..." line per module, from the
# set(MODULES ...) and set(MODULE_SOURCES_<name> ...) calls of CMakeLists.txt.
sets="$(tr '\n' ' ' < "$root/CMakeLists.txt" | grep -o 'set(MODULE[A-Z_]*[A-Za-z0-9_]* [^)]*)' || true)"
{
    echo "# Written by make_package.sh from CMakeLists.txt."
    sed -n 's/^set(MODULES \(.*\))$/MODULES = \1/p' <<< "$sets"
    sed -n 's/^set(MODULE_SOURCES_\([A-Za-z0-9_]*\) \(.*\))$/\1_SOURCES = \2/p' <<< "$sets" |
        sed -e 's/\${SIMD}/lib\/simd/g' -e 's/\${LIB}/lib/g' -e 's/\${MEXDIR}/mex/g'
} | sed 's/  */ /g' > "$pkgdir/src/modules.mk"

modules="$(sed -n 's/^MODULES = //p' "$pkgdir/src/modules.mk")"
[ -n "$modules" ] || { echo "make_package.sh: no set(MODULES ...) in CMakeLists.txt" >&2; exit 1; }
for m in $modules; do
    line="$(sed -n "s/^${m}_SOURCES = //p" "$pkgdir/src/modules.mk")"
    [ -n "$line" ] || { echo "make_package.sh: CMakeLists.txt lists no sources for $m" >&2; exit 1; }
    for f in "mex/$m.cpp" $line; do
        [ -f "$pkgdir/src/$f" ] || { echo "make_package.sh: $m needs $f, which does not exist" >&2; exit 1; }
    done
    [ -f "$root/matlab/$m.m" ] || { echo "make_package.sh: no function file matlab/$m.m" >&2; exit 1; }
    cp "$root/matlab/$m.m" "$pkgdir/src/help/"
done

archive="$outdir/$name.tar.gz"
tar -czf "$archive" -C "$stage" "$name"
echo "$archive"
