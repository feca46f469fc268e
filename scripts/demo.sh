#!/usr/bin/env bash
# The demo: builds the modules for GNU Octave into build/octave, calls each module on a small
# example and runs the worked example.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages cmake make g++ octave liboctave-dev

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target octave_modules
# Octave 7.3 prints "error: ignoring const execution_exception& while preparing to exit" on
# its way out of a session that loaded a MEX module, after the script has ended and whatever
# its result; the exit status is Octave's own.  Only that exact line is dropped from stderr.
octave-cli --no-gui --norc --quiet --eval "addpath('build/octave'); addpath('examples'); cone_demo" \
    2> >(sed '/^error: ignoring const execution_exception& while preparing to exit$/d' >&2)
