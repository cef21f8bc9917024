# The two commands of the README: `make run` (the saver) and `make test` (both suites: Linux,
# then Windows under Wine). `make check` is the Linux loop: the Linux build and its suite alone.
# `make windows` builds the Windows saver and its packages alone.
JOBS ?= $(shell nproc)

.PHONY: all setup configure build run check test windows windows-build bench clean

all: build

setup:
	@bash scripts/setup

configure: setup
	@cmake --preset default >/dev/null

build: configure
	@cmake --build --preset default -j $(JOBS)

run: build
	build/bin/orlixss /S

# The Windows build takes the icon that the Linux build draws.
windows-build: build
	@cmake --preset windows >/dev/null
	@cmake --build --preset windows -j $(JOBS)

# orlixss.scr (build-windows/bin), the ZIP and the installer (build-windows). The stripped
# saver in both has the last commit's time in its header, so that the same sources give the same
# bytes.
windows: windows-build
	@cd build-windows && SOURCE_DATE_EPOCH=$$(git log -1 --format=%ct 2>/dev/null || echo 0) \
		cpack -C RelWithDebInfo

check: build
	QT_QPA_PLATFORM=offscreen ctest --preset default -j $(JOBS)

test: build windows-build
	QT_QPA_PLATFORM=offscreen ctest --preset default -j $(JOBS)
	ctest --preset windows -j $(JOBS)

bench: build
	@bash scripts/setup bench
	build/bin/orlixss-bench
	bash bench/whole-program.sh
	bash bench/compare.sh
	bash bench/footprint.sh

clean:
	rm -rf build build-asan build-windows
