# make run   - install what is missing, build in Release, start tidemark (ARGS="--analyze take.caf")
# make test  - the same set-up, then every test, inside a private audio session
# make package - the same set-up, then the Debian package build/release/tidemark_VERSION_ARCH.deb
# make bench - benchmarks (not part of make test)

BUILD   := build/release
ASAN    := build/asan
BENCH   := build/bench
FUZZ    := build/fuzz
TSAN    := build/tsan
JOBS    := $(shell nproc)
# ccache keeps every configuration's objects, so a second run after a change compiles only what changed;
# paths relative to the clone (and no working folder in the hash) let another clone reuse them.
CMAKE   := cmake -G "Unix Makefiles" -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

.PHONY: deps build run package test test-format test-release test-sanitized test-threads test-fuzz bench clean

deps:
	@scripts/install-deps

build: deps
	@$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	$(BUILD)/app/tidemark $(ARGS)

# CPack with dpkg-shlibdeps; `make test` builds it again and checks it with lintian and dpkg.
package: build
	cd $(BUILD) && cpack -G DEB

test: test-format test-release test-sanitized test-threads test-fuzz

# Every C++ file as the repository's .clang-format lays it out.
test-format: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
	@echo "format: every C++ file is laid out as .clang-format says"

test-release: build
	scripts/audio-session ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

# The unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitized: deps
	@$(CMAKE) -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DTIDEMARK_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN) -j$(JOBS)
	scripts/audio-session ctest --test-dir $(ASAN) --output-on-failure -j$(JOBS) -L unit

# The threaded parts (capture callback, take writer, takes ending on the real graph, now-playing watcher,
# the DSP work pool, the session's background tasks) under ThreadSanitizer, each in a private audio session.
THREAD_TESTS := test_capture_engine test_take_writer test_capture_teardown test_now_playing_watcher test_work_pool \
                test_session_recording test_session_review
test-threads: deps
	@$(CMAKE) -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=Debug -DTIDEMARK_TSAN=ON >/dev/null
	@cmake --build $(TSAN) -j$(JOBS) --target $(THREAD_TESTS)
	@for t in $(THREAD_TESTS); do echo "== $$t under ThreadSanitizer"; scripts/audio-session $(TSAN)/tests/$$t --gtest_brief=1 || exit 1; done

# A short smoke run of each fuzz target; they need clang's libFuzzer (install-deps brings clang).
FUZZ_TARGETS := fuzz_titles_load fuzz_arguments fuzz_audio_read
test-fuzz: deps
	@CC=clang CXX=clang++ $(CMAKE) -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDEMARK_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ) -j$(JOBS) --target $(FUZZ_TARGETS)
	ctest --test-dir $(FUZZ) --output-on-failure -L fuzz

bench: deps
	@$(CMAKE) -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=Release -DTIDEMARK_BENCH=ON >/dev/null
	@cmake --build $(BENCH) -j$(JOBS)
	scripts/audio-session bench/run-all $(BENCH)

clean:
	rm -rf build
