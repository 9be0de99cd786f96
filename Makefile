# Everything a person needs: `make run` plays the demo, `make test` runs every test.
JOBS ?= $(shell nproc)
# How often `make bench` runs each script benchmark of bench/scripts (the median counts).
BENCH_RUNS ?= 5
CMAKE_COMMON = -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

.PHONY: all deps run release test bench fuzz format clean

all: release

deps:
	@scripts/install-deps

release: deps
	cmake -S . -B build/release $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
		-DGLOAMRUN_TESTS=OFF
	cmake --build build/release -j $(JOBS)

# In a window where a display is, otherwise playing itself under Xvfb (see scripts/run-demo).
run: release
	@scripts/run-demo build/release

test: deps
	cmake -S . -B build/test $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DGLOAMRUN_SANITIZE=ON
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build/release $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
		-DGLOAMRUN_TESTS=OFF -DGLOAMRUN_BENCH=ON
	cmake --build build/release -j $(JOBS)
	for b in build/release/bin/bench_*; do $$b || exit 1; done
	python3 bench/run_scripts.py --bin build/release/bin --runs $(BENCH_RUNS)

# Optimised with debug lines and without NDEBUG, so that the project's assertions stay live.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g" \
		-DGLOAMRUN_TESTS=OFF -DGLOAMRUN_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)

format:
	find engine sprig tools tests bench fuzz sys runtime platform quib game -name '*.h' -o -name '*.cpp' 2>/dev/null \
		| xargs -r clang-format -i

clean:
	rm -rf build
