# make run   - install what is missing, build in Release, start tidemark (ARGS="--analyze take.caf")
# make test  - the same set-up, then every test, inside a private audio session
# make package - the same set-up, then the Debian package build/release/tidemark_VERSION_ARCH.deb
# make bench - benchmarks (not part of make test)

BUILD   := build/release
BENCH   := build/bench
JOBS    := $(shell nproc)

.PHONY: deps build program run package test test-format test-release test-sanitized test-threads test-fuzz bench clean

deps:
	@scripts/install-deps

build: deps
	@scripts/checks build-release

# The program and its modules only: the tests are built by `make test`.
program: deps
	@scripts/configure $(BUILD)
	@nice -n 19 cmake --build $(BUILD) -j$(JOBS) --target tidemark_program

run: program
	$(BUILD)/app/tidemark $(ARGS)

# CPack with dpkg-shlibdeps; `make test` builds it again and checks it with lintian and dpkg.
package: build
	cd $(BUILD) && cpack -G DEB

# The packages it needs, every check, each configuration's tests beside the next one's compilation, and the
# phase times at the end (scripts/checks says what each phase does).
test:
	@scripts/checks

# One kind of check at a time.
test-format: deps
	@scripts/checks format
test-release: deps
	@scripts/checks build-release test-release
test-sanitized: deps
	@scripts/checks build-sanitized test-sanitized
test-threads: deps
	@scripts/checks build-threads test-threads
test-fuzz: deps
	@scripts/checks build-fuzz test-fuzz

bench: deps
	@scripts/configure $(BENCH)
	@cmake --build $(BENCH) -j$(JOBS)
	scripts/audio-session bench/run-all $(BENCH)

clean:
	rm -rf build
