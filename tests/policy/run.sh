#!/usr/bin/env bash
# The CMake build and the Octave package read modules.txt (make_modules_tests.m checks
# make_modules): in the CMake build BUILD_DIR, each module and its Octave twin are linked from
# the objects of exactly the policy's sources and every object is compiled with the policy's
# flags; configuring with any refused flag stops; the package's Makefile compiles every source
# once, with the policy's flags after Octave's own and without -g or -fopenmp, links each
# module from the objects of its sources, and stops on any refused flag.
#   tests/policy/run.sh BUILD_DIR
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok:   $*"; }

# The policy's entries, read here on their own: "key words..." per line.
entries=$(sed -e '/^#/d' -e '/^[[:space:]]*$/d' "$root/modules.txt" |
          awk '/^[^ \t]/ { if (e) print e; e = $0; next } { e = e " " $0 } END { print e }' |
          sed -e 's/:/ /' -e 's/[[:space:]]\+/ /g' -e 's/ $//')
entry() { sed -n "s/^$1 //p" <<<"$entries"; }
modules=$(entry modules)
flags=$(entry flags)
refused=$(entry refused)
[ -n "$modules" ] && [ -n "$flags" ] && [ -n "$refused" ] || { echo "FAIL: cannot read modules.txt"; exit 1; }
sorted() { tr ' ' '\n' | sed '/^$/d' | sort; }

# CMake: the sources whose objects each module's link line names.
for m in $modules; do
    want=$(echo "mex/$m.cpp $(entry "$m") host/mexversion.cpp" | sorted)
    for target in "$m" "${m}_octave"; do
        link="$build/CMakeFiles/$target.dir/link.txt"
        [ -f "$link" ] || { fail "no link line $link (a Makefile build of the modules is needed)"; continue; }
        got=$(tr ' ' '\n' <"$link" | sed -n 's|^CMakeFiles/obj_[A-Za-z0-9_]*\.dir/\(.*\)\.o$|\1|p' | sorted)
        [ "$got" = "$want" ] && ok "CMake links $target from the policy's sources" ||
            fail "CMake links $target from: $(echo $got); the policy lists: $(echo $want)"
    done
done
# CMake: every object compiled with the policy's flags.
missing=0
for f in "$build"/CMakeFiles/obj_*.dir/flags.make; do
    for flag in $flags; do
        grep -q -- "^CXX_FLAGS = .* $flag\( \|$\)" "$f" || { fail "$f lacks $flag"; missing=1; }
    done
done
[ $missing -eq 0 ] && ok "CMake compiles every object with: $flags"
# CMake: a refused flag in the user's flags stops the configuration, naming it.
cmake -S "$root" -B "$tmp/cmake" -DOCTAVE_MODULES=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    >"$tmp/cmake.log" 2>&1 || { fail "configuring a plain build:"; cat "$tmp/cmake.log"; }
for flag in $refused; do
    if out=$(cmake -S "$root" -B "$tmp/cmake" "-DCMAKE_CXX_FLAGS=-O2 $flag" 2>&1); then
        fail "CMake configured with CMAKE_CXX_FLAGS=-O2 $flag"
    elif grep -q -- "holds $flag" <<<"$out"; then
        ok "CMake refuses $flag"
    else
        fail "CMake with $flag failed without naming it: $out"
    fi
done

# The package: its Makefile's commands, from the archive make_package.sh writes.
archive=$(bash "$root/package/make_package.sh" "$tmp" | tail -n 1) || fail "make_package.sh"
tar -xzf "$archive" -C "$tmp"
src=$(echo "$tmp"/conekernels-*/src)
commands=$(cd "$src" && env -u CXXFLAGS -u XTRA_CXXFLAGS make -n --no-print-directory all 2>&1)
compiles=$(grep -- ' -c ' <<<"$commands")
want=$(for m in $modules; do echo "mex/$m.cpp $(entry "$m")"; done | tr ' ' '\n' | sed '/^$/d' | sort -u;
       echo mexversion.cpp)
got=$(sed -n 's/.* -c \([^ ]*\.cpp\) .*/\1/p' <<<"$compiles" | sort)
[ "$got" = "$(sort <<<"$want")" ] && ok "the package compiles each of its $(wc -l <<<"$got") sources once" ||
    fail "the package compiles: $(echo $got); the policy's sources are: $(echo $want)"
bad=0
while IFS= read -r line; do
    cxxflags=$(sed -n 's/^CXXFLAGS="\([^"]*\)".*/\1/p' <<<"$line")
    xtra=$(sed -n 's/.* XTRA_CXXFLAGS="\([^"]*\)".*/\1/p' <<<"$line")
    [ "${cxxflags%"$flags"}" != "$cxxflags" ] || { fail "a package compile without the policy's flags last: $line"; bad=1; }
    grep -qE '(^| )-g' <<<"$cxxflags" && { fail "a package compile with -g: $line"; bad=1; }
    grep -q -- '-fopenmp' <<<"$xtra $cxxflags" && { fail "a package compile with -fopenmp: $line"; bad=1; }
done < <(grep -- '--mex' <<<"$commands")
[ $bad -eq 0 ] && ok "the package compiles and links with: $flags; no -g, no -fopenmp"
for m in $modules; do
    line=$(grep -- "--mex -o $m.mex " <<<"$commands")
    got=$(tr ' ' '\n' <<<"$line" | sed -n 's/\.o$/.cpp/p' | sort)
    want=$(echo "mex/$m.cpp $(entry "$m") mexversion.cpp" | sorted)
    [ "$got" = "$want" ] && ok "the package links $m from the policy's sources" ||
        fail "the package links $m from: $(echo $got); the policy lists: $(echo $want)"
done
for flag in $refused; do
    if out=$(cd "$src" && CXXFLAGS="-O2 $flag" make --no-print-directory check-compiler 2>&1); then
        fail "the package's Makefile took CXXFLAGS=-O2 $flag"
    elif grep -q -- "holds $flag" <<<"$out"; then
        ok "the package refuses $flag"
    else
        fail "the package with $flag failed without naming it: $out"
    fi
done

[ $failures -eq 0 ] || { echo "$failures policy check(s) failed"; exit 1; }
echo "policy checks passed"
