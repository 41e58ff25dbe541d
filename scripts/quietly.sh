#!/bin/sh
# quietly.sh <log> <command>...: runs the command with its output going to <log>
# alone, so that a make command shows its own output rather than the build's. When the
# command fails, the log is shown whole but for make's lines of entering and leaving
# directories, and so it is when it succeeds with a compiler's warning in it. The exit
# status is the command's.
set -u
log=$1
shift
mkdir -p "$(dirname "$log")"
"$@" >"$log" 2>&1
status=$?
show() {
  grep -Ev '^[a-z]*make(\[[0-9]+\])?: (Entering|Leaving) directory' "$log" >&2
}
if [ "$status" -ne 0 ]; then
  show
  echo "quietly.sh: $* failed (exit status $status); its output is in $log" >&2
elif grep -q 'warning:' "$log"; then
  show
fi
exit "$status"
