# The two commands that set everything up on a fresh Debian 12 machine:
#   make play   installs what is missing, builds the release preset and runs the game
#   make test   installs what is missing, builds the release preset and runs every test
# and for the parsers of outside input:
#   make fuzz       builds the libFuzzer targets of fuzz/ (preset fuzz: clang, ASan + UBSan)
#   make fuzz-test  builds them and fuzzes each for FUZZ_SECONDS (default 25) from its corpus
JOBS ?= $(shell nproc)
PLAY_ARGS ?=
FUZZ_SECONDS ?= 25

.PHONY: web-deps web serve web-test deps configure build test play asan-test format check-format fuzz fuzz-test clean

deps:
	@bash scripts/install-deps

configure: deps
	@cmake --preset release >/dev/null

build: configure
	cmake --build --preset release -j $(JOBS)

test: build
	cd build/release && ctest --output-on-failure -j $(JOBS)

play: build
	bash scripts/play $(PLAY_ARGS)

# The browser build (build/web/web/quindle.html): emscripten and its libraries from scripts/install-web-deps
# (cached in ~/.cache/quindle-web), the sound clips from the native build.
web-deps:
	@bash scripts/install-web-deps

web: build web-deps
	@eval "$$(bash scripts/install-web-deps --print-env | sed 's/^/export /')" && \
	  cmake --preset web >/dev/null && cmake --build --preset web -j $(JOBS)

# The browser test: Debian's chromium on the page with the real servers (playwright-core from npm drives it).
web-test: web
	cd tests/web && npm ci --no-audit --no-fund --silent && node --test browser_test.js

# Serves the browser build with the score server and the social service on http://127.0.0.1:18600/
# (SERVE_ARGS='--port 8080', or '--bind 0.0.0.0' to let a phone on the same network play).
SERVE_ARGS ?=
serve:
	bash scripts/serve $(SERVE_ARGS)

asan-test: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	cd build/asan && ctest --output-on-failure -j $(JOBS) -L unit

format:
	@bash scripts/check-format --fix

check-format: deps
	@bash scripts/check-format

fuzz: deps
	cmake --preset fuzz -DQUINDLE_FUZZ_SECONDS=$(FUZZ_SECONDS) >/dev/null
	cmake --build --preset fuzz -j $(JOBS)

fuzz-test: fuzz
	cd build/fuzz && ctest --output-on-failure -j $(JOBS) -L fuzz

clean:
	rm -rf build
