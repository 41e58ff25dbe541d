#!/bin/sh
# test_installed.sh <python> <build dir>: builds the wheel as `pip install .` does,
# installs it into a virtual environment of its own and runs the test suite against
# the installed package, from a directory outside the source tree.
#
# <python> is the development environment's interpreter, which has the build backend:
# the wheel is built without build isolation so that it can keep its CMake build in
# <build dir>/wheel and rebuild only what changed. The suite runs on copies of tests/,
# examples/, bench/ and README.md (the demo test, the comparisons with the plain
# Python baseline and the README test read them); nothing of the package's source
# is on the path, and the suite checks that every module it imports is the installed
# one (tests/test_package.py).
#
# The wheel and its environment (<build dir>/installed) are kept, with a hash of the
# sources they were made from (scripts/sources_hash.py): every file that git tracks or
# would track, by name and content, but for tests/, examples/ and bench/, and the
# interpreter's version. While that hash stays the same,
# a run tests the installed package again without building or installing anything;
# any change to a source makes both anew. Outside a git checkout they are always made
# anew.
set -eu
python=$1
build=$2
cd "$(dirname "$0")/.."
root=$(pwd)
case $build in /*) ;; *) build=$root/$build ;; esac
installed=$build/installed

# The hash of the sources (scripts/sources_hash.py); empty outside a git checkout.
sources_hash() {
  "$python" scripts/sources_hash.py 2>/dev/null || true
}

key=$(sources_hash)
venv=$installed/venv
if [ -n "$key" ] && [ "$(cat "$installed/sources" 2>/dev/null)" = "$key" ] &&
   "$venv/bin/python" -c 'import pytest' >/dev/null 2>&1; then
  wheel=$(cat "$installed/wheel")
  echo "test_installed.sh: sources unchanged since $(basename "$wheel") was installed: testing it again"
else
  rm -rf "$build/dist" "$installed"
  "$python" -m pip wheel --quiet --no-build-isolation --no-deps --wheel-dir "$build/dist" \
    --config-settings=build-dir="$build/wheel" .
  set -- "$build"/dist/*.whl
  if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "test_installed.sh: expected one wheel in $build/dist, found: $*" >&2
    exit 1
  fi
  wheel=$1
  python312=$(scripts/find_python.sh)  # which stops here, saying what to install, without one
  "$python312" -m venv "$venv"
  "$venv/bin/python" -m pip install --quiet "$wheel" pytest
  printf '%s\n' "$wheel" >"$installed/wheel"
  # Written last: an environment left half made is never taken for a whole one.
  [ -z "$key" ] || printf '%s\n' "$key" >"$installed/sources"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zarn-installed.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
cp -R tests examples bench README.md "$work/"
find "$work" -name __pycache__ -type d -exec rm -rf {} +

cd "$work"
site=$("$venv/bin/python" -c 'import sysconfig; print(sysconfig.get_path("platlib"))')
echo "test_installed.sh: $(basename "$wheel") installed in $site"
ZARN_TEST_INSTALLED=1 ZARN_TEST_PACKAGE_DIR="$site/zarn_frame_protocol" "$venv/bin/python" -m pytest -q -p no:cacheprovider tests
