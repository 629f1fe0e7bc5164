#!/usr/bin/env bash
# Installs what is missing, builds the test suite with ASan + UBSan and runs
# it in a private D-Bus session with an unlocked throw-away keyring.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LIRABEL_TEST_BUILD_DIR:-$root/build/tests}"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLIRABEL_SANITIZE=ON \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DLIRABEL_BUILD_TESTS=ON
cmake --build "$build"
exec dbus-run-session -- "$root/scripts/test-session.sh" "$build" "$@"
