# The two commands of the README: `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
PREFIX ?= /usr/local

.PHONY: all deps build run test bench bench-tools install package format clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR)

run: build
	$(if $(or $(DISPLAY),$(WAYLAND_DISPLAY),$(QT_QPA_PLATFORM)),,$(error no display: DISPLAY and WAYLAND_DISPLAY are unset, start Korvalin from a desktop session))
	$(BUILD_DIR)/bin/korvalin

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j2

bench: build
	$(BUILD_DIR)/bin/bench_filelist
	$(BUILD_DIR)/bin/bench_engine
	bench/compare-tools.sh $(BUILD_DIR)

# Only the process-level comparison with sd, perl, sed and cat (add BENCH_ARGS=--quick to leave
# out the 1 GB page).
bench-tools: build
	bench/compare-tools.sh $(BUILD_DIR) $(BENCH_ARGS)

# The program folder in PREFIX/lib/korvalin, the link PREFIX/bin/korvalin and korvalin-replace,
# the options file in PREFIX/etc/korvalin (/etc/korvalin for /usr), the help pages, manual
# pages, desktop entry, icons and metainfo in PREFIX/share; DESTDIR is honoured. Without the
# tests: see the README.
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# The Debian package, build/korvalin_VERSION_ARCH.deb.
package: build
	cmake --build $(BUILD_DIR) --target package

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR)
