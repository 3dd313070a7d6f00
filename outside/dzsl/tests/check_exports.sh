#!/bin/bash
# The library's dynamic symbols that are C entry points are exactly the names its header declares (44),
# and the C client built from the header alone runs against it.
set -e
lib=$1 header=$2 client=$3
exported=$(nm -D --defined-only "$lib" | awk '$2 == "T" && $3 ~ /^sl/ {print $3}' | sort)
declared=$(grep -oE 'DZSL_API SL_RESULT (sl[A-Za-z]+)' "$header" | awk '{print $3}' | sort)
count=$(echo "$exported" | wc -l)
if [ "$exported" != "$declared" ] || [ "$count" -ne 44 ]; then
    echo "exported ($count):"; echo "$exported"; echo "declared:"; echo "$declared"; exit 1
fi
echo "44 entry points exported"
"$client"
