#!/bin/sh
# The tests under valgrind memcheck (R -d valgrind): no invalid read or write,
# no use of uninitialised values and nothing definitely lost in kiln's code.
# Usage: tools/check-valgrind.sh [test filter, default "translate|robustness|injection|runtime"]
cd "$(dirname "$0")/.." || exit 2
filter="${1:-translate|robustness|injection|runtime}"
work=$(mktemp -d /tmp/kiln-valgrind-XXXXXX)
# Debug information and light optimisation, so that stacks name kiln's lines.
printf 'CFLAGS = -g -O1\nCXXFLAGS = -g -O1\nCXX17FLAGS = -g -O1\n' > "$work/Makevars"
R_MAKEVARS_USER="$work/Makevars" Rscript tools/check-install.R "$work/lib" || exit 2
log="$work/valgrind.log"
echo "valgrind log: $log"
# A cache of the run's own, so that the units are built (with these flags)
# rather than taken from an earlier session.
# The deep-body tests use a few MB of C stack in one go: --max-stackframe
# keeps valgrind from taking that for a switch of stacks.
# valgrind computes long doubles in 64 bits, so R's own reading of extreme
# doubles (1e308, 1e-300) differs under it: the tests that read such
# literals back fail there and only there. The verdict is valgrind's.
R_USER_CACHE_DIR="$work/cache" R_MAKEVARS_USER="$work/Makevars" R -d "valgrind --tool=memcheck \
  --track-origins=yes --leak-check=full --show-leak-kinds=definite --max-stackframe=16000000 \
  --num-callers=30 --log-file=$log" --vanilla --no-echo \
  -f tools/check-suite.R --args "$work/lib" "$filter"
Rscript tools/check-valgrind.R "$log"
