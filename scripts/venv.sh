#!/bin/sh
# venv.sh <venv> <requirement>... [-- <build dir>...]: sees that <venv> is a virtual
# environment on CPython 3.12 that holds the requirements, making it or completing it
# where it is not. Every make command that uses the environment runs it first.
#
# An environment that does not run CPython 3.12 with its pip (made on another Python,
# its interpreter removed since, or left half made) is removed and made again on the
# CPython 3.12 that scripts/find_python.sh finds, and the build directories given go
# with it: their CMake caches hold what was found of the interpreter. Without a CPython
# 3.12 on the machine, it stops at once, before anything is removed or made, saying
# what to install. The requirements are installed again whenever their list changes.
set -eu
cd "$(dirname "$0")/.."
venv=$1
shift
requirements=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  requirements="${requirements:+$requirements }$1"
  shift
done
[ $# -gt 0 ] && shift  # the "--"; the build directories remain

usable='import sys, pip
sys.exit(not (sys.implementation.name == "cpython" and sys.version_info[:2] == (3, 12)))'
if ! "$venv/bin/python" -c "$usable" >/dev/null 2>&1; then
  python=$(scripts/find_python.sh)
  if [ -e "$venv" ]; then
    was=$("$venv/bin/python" -c 'import platform; print(platform.python_implementation(), platform.python_version())' \
          2>/dev/null) || was="no working Python"
    builds=""
    for b in "$@"; do [ -e "$b" ] && builds="${builds:+$builds, }$b/"; done
    echo "$venv has $was, not CPython 3.12 with pip: making it again${builds:+, and removing $builds}"
  fi
  rm -rf "$venv" "$@"
  echo "Making $venv on $python"
  "$python" -m venv "$venv"
  "$venv/bin/python" -m pip install --quiet --upgrade pip
fi

if [ "$(cat "$venv/.tools" 2>/dev/null)" != "$requirements" ]; then
  echo "Installing $requirements into $venv"
  set -f  # the requirements as words, never as file patterns
  # shellcheck disable=SC2086
  "$venv/bin/python" -m pip install --quiet $requirements
  set +f
  printf '%s\n' "$requirements" >"$venv/.tools"
fi
