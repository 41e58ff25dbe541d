#!/bin/sh
# Prints the CPython 3.12 to build the virtual environment with: one of pyenv's 3.12
# versions (selected or not), else python3.12 (or a python3 that is 3.12) on the PATH.
# The modules are built against 3.12's own API, so no other release will do: without
# a CPython 3.12 that has its headers and its venv module, it says on stderr what to
# install and exits with 1.
set -u
is_cpython312='import sys; sys.exit(not (sys.implementation.name == "cpython" and sys.version_info[:2] == (3, 12)))'
# What a build needs of it beside the interpreter: Python.h, and ensurepip for `-m venv`.
is_complete='import os, sysconfig, ensurepip, venv
raise SystemExit(not os.path.isfile(os.path.join(sysconfig.get_paths()["include"], "Python.h")))'

candidates=""
if command -v pyenv >/dev/null 2>&1; then
  root=$(pyenv root 2>/dev/null)
  for p in "$root"/versions/3.12.*/bin/python3.12; do
    [ -x "$p" ] && candidates="$candidates $p"
  done
fi
# A pyenv shim of a version not selected is on the PATH too, but fails when run: every
# candidate is run before it is taken.
for p in python3.12 /usr/local/bin/python3.12 /usr/bin/python3.12 python3; do
  found=$(command -v "$p" 2>/dev/null) && candidates="$candidates $found"
done

incomplete=""
for p in $candidates; do
  "$p" -c "$is_cpython312" >/dev/null 2>&1 || continue
  if "$p" -c "$is_complete" >/dev/null 2>&1; then
    echo "$p"
    exit 0
  fi
  incomplete="$incomplete $p"
done

if [ -n "$incomplete" ]; then
  cat >&2 <<EOF
find_python.sh: CPython 3.12 found at$incomplete, but without its headers (Python.h) or
its venv module. Install them (a distribution's python3.12-dev and python3.12-venv packages),
or a complete CPython 3.12 (pyenv install 3.12), then run the same command again.
EOF
else
  cat >&2 <<EOF
find_python.sh: no CPython 3.12 found, under pyenv or on the PATH; the modules are built for
CPython 3.12 alone. Install it with its headers and venv module (pyenv install 3.12, or a
distribution's python3.12, python3.12-dev and python3.12-venv packages), then run the same
command again.
EOF
fi
exit 1
