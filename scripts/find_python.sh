#!/bin/sh
# Prints the interpreter to build the virtual environment with: CPython 3.12 when
# the machine has it (pyenv or PATH), else the newest CPython 3 found, said on stderr.
set -u
candidates=""
if command -v pyenv >/dev/null 2>&1; then
  root=$(pyenv root 2>/dev/null)
  for p in "$root"/versions/3.12.*/bin/python3.12; do
    [ -x "$p" ] && candidates="$candidates $p"
  done
fi
for p in python3.12 /usr/bin/python3.12 /usr/local/bin/python3.12; do
  command -v "$p" >/dev/null 2>&1 && candidates="$candidates $(command -v "$p")"
done
for p in $candidates; do
  echo "$p"
  exit 0
done
best=""
best_minor=-1
for p in $( (ls -d "$(pyenv root 2>/dev/null)"/versions/3.*/bin/python3 2>/dev/null; command -v python3) | sort -u); do
  minor=$("$p" -c 'import sys; print(sys.version_info[1])' 2>/dev/null) || continue
  if [ "$minor" -gt "$best_minor" ]; then best=$p; best_minor=$minor; fi
done
if [ -z "$best" ]; then
  echo "no CPython 3 interpreter found" >&2
  exit 1
fi
echo "CPython 3.12 not found; using $best (3.$best_minor)" >&2
echo "$best"
