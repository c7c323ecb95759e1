#!/usr/bin/env bash
# The upload benchmark once, small, as a smoke test: it must run to its end
# and every upload in it must succeed. Its timings are printed, not judged:
# they mean something only on a quiet machine (bench/run.sh, by hand).
set -euo pipefail
# Nothing to build beforehand (--prepare): it uses the two builds.
[ "${1:-}" != --prepare ] || exit 0
top=$(cd "$(dirname "$0")/../.." && pwd)
"$top/bench/run.sh" --smoke
