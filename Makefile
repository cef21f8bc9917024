# The two commands of the README: `make run` (the saver) and `make test` (the suite).
JOBS ?= $(shell nproc)

.PHONY: all setup configure build run test bench clean

all: build

setup:
	@bash scripts/setup

configure: setup
	@cmake --preset default >/dev/null

build: configure
	@cmake --build --preset default -j $(JOBS)

run: build
	build/bin/orlixss /S

test: build
	QT_QPA_PLATFORM=offscreen ctest --preset default -j $(JOBS)

bench: build
	@bash scripts/setup bench
	build/bin/orlixss-bench
	bash bench/whole-program.sh
	bash bench/compare.sh
	bash bench/footprint.sh

clean:
	rm -rf build build-asan
