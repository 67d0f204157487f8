#!/bin/sh
# Instructions kiln::translate executes per statement as the body grows
# (callgrind, collected inside the translator's entry point): constant per
# statement means the translator's work is linear in the body.
# Usage (from the repository root): sh bench/analysis/translate_callgrind.sh
set -e
lib=$(mktemp -d)
dir=$(mktemp -d)
tar --exclude=.git --exclude=.lib --exclude=bench --exclude='*.o' --exclude='*.so' -cf - . | tar -xf - -C "$dir"
R CMD INSTALL --no-test-load --library="$lib" "$dir" > "$dir/install.log" 2>&1
for series in "10 FALSE" "10 TRUE" "0 FALSE"; do
  set -- $series
  for n in 1000 10000 100000; do
    locals=$1
    [ "$locals" = 0 ] && locals=$n
    R -d "valgrind --tool=callgrind --callgrind-out-file=$dir/t.out --toggle-collect=c" \
      --no-echo --no-restore --file=bench/analysis/translate_once.R --args "$lib" "$n" "$locals" "$2" > "$dir/t.log" 2>&1
    total=$(callgrind_annotate "$dir/t.out" | grep 'PROGRAM TOTALS' | sed 's/ .*//' | tr -d ',')
    printf "locals %-7s loop %-5s statements %-7s instructions %-12s per statement %s\n" \
      "$locals" "$2" "$n" "$total" "$((total / n))"
  done
done
rm -rf "$lib" "$dir"
