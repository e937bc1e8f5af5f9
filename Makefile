# The sysop's and the developer's commands. CMake does the building; this
# file only names the everyday steps.
#
#   make          build the programs into build/bin/
#   make demo     build, then run them on the sample BBS in examples/bbs/
#   make check    build, then run every test
#   make check-cross ARCH=arm64|armhf|s390x  cross-build for a Debian port,
#                 then run every test there under qemu
#   make bench    build, then time the programs on large generated files
#   make install  build, then install into PREFIX (default /usr/local); an
#                 account that may not write there is refused before the build
#   make uninstall  remove from PREFIX what make install put there; an
#                 account that may not write there is refused before the build
#   make package  build a Debian package of the programs and manual pages
#                 (MAINTAINER='Name <address>': its Maintainer, for it alone)
#   make package ARCH=arm64|armhf|s390x  the same for a Debian port, in build-ARCH
#   make fuzz     run every fuzzer for a minute (FUZZ_SECONDS), some 10 minutes
#   make windows  cross-build callers.exe, zirmal.exe and zirbek.exe
#   make check-windows  run the Windows programs' tests under Wine
#   make windows-zip  pack the Windows programs and their manuals in a zip

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

# CMake's own makes would name every directory they enter.
MAKEFLAGS += --no-print-directory

# What each target needs installed (tools/ensure-deps.sh) and how it builds.
# make check builds the tests, and installs or asks for GoogleTest when CMake
# finds none; make, make bench, make sample and make package build them too
# wherever CMake finds GoogleTest. make demo, make install and make
# uninstall build the programs alone; make demo and make uninstall show the
# build's output only when the build fails. CMAKE_FLAGS is split into words as the shell
# splits them: a value with blanks is quoted inside it.
NEEDS = build
check: TEST_FLAGS = --tests
package: NEEDS = package
# A port's package is cross-built in a directory of its own, whatever else
# CMAKE_FLAGS gives.
ifneq ($(ARCH),)
package: BUILD = build-$(ARCH)
package: NEEDS = package-$(ARCH)
package: override CMAKE_FLAGS += -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/linux-$(ARCH).cmake
endif
demo: QUIET = --quiet
uninstall: QUIET = --quiet
demo install uninstall: export BUILD_TARGETS = callers zirmal zirbek bulletin-view

.PHONY: all build deps check check-cross demo bench sample install uninstall package fuzz windows check-windows windows-zip clean

all: build

deps:
	@sh tools/ensure-deps.sh $(NEEDS)

build_step = JOBS=$(JOBS) sh tools/build.sh $(QUIET) $(TEST_FLAGS) $(BUILD) $(CMAKE_FLAGS)

build: deps
	@$(build_step)

# Without GoogleTest no test would be built: that fails rather than passes.
check: build
	@cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)
	@sh tools/skipped_tests.sh $(BUILD)

check-cross:
	@JOBS=$(JOBS) sh tools/check-cross.sh $(ARCH)

demo: build
	@sh tools/demo.sh $(BUILD)

bench: build
	@sh bench/run.sh $(BUILD)

# Writes the sample BBS anew from boards/make_sample_bbs.cc.
sample: build
	@$(BUILD)/boards/make_sample_bbs examples/bbs

# An account that may not write into PREFIX is refused before anything is
# built.
install:
	@sh tools/install.sh --check $(PREFIX)
	@sh tools/ensure-deps.sh $(NEEDS)
	@$(build_step)
	@sh tools/install.sh $(BUILD) $(PREFIX)

# make uninstall refuses such an account the same way, before it builds.
uninstall:
	@sh tools/install.sh --check $(PREFIX) uninstall
	@sh tools/ensure-deps.sh $(NEEDS)
	@$(build_step)
	@sh tools/uninstall.sh $(BUILD) $(PREFIX)

# MAINTAINER, given on the command line, reaches tools/package.sh in its
# environment, blanks and <...> and all.
package: build
	@sh tools/package.sh $(BUILD)

fuzz:
	@sh fuzz/run.sh

windows:
	@sh tools/windows/build.sh

check-windows: windows
	@sh tests/windows/run.sh

windows-zip: windows
	@sh tools/windows/zip.sh

# The Wine prefix of make check-windows takes a minute to set up: it stays.
clean:
	rm -rf $(BUILD) $(filter-out build-wine,$(wildcard build-*))
