# Thin wrappers over cmake and ctest. `make run` and `make test` do all set-up on a fresh Debian 12.
BUILD ?= build
JOBS ?= $(shell nproc)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: setup deps configure build run install test check-asan bench fuzz clean

setup: deps configure build

deps:
	scripts/install-deps

# WERROR=ON or OFF sets whether compiler warnings fail the build, ASSERTS=ON or OFF whether assertions
# are checked; unset, the build keeps what it has.
OPTIONS = $(if $(WERROR),-DQUILLBOX_WERROR=$(WERROR)) $(if $(ASSERTS),-DQUILLBOX_ASSERTS=$(ASSERTS))
configure:
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(OPTIONS); \
	elif { [ -n "$(WERROR)" ] && ! grep -qx 'QUILLBOX_WERROR:BOOL=$(WERROR)' $(BUILD)/CMakeCache.txt; } \
	  || { [ -n "$(ASSERTS)" ] && ! grep -qx 'QUILLBOX_ASSERTS:BOOL=$(ASSERTS)' $(BUILD)/CMakeCache.txt; }; then \
	  cmake -S . -B $(BUILD) $(OPTIONS); fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program alone: the tests are built by `make test`, the benchmarks by `make bench`.
run: deps configure
	@if [ -z "$$DISPLAY" ]; then echo "make run: no X display (DISPLAY is not set)"; exit 1; fi
	cmake --build $(BUILD) -j $(JOBS) --target quillbox
	$(BUILD)/quillbox

# The program, its desktop entry and icon under PREFIX; DESTDIR stages them elsewhere.
PREFIX ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Every test level. The X11 and end-to-end tests start their own Xvfb with openbox; the whole run
# also sits inside a private X session so that nothing reaches the user's display.
# Warnings are errors here (CI runs this), not in `make run`: a user's newer compiler may warn anew.
# Assertions are checked here, in the tests and in the program they drive.
test: WERROR = ON
test: ASSERTS = ON
test: setup
	scripts/x-session -- ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600
	@echo "Levels run:"; for l in model x11 e2e; do \
	  n=$$(ctest --test-dir $(BUILD) -N -FA ".*" -L "^$$l$$" | sed -n 's/^Total Tests: //p'); echo "  $$l: $${n:-0} tests"; done

# Every program in bench/; each prints its figures as its last line.
bench: setup
	cmake --build $(BUILD) -j $(JOBS) --target benches
	@for b in $(BUILD)/bench/bench_*; do [ -f "$$b" ] && [ -x "$$b" ] || continue; echo "== $$(basename $$b)"; \
	  scripts/x-session -- "$$b" || exit 1; done

# The model and X11 levels under AddressSanitizer and UndefinedBehaviorSanitizer, in a build of their own.
ASAN_BUILD ?= build-asan
check-asan: deps
	@if [ ! -f $(ASAN_BUILD)/CMakeCache.txt ]; then cmake -S . -B $(ASAN_BUILD) $(GENERATOR) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLBOX_SANITIZE=ON -DQUILLBOX_ASSERTS=ON -DQUILLBOX_BUILD_BENCH=OFF; \
	elif ! grep -qx 'QUILLBOX_ASSERTS:BOOL=ON' $(ASAN_BUILD)/CMakeCache.txt; then \
	  cmake -S . -B $(ASAN_BUILD) -DQUILLBOX_ASSERTS=ON; fi
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target model_x11_tests
	@# The process memory test measures the C library's allocator, which the sanitizer replaces; the
	@# crash catcher's null-write child is stopped by the sanitizer before the catcher can see it.
	ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  scripts/x-session -- ctest --test-dir $(ASAN_BUILD) -L '^(model|x11)$$' \
	  -E '^model\.(ProcessMemoryDeathTest\.|CrashCatcher\.AChildThatWritesThroughNull)' \
	  --output-on-failure -j $(JOBS) --timeout 900

# The fuzz targets build JOBS at a time, as the tests do.
fuzz: deps
	JOBS=$(JOBS) scripts/fuzz

clean:
	rm -rf $(BUILD)
