#!/bin/sh
# kiln under gctorture(TRUE), around its native calls only (tools/check-gctorture.R).
# Usage: tools/check-gctorture.sh [--bodies 300] [--compiled 20] [--suite translate] [--compiled-suite differential]
# The JIT is off (it allocates heavily); a stuck run ends at the timeout.
cd "$(dirname "$0")/.." || exit 2
R_ENABLE_JIT=0 exec timeout "${KILN_TORTURE_TIMEOUT:-3600}" Rscript tools/check-gctorture.R "$@"
