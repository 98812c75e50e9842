# make run: set up, build and play the built-in show.
# make test: set up, build with the sanitizers and run every test headless.
JOBS      ?= $(shell nproc)
RELEASE   := build/release
TESTING   := build/test
BENCHES   := build/bench
FUZZING   := build/fuzz
FUZZ_SECONDS ?= 60

# intercept_tls_get_addr=0: GCC 12's leak checker guesses the bounds of a
# block of dynamic TLS from the 16 bytes before it whenever the block starts
# 16 bytes into a page; the blocks of the libraries a program opens at run time
# (Mesa's driver, the audio library) come from the heap, so now and then it
# scanned a made-up range and its tracer crashed at exit. The blocks stay
# reachable through the thread's own table, so no leak goes unseen.
export ASAN_OPTIONS  := detect_leaks=1:abort_on_error=0:detect_odr_violation=0:intercept_tls_get_addr=0
export LSAN_OPTIONS  := suppressions=$(CURDIR)/Tests/Sanitizers/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS := suppressions=$(CURDIR)/Tests/Sanitizers/ubsan.supp:print_stacktrace=1:halt_on_error=1

.PHONY: all deps build run test bench-build bench fuzz-build fuzz clean

all: build

deps:
	@bash Tools/install-deps.sh

build: deps
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_TESTS=OFF
	cmake --build $(RELEASE) -j $(JOBS)

run: build
	cd $(RELEASE)/run && ./zinnia $(ARGS)

# Many test programs run at once: there Mesa's software renderer draws on the
# calling thread instead of starting a thread per core in each. The show and
# the benchmarks keep its threads.
test: export LP_NUM_THREADS := 0
test: deps
	cmake -S . -B $(TESTING) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DENGINE_SANITIZE=ON
	cmake --build $(TESTING) -j $(JOBS)
	cd $(TESTING) && ctest --output-on-failure -j $(JOBS) --timeout 600

bench-build: deps
	cmake -S . -B $(BENCHES) -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_TESTS=OFF -DENGINE_BENCH=ON
	cmake --build $(BENCHES) -j $(JOBS)

bench: bench-build
	@for b in $(BENCHES)/Bench/*Bench; do [ -x "$$b" ] || continue; echo "== $$b"; $$b || exit 1; done

fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZING) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DENGINE_TESTS=OFF -DENGINE_FUZZ=ON
	cmake --build $(FUZZING) -j $(JOBS)

# Each target over what it found before and its seeds (Tests/Fuzz/Seeds/<target>);
# its output goes to build/fuzz/<target>.log, and all of it is shown when it fails.
fuzz: fuzz-build
	@for f in $(FUZZING)/Tests/Fuzz/*Fuzzer; do name=$$(basename $$f); mkdir -p $(FUZZING)/corpus/$$name; \
	    seeds=Tests/Fuzz/Seeds/$$name; [ -d $$seeds ] || seeds=; \
	    if ! $$f -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=4096 -print_final_stats=1 \
	            -artifact_prefix=$(FUZZING)/$$name- $(FUZZING)/corpus/$$name $$seeds > $(FUZZING)/$$name.log 2>&1; then \
	        cat $(FUZZING)/$$name.log; echo "== $$name failed"; exit 1; fi; \
	    echo "== $$name: $$(grep -o 'number_of_executed_units: [0-9]*' $(FUZZING)/$$name.log | grep -o '[0-9]*$$') inputs"; done

clean:
	rm -rf build
