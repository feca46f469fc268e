#!/usr/bin/env bash
# Builds the Octave package archive conekernels-<version>.tar.gz into OUTDIR (default
# build/package).  Install and load it in Octave with
#   pkg install build/package/conekernels-<version>.tar.gz
#   pkg load conekernels
# The archive holds DESCRIPTION, COPYING, INDEX, NEWS, CITATION, an empty inst/, and src/
# with the sources, the function files (help text, tests and demo of each module, in src/help)
# and the Makefile that pkg install runs; the Makefile puts the function files beside the
# built modules.  Each module's sources and the compiler flags come from modules.txt, which
# the CMake build and make_modules read too.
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

# modules.mk: the build policy of modules.txt for the Makefile, one make variable per entry:
# FPFLAGS (its flags), REFUSED, MODULES and <name>_SOURCES.
awk '
    /^#/ || /^[ \t]*$/ { next }
    /^[A-Za-z0-9_]+:/   { if (key != "") print_entry()
                          key = substr($0, 1, index($0, ":") - 1)
                          words = substr($0, index($0, ":") + 1); next }
    /^[ \t]/ && key != "" { words = words " " $0; next }
    { printf "make_package.sh: modules.txt line %d is neither \"key: words\" nor a continuation\n", NR > "/dev/stderr"
      bad = 1; exit 1 }
    function print_entry(   name, n, w, i, line) {
        name = key == "flags" ? "FPFLAGS" : key == "refused" ? "REFUSED" : key == "modules" ? "MODULES" : key "_SOURCES"
        n = split(words, w)
        line = name " ="
        for (i = 1; i <= n; i++) line = line " " w[i]
        print line
    }
    END { if (!bad && key != "") print_entry() }
' "$root/modules.txt" | { echo "# Written by make_package.sh from modules.txt."; cat; } > "$pkgdir/src/modules.mk"

modules="$(sed -n 's/^MODULES = //p' "$pkgdir/src/modules.mk")"
[ -n "$modules" ] || { echo "make_package.sh: no modules: line in modules.txt" >&2; exit 1; }
for m in $modules; do
    line="$(sed -n "s/^${m}_SOURCES = //p" "$pkgdir/src/modules.mk")"
    [ -n "$line" ] || { echo "make_package.sh: modules.txt lists no sources for $m" >&2; exit 1; }
    for f in "mex/$m.cpp" $line; do
        [ -f "$pkgdir/src/$f" ] || { echo "make_package.sh: $m needs $f, which does not exist" >&2; exit 1; }
    done
    [ -f "$root/matlab/$m.m" ] || { echo "make_package.sh: no function file matlab/$m.m" >&2; exit 1; }
    cp "$root/matlab/$m.m" "$pkgdir/src/help/"
done

archive="$outdir/$name.tar.gz"
tar -czf "$archive" -C "$stage" "$name"
echo "$archive"
