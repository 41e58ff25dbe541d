#!/bin/sh
# test_installed.sh <python> <build dir>: builds the wheel as `pip install .` does,
# installs it into a fresh virtual environment and runs the test suite against the
# installed package, from a directory outside the source tree.
#
# <python> is the development environment's interpreter, which has the build backend:
# the wheel is built without build isolation so that it can keep its CMake build in
# <build dir>/wheel and rebuild only what changed. The suite runs on copies of tests/,
# examples/, bench/ and README.md (the demo test, the comparisons with the plain
# Python baseline and the README test read them); nothing of the package's source
# is on the path, and the suite checks that every module it imports is the installed
# one (tests/test_package.py).
set -eu
python=$1
build=$2
cd "$(dirname "$0")/.."
root=$(pwd)
case $build in /*) ;; *) build=$root/$build ;; esac

rm -rf "$build/dist"
"$python" -m pip wheel --quiet --no-build-isolation --no-deps --wheel-dir "$build/dist" \
  --config-settings=build-dir="$build/wheel" .
set -- "$build"/dist/*.whl
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "test_installed.sh: expected one wheel in $build/dist, found: $*" >&2
  exit 1
fi
wheel=$1

work=$(mktemp -d "${TMPDIR:-/tmp}/zarn-installed.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
python312=$(scripts/find_python.sh)  # which stops here, saying what to install, without one
"$python312" -m venv "$work/venv"
"$work/venv/bin/python" -m pip install --quiet "$wheel" pytest
cp -R tests examples bench README.md "$work/"
find "$work" -path "$work/venv" -prune -o -name __pycache__ -type d -exec rm -rf {} +

cd "$work"
site=$("$work/venv/bin/python" -c 'import sysconfig; print(sysconfig.get_path("platlib"))')
echo "test_installed.sh: $(basename "$wheel") installed in $site"
ZARN_TEST_INSTALLED=1 ZARN_TEST_PACKAGE_DIR="$site/zarn_frame_protocol" "$work/venv/bin/python" -m pytest -q -p no:cacheprovider tests
