# What both benchmarks share, sourced by each after `set -euo pipefail`
# with its own arguments and `default_runs` set: the command line
# (`--smoke`, ENTRIES, RUNS), the clock, medians and ratios, and the judging
# of a goal. Each figure goes to "$figures/NAME.us", one line per run.
top=$(cd "$(dirname "$0")/.." && pwd)
smoke=0
if [ "${1:-}" = "--smoke" ]; then
  smoke=1
  shift
fi
entries=${1:-$([ $smoke -eq 1 ] && echo 3000 || echo 1000000)}
runs=${RUNS:-$([ $smoke -eq 1 ] && echo 1 || echo "$default_runs")}

median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.4f", v[int((NR + 1) / 2)] / 1e6 }'; }
# Appends the microseconds that "$@" takes to the figure $1. The clock is
# the shell's own: starting a process to read the time would add a few
# milliseconds to every figure and bring every ratio closer to 1.
timed() {
  local to=$1 s e
  shift
  s=${EPOCHREALTIME/[.,]/}; "$@"; e=${EPOCHREALTIME/[.,]/}
  echo $((10#$e - 10#$s)) >>"$figures/$to.us"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) print "n/a"; else printf "%.2f", a / b }'; }
# A missed goal is said, and the run's status becomes 1.
status=0
judge() { awk -v r="$1" -v g="$2" 'BEGIN { exit !(r != "n/a" && r <= g) }' || { echo "MISSED: $3 (ratio $1, goal <= $2)"; status=1; }; }
