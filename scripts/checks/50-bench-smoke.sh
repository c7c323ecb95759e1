#!/usr/bin/env bash
# The upload benchmarks once, small, as a smoke test: each must run to its
# end and every upload in it must succeed. Their timings are printed, not
# judged: they mean something only on a quiet machine (bench/run.sh and
# bench/batch.sh, by hand).
set -euo pipefail
# Nothing to build beforehand (--prepare): it uses the two builds.
[ "${1:-}" != --prepare ] || exit 0
top=$(cd "$(dirname "$0")/../.." && pwd)
"$top/bench/run.sh" --smoke
"$top/bench/batch.sh" --smoke
