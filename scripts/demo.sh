#!/usr/bin/env bash
# The demo: builds the modules for GNU Octave into build/octave, calls each module on a small
# example and runs the worked example.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages cmake make g++ octave liboctave-dev

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target octave_modules
octave-cli --no-gui --norc --quiet --eval "addpath('build/octave'); addpath('examples'); cone_demo"
