# Front door: `make demo` builds and runs vcover on a bundled instance,
# `make test` builds and runs every test, `make sanitize` runs them again
# under AddressSanitizer and UndefinedBehaviorSanitizer.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan

.PHONY: all demo test sanitize bench clean

all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

demo: all
	$(BUILD)/vcover data/frb30-15-1.mis 420 1 10

test: all
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure

sanitize:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVCOVER_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && \
	  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest -j $(JOBS) --output-on-failure

# The core benchmark against the `baseline` tag (docs/performance.md);
# BENCH_ARGS=--full for every BHOSLIB group.
bench:
	/usr/bin/python3 bench/core/run.py $(BENCH_ARGS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
