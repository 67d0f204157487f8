#!/bin/sh
# Counts the instructions of each kernel's kiln version with callgrind and
# writes, per kernel, the functions that cost the most per loop pass.
# Usage (from the repository root): sh bench/analysis/callgrind.sh [elements]
set -e
n=${1:-100000}
out=bench/analysis/callgrind
mkdir -p "$out"
lib=$(mktemp -d)
dir=$(mktemp -d)
# A private copy of the sources, so the build never touches the checkout.
tar --exclude=.git --exclude=.lib --exclude=bench --exclude='*.o' --exclude='*.so' -cf - . | tar -xf - -C "$dir"
R CMD INSTALL --no-test-load --library="$lib" "$dir" > "$dir/install.log" 2>&1
for k in accumulate index_sqrt math vector_expr call_r; do
  R -d "valgrind --tool=callgrind --callgrind-out-file=$dir/$k.out --toggle-collect=kiln_entry" \
    --no-echo --no-restore --file=bench/analysis/callgrind_kernel.R --args "$lib" "$k" "$n" > "$dir/$k.log" 2>&1
  callgrind_annotate --inclusive=no "$dir/$k.out" | sed -n '/PROGRAM TOTALS/,$p' | head -30 > "$out/$k.txt"
  callgrind_annotate --inclusive=yes "$dir/$k.out" | sed -n '/file:function/,$p' | head -40 >> "$out/$k.txt"
  echo "$k: $(grep 'PROGRAM TOTALS' "$out/$k.txt" | head -1)"
done
rm -rf "$lib" "$dir"
