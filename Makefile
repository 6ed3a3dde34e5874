# The two commands of the README. Both set the machine up first.
#   make run    the plain build of the program, the test host and the
#               stand-ins, then the example stack's commands (scripts/example)
#   make test   the instrumented build of everything, then every test under
#               AddressSanitizer and UndefinedBehaviorSanitizer (scripts/test)
#   make build  the plain build of everything (tests and benchmarks too)
BUILD ?= build
# Parallel build jobs: as many as both the cores and the available memory
# allow at about 1.6 GB a job (scripts/jobs), at least 1. CORES and MEMINFO
# (a file in the form of /proc/meminfo) stand in for the machine's figures.
CORES ?=
MEMINFO ?= /proc/meminfo
JOBS ?= $(shell ZV_CORES='$(CORES)' ZV_MEMINFO='$(MEMINFO)' bash scripts/jobs)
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
	@cmake --build $(BUILD) --target zvstacks zvhost fakezorvath fakezve -- -j$(JOBS)
	@bash scripts/example $(BUILD)
