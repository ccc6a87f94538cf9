# Front door: `make demo` builds and solves a bundled instance, `make test`
# builds and runs every test, `make sanitize` runs them again under
# AddressSanitizer and UndefinedBehaviorSanitizer. Each first installs the
# Debian packages it needs (tools/install-deps).
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20
FUZZ_FLAGS ?= -max_total_time=$(FUZZ_SECONDS)

PKG_BUILD ?= build-pkg

.PHONY: all deps-build deps-test demo test sanitize fuzz bench bench-exact check-expensive format-check install package clean

deps-build:
	tools/install-deps build

deps-test:
	tools/install-deps test

# The programs alone: the demo needs no test framework.
all: deps-build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVCOVER_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

demo: all
	$(BUILD)/src/vcsolve/vcsolve data/frb30-15-1.mis --time 10
	$(BUILD)/vcover data/frb30-15-1.mis 420 1 10

test: deps-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVCOVER_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure

sanitize: deps-test
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVCOVER_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && \
	  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest -j $(JOBS) --output-on-failure

# The engine's tests with the full state checkers run after every step of
# the greedy construction and the search (VCOVER_EXPENSIVE_CHECKS), asserts
# on and optimised so that it stays quick; the long pinned searches are
# left to the other builds, which run them unchecked.
EXPENSIVE_BUILD ?= build-expensive
check-expensive: deps-test
	cmake -S . -B $(EXPENSIVE_BUILD) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-g -O2" -DVCOVER_EXPENSIVE_CHECKS=ON
	cmake --build $(EXPENSIVE_BUILD) -j $(JOBS) \
	  --target cover_tests search_tests driver_tests vcover
	cd $(EXPENSIVE_BUILD) && ctest -j $(JOBS) --output-on-failure \
	  -L 'cover|search|driver' -E 'LongSearch|Determinism|PinnedSearch'

# The lines clang-format would change (.clang-format), reported, nothing
# rewritten: FILES="a.cpp b.h" for some, else the whole tree.
format-check:
	tools/format-check $(FILES)

# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS
# on its seed corpus (tests/fuzz/README.md). CI runs a fixed seed and
# number of runs instead, so that its verdict does not vary between runs.
fuzz:
	tools/install-deps ci
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -DVCOVER_FUZZ=ON \
	  -DVCOVER_TESTS=OFF -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target reader_fuzz formats_fuzz
	rm -rf $(FUZZ_BUILD)/corpus && mkdir -p $(FUZZ_BUILD)/corpus
	cp tests/fuzz/corpus/* tests/fixtures/petersen.* $(FUZZ_BUILD)/corpus/
	cd $(FUZZ_BUILD) && for target in reader_fuzz formats_fuzz; do \
	  tests/fuzz/$$target $(FUZZ_FLAGS) -max_len=4096 \
	    -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
	    -artifact_prefix=$$target- corpus || exit 1; done

# The core benchmark against a pinned baseline commit (docs/performance.md);
# BENCH_ARGS=--full for every BHOSLIB group, --baseline REV for another.
bench:
	/usr/bin/python3 bench/core/run.py $(BENCH_ARGS)

# Proven optima on PACE 2019 and the DIMACS complements (docs/exact.md);
# VCOVER_DATA=/work/shared/data from a worktree; BENCH_ARGS="--limit 1800".
bench-exact: all
	/usr/bin/python3 bench/exact/run.py $(BENCH_ARGS)

# `make install PREFIX=/opt/vcover` (default /usr/local; DESTDIR works too).
install: all
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# The Debian package, built for the /usr prefix in a tree of its own:
# $(PKG_BUILD)/vcover_<version>_<arch>.deb, for `dpkg -i`.
package: deps-build
	cmake -S . -B $(PKG_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_INSTALL_PREFIX=/usr -DVCOVER_TESTS=OFF
	cmake --build $(PKG_BUILD) -j $(JOBS)
	cd $(PKG_BUILD) && cpack
	ls $(PKG_BUILD)/*.deb

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(EXPENSIVE_BUILD) $(PKG_BUILD)
