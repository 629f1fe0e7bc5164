#!/usr/bin/env bash
# The include-order check on a small tree of its own: each case writes one
# include (or one linked target) into the tree and says whether the check must
# refuse it; a refusal must name the file and line.
# Usage: check_include_order_test.sh path/to/check-include-order.sh
set -uo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

# The headers the includes below resolve to.
for header in LirabelUI/core/Paths.h LirabelUI/stats/Chart.h LirabelUI/translation/Cache.h \
              LirabelUI/reader/DeferredSave.h LirabelUI/reader/View.h LirabelUI/reader/widgets/Bar.h \
              LirabelPlatform/pdf/Doc.h Lirabel/MainWindow.h tests/support/TestRegistry.h; do
    mkdir -p "$tree/${header%/*}"
    : > "$tree/$header"
done

# file | line written into it | refused?
cases=(
    'LirabelUI/core/Store.cpp|#include "../reader/DeferredSave.h"|refused'
    'LirabelUI/core/Store.cpp|#include "LirabelUI/core/../reader/DeferredSave.h"|refused'
    'LirabelUI/core/Store.cpp|#include "./LirabelUI/reader/DeferredSave.h"|refused'
    'LirabelUI/core/Store.cpp|#  include "LirabelUI//reader/DeferredSave.h"|refused'
    'LirabelUI/core/Store.cpp|#include "LirabelUI/reader/DeferredSave.h"|refused'
    'LirabelUI/core/Store.cpp|#include "Lirabel/MainWindow.h"|refused'
    'LirabelUI/stats/Store.cpp|#include "LirabelUI/translation/Cache.h"|refused'
    'LirabelUI/reader/widgets/Menu.cpp|#include "../View.h"|refused'
    'LirabelPlatform/pdf/Page.cpp|#include "../../LirabelUI/core/Paths.h"|refused'
    'LirabelPlatform/pdf/Page.cpp|#include <LirabelUI/core/Paths.h>|refused'
    'LirabelLocalization/L10n.cpp|#include "LirabelPlatform/pdf/Doc.h"|refused'
    'tests/core/tst_Store.cpp|#include "../support/TestRegistry.h"|refused'
    'LirabelUI/reader/Page.cpp|#include "LirabelUI/core/Paths.h"|accepted'
    'LirabelUI/reader/Page.cpp|#include "widgets/Bar.h"|accepted'
    'LirabelUI/core/Store.cpp|#include <QString>|accepted'
    'LirabelPlatform/pdf/Page.cpp|#include "LirabelPlatform/pdf/Doc.h"|accepted'
    'LirabelPlatform/pdf/Page.cpp|#include "LirabelLocalization/L10n.h"|accepted'
    'Lirabel/App.cpp|#include "LirabelUI/reader/View.h"|accepted'
    'tests/core/tst_Store.cpp|#include "tests/support/TestRegistry.h"|accepted'
    'LirabelUI/core/CMakeLists.txt|target_link_libraries(LirabelUICore PUBLIC LirabelUIReader)|refused'
    'LirabelUI/reader/CMakeLists.txt|target_link_libraries(LirabelUIReader PUBLIC LirabelUICore)|accepted'
)

for entry in "${cases[@]}"; do
    IFS='|' read -r file text expected <<< "$entry"
    mkdir -p "$tree/${file%/*}"
    printf '// a file\n%s\n' "$text" > "$tree/$file"
    output=$("$check" "$tree" 2>&1)
    status=$?
    rm "$tree/$file"
    if [[ $expected == refused ]]; then
        if [[ $status -eq 0 || $output != *"$file:2:"* ]]; then
            echo "FAIL: $file: '$text' should be refused naming $file:2; exit $status, said: $output"
            failures=$((failures + 1))
        fi
    elif [[ $status -ne 0 ]]; then
        echo "FAIL: $file: '$text' should be accepted; said: $output"
        failures=$((failures + 1))
    fi
done

# The tree with nothing in it passes.
"$check" "$tree" || { echo "FAIL: the bare tree is refused"; failures=$((failures + 1)); }
[[ $failures -eq 0 ]] && echo "every case judged as expected"
exit $((failures > 0))
