#!/bin/sh
# Counts the instructions of each kernel's kiln version with callgrind and
# writes, per kernel, the functions that cost the most, alone and with what
# they call (bench/analysis/callgrind/<kernel>.txt). The runtime is inlined,
# so its cost shows per runtime header; shapes.c splits it per line.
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
for k in accumulate index_sqrt math vector_expr call_r trivial; do
  LD_BIND_NOW=1 R -d "valgrind --tool=callgrind --callgrind-out-file=$dir/$k.out --toggle-collect=kiln_entry" \
    --no-echo --no-restore --file=bench/analysis/callgrind_kernel.R --args "$lib" "$k" "$n" > "$dir/$k.log" 2>&1
  {
    echo "kernel $k, $n elements: instructions inside kiln_entry"
    # R objects allocated: the calls of Rf_allocVector3 and Rf_cons.
    callgrind_annotate --tree=caller "$dir/$k.out" | awk '
      /^$/ { sum = 0; next }
      /< / { if (match($0, /\(([0-9,]+)x\)/)) { c = substr($0, RSTART + 1, RLENGTH - 3); gsub(",", "", c); sum += c } next }
      /\*  \?\?\?:(Rf_allocVector3|Rf_cons) / { sub(/.*\?\?\?:/, ""); sub(/ .*/, ""); print "calls of " $0 ": " sum }'

    callgrind_annotate --inclusive=no "$dir/$k.out" | sed -n '/PROGRAM TOTALS/,/^-- Auto-annotated/p' | grep -v '^-- Auto' | head -25
    echo; echo "inclusive, per function:"
    callgrind_annotate --inclusive=yes "$dir/$k.out" | grep -E 'kiln_|rc_|Rf_ScalarReal|Rf_allocVector|Rf_protect|Rf_eval ' | grep -v "'2" | head -20
  } | sed -E 's#/tmp/[^ ]*/include/#include/#g; s# \[/root/[^]]*\]##g' > "$out/$k.txt"
  echo "$k: $(sed -n 2p "$out/$k.txt")"
done
# The runtime entries and code shapes of shapes.c, each once over 100,000
# passes (the call through R over 10,000): instructions per pass.
LD_BIND_NOW=1 R -d "valgrind --tool=callgrind --callgrind-out-file=$dir/shapes.out --toggle-collect=s_*" \
  --no-echo --no-restore --file=bench/analysis/shapes.R --args --once "$lib" > "$dir/shapes.log" 2>&1
callgrind_annotate --inclusive=yes "$dir/shapes.out" | grep -E ':s_[a-z0-9_]+ ' | grep -v "'2" |
  sed -E 's/^ *([0-9,]+) .*:(s_[a-z0-9_]+) .*/\2 \1/' | tr -d ',' |
  awk '{ n = ($1 == "s_call_r") ? 10000 : 100000; printf "%-22s %10.1f instructions per pass\n", $1, $2 / n }' \
  > "$out/shapes.txt"
cat "$out/shapes.txt"
rm -rf "$lib" "$dir"
