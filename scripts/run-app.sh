#!/usr/bin/env bash
# Installs what is missing, builds Lirabel (release) and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLIRABEL_BUILD_TESTS=OFF
cmake --build "$root/build/release" --target lirabel
exec "$root/build/release/Lirabel/lirabel" "$@"
