#!/usr/bin/env bash
# Fails, naming file:line, when a folder includes one above it (ARCHITECTURE.md):
# a LirabelUI area includes and links only the areas on lower floors, the layers under
# LirabelUI never include it or Lirabel/, and only Lirabel/ includes Lirabel/.
# Includes are written from the repository root: one that climbs out of its
# folder ("../reader/X.h") is refused wherever it points, and every include is
# judged by the file it resolves to, as the compiler finds it.
# Usage: check-include-order.sh [ROOT] (the checkout by default).
set -euo pipefail
cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}"

# The LirabelUI areas from the ground floor up; two areas on one floor never include each other.
declare -A floor=([core]=1 [stats]=2 [translation]=2 [narration]=3 [library]=4 [digests]=4
                  [settings]=5 [driving]=5 [reader]=6)
layers=(LirabelPlatform CalibreKit LanguageModel LirabelLocalization)
status=0
refuse() {
    echo "$1: $2" >&2
    status=1
}

for folder in LirabelUI/*/; do
    [[ -d $folder ]] || continue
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

# A path with its "." and ".." steps worked out ("../" left in front when it
# climbs above the root).
normalized() {
    if [[ /$1/ != */./* && /$1/ != */../* && $1 != *//* ]]; then
        resolved=$1
        return
    fi
    local -a steps out=()
    local step
    IFS=/ read -ra steps <<< "$1"
    for step in "${steps[@]}"; do
        case $step in
            '' | .) ;;
            ..) if ((${#out[@]})) && [[ ${out[-1]} != .. ]]; then unset 'out[-1]'; else out+=(..); fi ;;
            *) out+=("$step") ;;
        esac
    done
    local IFS=/
    resolved="${out[*]}"
}

# Every include of the code, tests and benchmarks that names a folder (grep -n
# lines: file:line:text); one without a folder is beside its file or a system header.
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*(["<])([^">]*)[">]'
with_folder='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]*/'
while IFS=: read -r file line text; do
    [[ $text =~ $include ]] || continue
    quote=${BASH_REMATCH[1]} path=${BASH_REMATCH[2]}
    here=${file%/*}
    if [[ /$path/ == */../* ]]; then
        normalized "$here/$path"
        refuse "$file:$line" "includes by a path that climbs out of its folder (to $resolved): write it from the repository root"
    fi
    # As the compiler looks: beside the file for "…", then the repository root.
    if [[ $quote == '"' && -e $here/$path ]]; then
        normalized "$here/$path"
    else
        normalized "$path"
    fi
    case $file in
        LirabelUI/*)
            [[ $resolved =~ ^LirabelUI/([^/]+)/ ]] && check_area "$file" "$line" includes "${BASH_REMATCH[1]}"
            [[ $resolved == Lirabel/* ]] && refuse "$file:$line" "includes a folder above it: $resolved"
            ;;
        LirabelPlatform/* | CalibreKit/* | LanguageModel/* | LirabelLocalization/*)
            [[ $resolved == LirabelUI/* || $resolved == Lirabel/* ]] &&
                refuse "$file:$line" "includes a folder above it: $resolved"
            ;;
    esac
    # The French texts are the ground under the other layers.
    case $file in
        LirabelLocalization/*)
            [[ $resolved =~ ^(LirabelPlatform|CalibreKit|LanguageModel)/ ]] &&
                refuse "$file:$line" "includes a folder above it: $resolved"
            ;;
    esac
done < <(grep -rnE "$with_folder" --include='*.h' --include='*.cpp' --include='*.c' --include='*.hxx' \
             "${layers[@]}" LirabelUI Lirabel tests bench 2>/dev/null || true)

# The CMake targets follow the same order: LirabelUI<Area> and LirabelUI<Area>Widgets.
while IFS=: read -r file line target; do
    area=${target#LirabelUI}
    area=${area%Widgets}
    check_area "$file" "$line" links "${area,,}"
done < <(grep -rnoE 'LirabelUI[A-Z][a-z]+' LirabelUI --include=CMakeLists.txt 2>/dev/null || true)

while IFS=: read -r file line target; do
    refuse "$file:$line" "links a target above it: $target"
done < <(grep -rnoE '\b(LirabelUI[A-Za-z]*|LirabelApp)\b' "${layers[@]}" --include=CMakeLists.txt 2>/dev/null || true;
         grep -rnoE '\bLirabelApp\b' LirabelUI --include=CMakeLists.txt 2>/dev/null || true)

exit "$status"
