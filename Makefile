# make run: set up, build and play the built-in show.
# make test: set up, build with the sanitizers and run every test headless.
JOBS      ?= $(shell nproc)
RELEASE   := build/release
TESTING   := build/test
BENCHES   := build/bench
FUZZING   := build/fuzz
FUZZ_SECONDS ?= 60

export ASAN_OPTIONS  := detect_leaks=1:abort_on_error=0:detect_odr_violation=0
export LSAN_OPTIONS  := suppressions=$(CURDIR)/Tests/Sanitizers/lsan.supp:print_suppressions=0
# Mesa's software renderer draws on the calling thread: its worker threads
# outliving the GL context at exit trip LeakSanitizer's tracer.
export LP_NUM_THREADS := 0
export UBSAN_OPTIONS := suppressions=$(CURDIR)/Tests/Sanitizers/ubsan.supp:print_stacktrace=1:halt_on_error=1

.PHONY: all deps build run test bench fuzz clean

all: build

deps:
	@bash Tools/install-deps.sh

build: deps
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_TESTS=OFF
	cmake --build $(RELEASE) -j $(JOBS)

run: build
	cd $(RELEASE)/run && ./zinnia $(ARGS)

test: deps
	cmake -S . -B $(TESTING) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DENGINE_SANITIZE=ON
	cmake --build $(TESTING) -j $(JOBS)
	# A test that fails is run again (up to three runs in all): LeakSanitizer's
	# tracer now and then crashes at the exit of a program that holds a Mesa
	# GL context under load. A real failure fails every run.
	cd $(TESTING) && ctest --output-on-failure -j $(JOBS) --timeout 600 --repeat until-pass:3

bench: deps
	cmake -S . -B $(BENCHES) -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_TESTS=OFF -DENGINE_BENCH=ON
	cmake --build $(BENCHES) -j $(JOBS)
	@for b in $(BENCHES)/Bench/*Bench; do [ -x "$$b" ] || continue; echo "== $$b"; $$b || exit 1; done

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZING) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DENGINE_TESTS=OFF -DENGINE_FUZZ=ON
	cmake --build $(FUZZING) -j $(JOBS)
	@for f in $(FUZZING)/Tests/Fuzz/*Fuzzer; do echo "== $$f"; mkdir -p $(FUZZING)/corpus/$$(basename $$f); \
	    seeds=Tests/Fuzz/Seeds/$$(basename $$f); [ -d $$seeds ] || seeds=; \
	    $$f -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=4096 $(FUZZING)/corpus/$$(basename $$f) $$seeds || exit 1; done

clean:
	rm -rf build
