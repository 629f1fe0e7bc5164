#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks (release) and runs them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLIRABEL_BUILD_TESTS=OFF -DLIRABEL_BUILD_BENCH=ON
cmake --build "$root/build/bench"
exec dbus-run-session -- bash -c 'export QT_QPA_PLATFORM=offscreen LIRABEL_AUDIO_OUTPUT=null; for b in "$0"/benchmarks/bench_*; do [ -x "$b" ] && echo "== $(basename "$b")" && "$b"; done' "$root/build/bench"
