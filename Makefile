# The two commands of the README: `make demo` and `make test`. Each sets up
# everything it needs on a fresh machine: a virtual environment on CPython 3.12,
# the runtime, pytest and the wheel's build backend from the package registry,
# and the build.
VENV    := .venv
PYTHON  := $(VENV)/bin/python
BUILD   := build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
# The runtime release the codecs are written for; pyproject.toml and the README say the same.
RUNTIME := kaitaistruct==0.11
# The wheel's build backend, as pyproject.toml's build-system asks for it.
BACKEND := scikit-build-core>=0.8
ASAN    := build-asan
BENCH   := build-bench

.PHONY: all env build demo test test-installed bench sanitize valgrind clean

all: build

# The environment, checked at each command that uses it, since the machine's Pythons may
# change under it: made on CPython 3.12, made again when it runs another Python (the
# build trees, configured against its interpreter, going with it), and refused at once,
# saying what to install, on a machine without CPython 3.12 (scripts/venv.sh). Its
# tools are installed again when the list here changes.
env:
	@scripts/venv.sh $(VENV) "$(RUNTIME)" pytest "$(BACKEND)" -- $(BUILD) $(ASAN) $(BENCH)

# The development build: optimised, without link-time optimisation, so that an edit
# of the engine is rebuilt in seconds. Configured when the build tree has no build
# system yet (a configure that failed leaves a cache behind) or was configured
# otherwise; both steps keep their output in the build tree and show it when they
# fail or the compiler warns (scripts/quietly.sh).
build: env
	@if { [ ! -f $(BUILD)/Makefile ] && [ ! -f $(BUILD)/build.ninja ]; } || \
	    ! grep -q '^ZARN_LTO:BOOL=OFF$$' $(BUILD)/CMakeCache.txt; then \
	  echo "Configuring and building the modules in $(BUILD)/ (output in $(BUILD)/configure.log, $(BUILD)/build.log)"; \
	  scripts/quietly.sh $(BUILD)/configure.log cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DZARN_LTO=OFF \
	    -DPython_EXECUTABLE=$(abspath $(PYTHON)); \
	fi
	@scripts/quietly.sh $(BUILD)/build.log cmake --build $(BUILD) -j $(JOBS)

demo: build
	@PYTHONPATH=$(CURDIR) $(PYTHON) examples/demo.py

# The suite twice: in the checkout against the development build, then against the
# wheel that `pip install .` builds, installed into a fresh environment.
test: build
	ZARN_TEST_PACKAGE_DIR=$(CURDIR)/zarn_frame_protocol $(PYTHON) -m pytest -q tests
	@$(MAKE) --no-print-directory test-installed

test-installed: env
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) scripts/test_installed.sh $(PYTHON) $(BUILD)

# Speed is measured on what users get: the modules linked with link-time optimisation,
# as the wheel builds them, into a package tree of their own ($(BENCH)/python).
bench: env
	@if [ ! -f $(BENCH)/Makefile ] && [ ! -f $(BENCH)/build.ninja ]; then \
	  echo "Configuring and building the optimised modules in $(BENCH)/ (output in $(BENCH)/configure.log, $(BENCH)/build.log)"; \
	  scripts/quietly.sh $(BENCH)/configure.log cmake -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=Release -DZARN_LTO=ON \
	    -DZARN_OUTPUT_ROOT=$(abspath $(BENCH))/python -DPython_EXECUTABLE=$(abspath $(PYTHON)); \
	fi
	@scripts/quietly.sh $(BENCH)/build.log cmake --build $(BENCH) -j $(JOBS)
	PYTHONPATH=$(abspath $(BENCH))/python $(PYTHON) bench/bench.py $(BENCH_ARGS)

# The test suite against an ASan + UBSan build of the modules, built into a package
# tree of its own ($(ASAN)/python) and loaded from there; Python's own allocator is
# off, so that the sanitizer sees every object freed and used. An allocation that
# cannot be had fails as the C library's does (NULL, then MemoryError), not with a
# report. Undefined behaviour ends the run with its report, which would otherwise go
# into the captured output of a test that passes.
# The intrusion and cycle tests run every case they generate, not the suite's sample.
sanitize: env
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DZARN_SANITIZE=ON -DZARN_OUTPUT_ROOT=$(abspath $(ASAN))/python \
	  -DPython_EXECUTABLE=$(abspath $(PYTHON))
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN)/python && ZARN_TEST_PACKAGE_DIR=$(abspath $(ASAN))/python/zarn_frame_protocol ZARN_INTRUSIONS=all \
	  ZARN_CYCLES=all PYTHONMALLOC=malloc ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  LD_PRELOAD="$$(g++ -print-file-name=libasan.so) $$(g++ -print-file-name=libubsan.so)" \
	  $(abspath $(PYTHON)) -m pytest -q -p no:cacheprovider $(CURDIR)/tests

# The test suite under valgrind's memcheck (slow).
valgrind: build
	PYTHONMALLOC=malloc valgrind --error-exitcode=1 --leak-check=no \
	  $(PYTHON) -m pytest -q -p no:cacheprovider -m "not slow" tests

clean:
	rm -rf $(BUILD) $(ASAN) $(BENCH) zarn_frame_protocol/*.so zarn_frame_protocol/generated/*.so
