# The everyday commands: `make demo` builds Korvanex and runs it on the
# bundled demo program; `make test` installs the optional packages that the
# tests use, builds everything and runs every test. `make web` builds the
# web page into $(BUILD)/web/, installing emscripten first where it can. A
# plain `make` only builds.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build demo test web clean

all: build

deps:
	@tools/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	$(BUILD)/kvnx_make_demo $(BUILD)/demo
	cd $(BUILD)/demo && ../kvnx KVNXDEMO /d

# The packages come first, and configure runs again, so that it finds what
# they bring.
test: deps
	cmake -S . -B $(BUILD)
	$(MAKE) build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

web: deps
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) --target kvnx_web -j $(JOBS)
	@echo "The page is in $(BUILD)/web/: serve that folder over HTTP and open index.html."

clean:
	rm -rf $(BUILD)
