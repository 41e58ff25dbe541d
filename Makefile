# The two commands of the README: `make demo` and `make test`. Each sets up
# everything it needs on a fresh machine: a virtual environment on CPython 3.12,
# the runtime and pytest from the package registry, and the build.
VENV    := .venv
PYTHON  := $(VENV)/bin/python
BUILD   := build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build demo test bench sanitize valgrind clean

all: build

$(PYTHON):
	"$$(scripts/find_python.sh)" -m venv $(VENV)
	$(PYTHON) -m pip install --quiet --upgrade pip
	$(PYTHON) -m pip install --quiet "kaitaistruct==0.11" pytest

$(BUILD)/CMakeCache.txt: | $(PYTHON)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DPython_EXECUTABLE=$(abspath $(PYTHON))

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	PYTHONPATH=$(CURDIR) $(PYTHON) examples/demo.py

test: build
	$(PYTHON) -m pytest -q tests

bench: build
	PYTHONPATH=$(CURDIR) $(PYTHON) bench/bench.py

# The test suite against an ASan + UBSan build of the modules.
sanitize: | $(PYTHON)
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZARN_SANITIZE=ON -DPython_EXECUTABLE=$(abspath $(PYTHON))
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 LD_PRELOAD="$$(g++ -print-file-name=libasan.so) $$(g++ -print-file-name=libubsan.so)" \
	  $(PYTHON) -m pytest -q -p no:cacheprovider tests
	cmake --build $(BUILD) -j $(JOBS) --clean-first

# The test suite under valgrind's memcheck (slow).
valgrind: build
	PYTHONMALLOC=malloc valgrind --error-exitcode=1 --leak-check=no \
	  $(PYTHON) -m pytest -q -p no:cacheprovider -m "not slow" tests

clean:
	rm -rf $(BUILD) build-asan zarn_frame_protocol/*.so zarn_frame_protocol/generated/*.so
