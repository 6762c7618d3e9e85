# The everyday commands: `make demo` builds Korvanex and runs it on the
# bundled demo program, with a compiler and CMake alone; `make test`
# installs the optional packages that the tests use, builds everything and
# runs every test. `make web` builds the web page into $(BUILD)/web/,
# installing emscripten first where it can (and nothing else); `make serve
# [PORT=N]` serves it on 127.0.0.1 with the headers it needs. `make
# package` makes the Debian package; `make bench` runs every benchmark
# (bench/bench_all.sh). `make windows` cross-builds the three commands for
# Windows into $(WINDOWS_BUILD)/, runs their tests under Wine and makes the
# zip. A plain `make` only builds and installs nothing.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PORT ?= 8000
WINDOWS_BUILD ?= build-windows

.PHONY: all deps build demo test bench web serve package windows clean

all: build

deps:
	@tools/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

demo: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target kvnx kvnx_make_demo
	$(BUILD)/kvnx_make_demo $(BUILD)/demo
	cd $(BUILD)/demo && ../kvnx KVNXDEMO /d

# The packages come first; configure runs again to find what they bring.
test: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# Timings against cat and cp, and instruction counts (valgrind's callgrind).
bench: build
	bench/bench_all.sh $(BUILD)

# build/korvanex_VERSION_ARCH.deb, from the install rules.
package: build
	cd $(BUILD) && cpack -G DEB

web:
	@tools/install-deps.sh web
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) --target kvnx_web -j $(JOBS)
	@echo "The page is in $(BUILD)/web/: make serve serves it at http://127.0.0.1:$(PORT)/."

serve: web
	python3 tools/serve-web.py --port $(PORT) $(BUILD)/web

# KVNX.COM and the web page are the Linux build's: the same files.
windows:
	@tools/install-deps.sh windows
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DKVNX_DOS=OFF -DKVNX_WEB=OFF
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	tools/wine-ctest.sh $(WINDOWS_BUILD) $(JOBS)
	cmake --build $(WINDOWS_BUILD) --target kvnx_windows_zip

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD)
