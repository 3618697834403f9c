# The two commands that set everything up on a fresh Debian 12 machine:
#   make play   installs what is missing, builds the release preset and runs the game
#   make test   installs what is missing, builds the release preset and runs every test
JOBS ?= $(shell nproc)
PLAY_ARGS ?=

.PHONY: deps configure build test play asan-test format check-format clean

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

asan-test: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	cd build/asan && ctest --output-on-failure -j $(JOBS) -L unit

format:
	@bash scripts/check-format --fix

check-format: deps
	@bash scripts/check-format

clean:
	rm -rf build
