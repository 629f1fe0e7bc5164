#!/usr/bin/env bash
# Installs what is missing, builds Lirabel (release) and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
source "$root/scripts/build-config.sh"
cmake -S "$root" -B "$root/build/release" "${release_config[@]}" -DLIRABEL_BUILD_TESTS=OFF
cmake --build "$root/build/release" --target lirabel
# The launcher entry (file types, the four voice shortcuts) and the icon, for
# this user: ~/.local/bin/lirabel, ~/.local/share/applications, hicolor icons.
cmake --install "$root/build/release" --prefix "$HOME/.local"
update-desktop-database "$HOME/.local/share/applications" 2>/dev/null || true
exec "$root/build/release/Lirabel/lirabel" "$@"
