# Entry points: make run, make test, make bench, make fuzz.
BUILD_DIR ?= build
FUZZ_DIR  ?= build-fuzz
JOBS      ?= $(shell nproc)
CMAKE_FLAGS ?=

export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

.PHONY: all deps configure build run test bench fuzz clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@start=$$(date +%s); \
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) > $(BUILD_DIR).configure.log 2>&1 || { cat $(BUILD_DIR).configure.log; exit 1; }; \
	echo "configure: $$(( $$(date +%s) - start )) s"

build: configure
	@start=$$(date +%s); \
	cmake --build $(BUILD_DIR) -j $(JOBS) || exit 1; \
	echo "build: $$(( $$(date +%s) - start )) s"

# Only the program and what it links: the tests and benchmarks wait for make test.
run: configure
	@start=$$(date +%s); \
	cmake --build $(BUILD_DIR) -j $(JOBS) --target brindlewick || exit 1; \
	echo "build: $$(( $$(date +%s) - start )) s"
	$(BUILD_DIR)/shell/brindlewick $(ARGS)

test: build
	@start=$$(date +%s); \
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600; rc=$$?; \
	echo "tests: $$(( $$(date +%s) - start )) s"; exit $$rc

bench: build
	$(BUILD_DIR)/bench/brindlewick_bench $(BENCH_ARGS)

fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DBRINDLEWICK_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	@echo "Fuzz targets are in $(FUZZ_DIR)/fuzz/; run one with e.g. $(FUZZ_DIR)/fuzz/fuzz_bmp -max_total_time=60"

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR) $(BUILD_DIR).configure.log
