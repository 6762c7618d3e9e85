# The two everyday commands: `make demo` builds Korvanex and runs it on the
# bundled demo program; `make test` installs the optional packages that the
# tests use, builds everything and runs every test. A plain `make` only
# builds.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build demo test clean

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

# The packages come first, so that configure finds what they bring.
test: deps
	$(MAKE) build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
