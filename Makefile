BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: run test build setup clean bench fuzz test-sanitize

setup:
	bash scripts/setup

build: setup
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@if [ -x $(BUILD_DIR)/gleanary ]; then $(BUILD_DIR)/gleanary; \
	else echo "The application window is not built yet; the core library and tools are in $(BUILD_DIR)/."; fi

# Ends by listing the tests that were skipped, with their reasons. STRICT_SKIPS=1 (CI) also
# fails the run when a test was skipped for lack of something scripts/setup installs.
test: build
	@status=0; \
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) --timeout 900 \
	  --output-junit $(abspath $(BUILD_DIR))/test-results.xml || status=$$?; \
	node scripts/skipped-tests.mjs $(abspath $(BUILD_DIR))/test-results.xml \
	  $(if $(STRICT_SKIPS),--strict) || status=$$?; \
	exit $$status

# Benchmarks print their figures; they are never part of `make test`.
bench: build
	node bench/run.mjs $(BUILD_DIR)

# The unit and integration suites that need no browser and no window, built under
# AddressSanitizer and UndefinedBehaviorSanitizer in a tree of their own. Only those test
# executables (and the harness they drive) are built: not the window, and not the tests a
# suite's BROWSER file names (they make the *_browser_tests executables). -O1 with line tables
# only compiles in less than half the time of -O2 -g and still gives symbolised reports.
SANITIZE_DIR ?= build-sanitize
SANITIZE_SUITES ?= common json records platform logging db app scrapper chrome shell
test-sanitize: setup
	cmake -S . -B $(SANITIZE_DIR) -DGLEANARY_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1"
	cmake --build $(SANITIZE_DIR) -j $(JOBS) --target $(foreach s,$(SANITIZE_SUITES),gleanary_$(s)_tests)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS) --timeout 900 \
	  -LE '^browser$$' -E '_NOT_BUILT$$|^ui_unit_tests$$'

# libFuzzer targets (clang); each runs FUZZ_SECONDS on its seeds in fuzz/corpus/.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz: setup
	cmake -S fuzz -B $(FUZZ_DIR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	bash fuzz/run $(FUZZ_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR)
