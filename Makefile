# Quick start: `make demo` and `make test` do everything, including installing missing packages.
MAKEFLAGS += --no-print-directory
BUILD ?= build
JOBS ?= 2
ARTEFACTS := $(BUILD)/VellarinFX_artefacts/Release

FUZZ_SECONDS ?= 60
TSAN_BUILD ?= build-tsan

.PHONY: all setup configure build demo test fuzz tsan bench install uninstall clean

all: build

setup:
	@./scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release > /dev/null

build: configure
	cmake --build $(BUILD) -j$(JOBS)

demo: build
	@./scripts/demo.sh $(BUILD)

# Editor and hosting tests need a display; a virtual one is started for the run. The include
# layers are checked first, the state fuzzer runs last for a bounded time (FUZZ_SECONDS).
test: build
	@./scripts/check-includes.sh
	cd $(BUILD) && xvfb-run -a ctest --output-on-failure -j$(JOBS)
	@JOBS=$(JOBS) ./scripts/fuzz.sh $(FUZZ_SECONDS)

fuzz: setup
	@JOBS=$(JOBS) ./scripts/fuzz.sh $(FUZZ_SECONDS)

# The tests that run more than one thread, built with ThreadSanitizer (clang) in $(TSAN_BUILD) and
# run on a virtual display; any report fails. The list of tests is at the top of scripts/tsan.sh.
tsan:
	@./scripts/setup.sh --tsan
	@JOBS=$(JOBS) ./scripts/tsan.sh $(TSAN_BUILD)

# Every benchmark in tables (about eight minutes on two cores); BENCH_ARGS passes more options,
# e.g. BENCH_ARGS=--benchmark_filter=pattern/ for the pattern rows only.
bench: configure
	cmake --build $(BUILD) -j$(JOBS) --target vellarin_bench
	$(BUILD)/vellarin_bench --benchmark_counters_tabular=true $(BENCH_ARGS)

install: build
	mkdir -p $(HOME)/.vst3 $(HOME)/.lv2
	rm -rf "$(HOME)/.vst3/Vellarin FX.vst3" "$(HOME)/.lv2/Vellarin FX.lv2"
	cp -R "$(ARTEFACTS)/VST3/Vellarin FX.vst3" $(HOME)/.vst3/
	cp -R "$(ARTEFACTS)/LV2/Vellarin FX.lv2" $(HOME)/.lv2/
	@echo "Installed Vellarin FX into $(HOME)/.vst3 and $(HOME)/.lv2"

uninstall:
	rm -rf "$(HOME)/.vst3/Vellarin FX.vst3" "$(HOME)/.lv2/Vellarin FX.lv2"
	@echo "Removed Vellarin FX from $(HOME)/.vst3 and $(HOME)/.lv2"

clean:
	rm -rf $(BUILD) $(TSAN_BUILD) demo
