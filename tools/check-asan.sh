#!/bin/sh
# kiln built with AddressSanitizer and UndefinedBehaviorSanitizer, loaded into
# the stock R: the tests and a fuzzer run must pass with no sanitizer report.
# Units the driver builds during the run get the same flags, since R CMD
# SHLIB reads the same R_MAKEVARS_USER file. They are cached in a folder of
# the run's own: the cache key does not cover compiler flags, and an
# instrumented unit loaded into an R without the preload aborts it.
# Usage: tools/check-asan.sh [test filter, default: all tests] [fuzzer bodies, default 1000]
cd "$(dirname "$0")/.." || exit 2
filter="${1:-}"
bodies="${2:-1000}"
work=$(mktemp -d /tmp/kiln-asan-XXXXXX)
flags="-g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined"
printf 'CFLAGS = %s\nCXXFLAGS = %s\nCXX17FLAGS = %s\nLDFLAGS = -fsanitize=address,undefined\n' \
  "$flags" "$flags" "$flags" > "$work/Makevars"
R_MAKEVARS_USER="$work/Makevars" Rscript tools/check-install.R "$work/lib" || exit 2
log="$work/sanitizers.log"
echo "sanitizer log: $log"
run() {
  R_USER_CACHE_DIR="$work/cache" R_MAKEVARS_USER="$work/Makevars" LD_PRELOAD="$(gcc -print-file-name=libasan.so)" \
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 "$@" >> "$log" 2>&1
}
run Rscript tools/check-suite.R "$work/lib" "$filter"; suite=$?
run Rscript tools/fuzz.R --lib "$work/lib" --seed 3 --n "$bodies" --compile 20; fuzz=$?
units=$(find "$work/cache" -name '*.so' | wc -l)
instrumented=$(for so in $(find "$work/cache" -name '*.so'); do nm -D "$so" | grep -q __asan && echo x; done | wc -l)
echo "units the driver kept across sessions: $units, of them built with the sanitizers: $instrumented"
grep -E "^(SUMMARY|==[0-9]+==ERROR)|runtime error:" "$log" | sort | uniq -c
tail -n 1 "$log"
grep -E "[0-9]+ passed, [0-9]+ failed|^seed " "$log"
if grep -qE "AddressSanitizer|runtime error:" "$log"; then echo "sanitizers: REPORTS FOUND"; exit 1; fi
if [ $suite -ne 0 ] || [ $fuzz -ne 0 ]; then echo "sanitizers: no report, but the run failed (suite $suite, fuzzer $fuzz)"; exit 1; fi
echo "sanitizers: no report; tests and fuzzer passed"
