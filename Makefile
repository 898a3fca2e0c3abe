# Thin wrappers over the CMake presets.
.PHONY: all run test bench fuzz deps build-release build-test clean

FUZZ_SECONDS ?= 60

all: build-release

deps:
	@./scripts/install-deps

build-release: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release

build-test: deps
	@cmake --preset test >/dev/null
	@cmake --build --preset test

examples/demo.sms: build-release examples/demo.json
	@./build/release/kelvane-cli build examples/demo.json examples/demo.sms

run: build-release examples/demo.sms
	@if [ -n "$$DISPLAY" ] || [ -n "$$WAYLAND_DISPLAY" ]; then \
	  ./build/release/kelvane examples/demo.sms; \
	else \
	  echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): publishing examples/demo.sms instead."; \
	  ./build/release/kelvane-cli publish examples/demo.sms; \
	fi

test: build-test
	@./scripts/check-format
	@ctest --preset test
	@./scripts/fuzz-smoke

bench: build-release
	@./scripts/run-bench

fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz
	@FUZZ_SECONDS=$(FUZZ_SECONDS) ./scripts/run-fuzz

clean:
	rm -rf build
