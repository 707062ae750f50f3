# The two commands a reader or developer needs; CMake and Ninja do the work.
#   make run    install what is missing, build, start the magazine in build/issue/
#   make test   install what is missing, build, run the whole test suite
#   make        build everything, start nothing
#   make gallery  the README's pictures, docs/screens/*.png, from docs/screens/gallery.zukrun
#   make fuzz   build the fuzz targets with clang and run each for FUZZ_SECONDS (fuzz/README.md)

BUILD   ?= build
ASAN    ?= build-asan
FUZZ    ?= build-fuzz
# Seconds each fuzz target runs in `make fuzz`; FUZZ_TARGETS picks some (default: all).
FUZZ_SECONDS ?= 180
FUZZ_TARGETS ?=
CMAKE   ?= cmake
GENERATOR := -G Ninja
# CI builds treat warnings as errors; a reader's build does not.
CMAKE_FLAGS := $(if $(CI),-DZUK_WERROR=ON)

# Debian packages the build and the tests need.
PACKAGES := cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libmikmod-dev libsdl2-dev \
            libpng-dev openmpt123 xmp tmux libvterm-dev unifont libx11-dev xvfb xdotool
# What the fuzz build needs on top: clang and its libFuzzer runtime.
FUZZ_PACKAGES := clang libclang-rt-14-dev

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all build run test asan-test gallery fuzz deps fuzz-deps clean

all: build

# Installs the Debian packages of $(1) that are missing.
define install_packages
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi
endef

deps:
	$(call install_packages,$(PACKAGES))

fuzz-deps: deps
	$(call install_packages,$(FUZZ_PACKAGES))

$(BUILD)/build.ninja:
	$(CMAKE) -S . -B $(BUILD) $(GENERATOR) $(CMAKE_FLAGS)

build: $(BUILD)/build.ninja
	$(CMAKE) --build $(BUILD)

run: deps build
	cd $(BUILD)/issue && ./zuk3

test: deps build
	ctest --test-dir $(BUILD) --output-on-failure

gallery: deps build
	$(BUILD)/zukrun -C $(BUILD)/issue docs/screens/gallery.zukrun

# The test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
asan-test: deps
	$(CMAKE) -S . -B $(ASAN) $(GENERATOR) $(CMAKE_FLAGS) -DZUK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	$(CMAKE) --build $(ASAN)
	ASAN_OPTIONS=detect_leaks=1 ctest --test-dir $(ASAN) --output-on-failure

# libFuzzer targets (fuzz/) in a clang build of their own, each run for FUZZ_SECONDS; the inputs
# they find stay in $(FUZZ)/fuzz-corpus, crashes go to $(FUZZ)/fuzz-crashes.
fuzz: fuzz-deps
	$(CMAKE) -S . -B $(FUZZ) $(GENERATOR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DZUK_FUZZ=ON -DZUK_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build $(FUZZ) --target fuzz_all
	fuzz/run.sh $(FUZZ) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ)
