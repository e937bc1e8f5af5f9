# The sysop's and the developer's commands. CMake does the building; this
# file only names the everyday steps.
#
#   make          build the programs into build/bin/
#   make demo     build, then run them on the sample BBS in examples/bbs/
#   make check    build, then run every test
#   make bench    build, then time the programs on large generated files

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build deps check demo bench sample clean

all: build

deps:
	@sh tools/ensure-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

check: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	@sh tools/demo.sh $(BUILD)

bench: build
	@sh bench/run.sh $(BUILD)

# Writes the sample BBS anew from tools/make_sample_bbs.cc.
sample: build
	@$(BUILD)/tools/make_sample_bbs examples/bbs

clean:
	rm -rf $(BUILD)
