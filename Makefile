# The two commands of the README. Both set the machine up first.
#   make run    the plain build of the program and the test host, then one command
#   make test   the instrumented build of everything, then every test under
#               AddressSanitizer and UndefinedBehaviorSanitizer (scripts/test)
#   make build  the plain build of everything (tests and benchmarks too)
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"

# ccache: share hits between checkouts in different folders.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: run test build configure setup

setup:
	@bash scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -- -j$(JOBS)

test: setup
	@ZV_JOBS=$(JOBS) bash scripts/test

run: configure
	@cmake --build $(BUILD) --target zvstacks zvhost -- -j$(JOBS)
	@bash scripts/run $(BUILD)
