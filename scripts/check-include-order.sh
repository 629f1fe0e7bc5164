#!/usr/bin/env bash
# Fails, naming file:line, when a folder includes one above it (ARCHITECTURE.md):
# a LirabelUI area includes only the areas on lower floors, the layers under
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

# grep -n lines: file:line:text.
while IFS=: read -r file line text; do
    area=${file#LirabelUI/}
    area=${area%%/*}
    [[ $text =~ LirabelUI/([^/]+)/ ]] && other=${BASH_REMATCH[1]}
    [[ $other == "$area" || -z ${floor[$area]:-} ]] && continue
    if [[ -z ${floor[$other]:-} || ${floor[$other]} -ge ${floor[$area]} ]]; then
        refuse "$file:$line" "LirabelUI/$area (floor ${floor[$area]}) includes LirabelUI/$other (floor ${floor[$other]:-none}), which is not below it"
    fi
done < <(grep -rnE "${include}LirabelUI/" LirabelUI || true)

while IFS=: read -r file line text; do
    refuse "$file:$line" "includes a folder above it: ${text#"${text%%[![:space:]]*}"}"
done < <(grep -rnE "${include}(LirabelUI|Lirabel)/" LirabelPlatform CalibreKit LanguageModel LirabelLocalization || true;
         grep -rnE "${include}Lirabel/" LirabelUI || true)

exit "$status"
