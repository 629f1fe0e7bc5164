#!/usr/bin/env bash
# Fails, naming file:line, when a folder includes one above it (ARCHITECTURE.md):
# a LirabelUI area includes and links only the areas on lower floors, the layers under
# LirabelUI never include it or Lirabel/, and only Lirabel/ includes Lirabel/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# The LirabelUI areas from the ground floor up; two areas on one floor never include each other.
declare -A floor=([core]=1 [stats]=2 [translation]=2 [narration]=3 [library]=4 [digests]=4
                  [settings]=5 [driving]=5 [reader]=6)
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]'
status=0
refuse() {
    echo "$1: $2" >&2
    status=1
}

for folder in LirabelUI/*/; do
    area=$(basename "$folder")
    [[ -n ${floor[$area]:-} ]] || refuse "$folder" "LirabelUI area '$area' has no floor in scripts/check-include-order.sh"
done

# One LirabelUI area's use of another (file, line, what uses it, the other area).
check_area() {
    local area=${1#LirabelUI/}
    area=${area%%/*}
    [[ $4 == "$area" || -z ${floor[$area]:-} ]] && return
    if [[ -z ${floor[$4]:-} || ${floor[$4]} -ge ${floor[$area]} ]]; then
        refuse "$1:$2" "LirabelUI/$area (floor ${floor[$area]}) $3 LirabelUI/$4 (floor ${floor[$4]:-none}), which is not below it"
    fi
}

# grep -n lines: file:line:text.
while IFS=: read -r file line text; do
    [[ $text =~ LirabelUI/([^/]+)/ ]] && check_area "$file" "$line" includes "${BASH_REMATCH[1]}"
done < <(grep -rnE "${include}LirabelUI/" LirabelUI || true)

# The CMake targets follow the same order: LirabelUI<Area> and LirabelUI<Area>Widgets.
while IFS=: read -r file line target; do
    area=${target#LirabelUI}
    area=${area%Widgets}
    check_area "$file" "$line" links "${area,,}"
done < <(grep -rnoE 'LirabelUI[A-Z][a-z]+' LirabelUI --include=CMakeLists.txt || true)

while IFS=: read -r file line text; do
    refuse "$file:$line" "includes a folder above it: ${text#"${text%%[![:space:]]*}"}"
done < <(grep -rnE "${include}(LirabelUI|Lirabel)/" LirabelPlatform CalibreKit LanguageModel LirabelLocalization || true;
         grep -rnE "${include}(LirabelPlatform|CalibreKit|LanguageModel)/" LirabelLocalization || true;
         grep -rnE "${include}Lirabel/" LirabelUI || true)
while IFS=: read -r file line target; do
    refuse "$file:$line" "links a target above it: $target"
done < <(grep -rnoE '\b(LirabelUI[A-Za-z]*|LirabelApp)\b' LirabelPlatform CalibreKit LanguageModel LirabelLocalization \
             --include=CMakeLists.txt || true;
         grep -rnoE '\bLirabelApp\b' LirabelUI --include=CMakeLists.txt || true)

exit "$status"
