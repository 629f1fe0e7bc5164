#!/usr/bin/env bash
# Installs what is missing, builds the suites twice (AddressSanitizer + UBSan
# for the unit suites, and the modules in the configuration users run for every
# suite, the journeys and the screen-reader walk included; the suites' own code
# compiles at -O0 in both) and runs both in a private D-Bus session with an
# unlocked throw-away keyring. Arguments go to CTest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sanitized="${LIRABEL_TEST_BUILD_DIR:-$root/build/tests}"
release="${LIRABEL_RELEASE_TEST_BUILD_DIR:-$root/build/reltests}"
# Before anything is built: no folder includes one above it.
"$root/scripts/check-include-order.sh"
"$root/scripts/install-deps.sh"
source "$root/scripts/build-config.sh"
cmake -S "$root" -B "$sanitized" "${sanitize_config[@]}" -DLIRABEL_BUILD_TESTS=ON -DLIRABEL_BUILD_TOOLS=OFF \
  -DLIRABEL_BUILD_JOURNEYS=OFF
cmake --build "$sanitized"
# The screenshot tools stay out of the test build (build one by its target).
cmake -S "$root" -B "$release" "${release_config[@]}" -DLIRABEL_BUILD_TESTS=ON -DLIRABEL_BUILD_TOOLS=OFF
cmake --build "$release"
exec dbus-run-session -- "$root/scripts/test-session.sh" "$sanitized" "$release" -- "$@"
