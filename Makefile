# The two commands a reader or developer needs; CMake and Ninja do the work.
#   make run    install what is missing, build, start the magazine in build/issue/
#   make test   install what is missing, build, run the whole test suite
#   make        build everything, start nothing
#   make gallery  the README's pictures, docs/screens/*.png, from docs/screens/gallery.zukrun
#   make web    the magazine as a web page in build-web/site/; make serve serves it

BUILD   ?= build
ASAN    ?= build-asan
WEB     ?= build-web
PORT    ?= 8000
CMAKE   ?= cmake
GENERATOR := -G Ninja
# CI builds treat warnings as errors; a reader's build does not.
CMAKE_FLAGS := $(if $(CI),-DZUK_WERROR=ON)

# Debian packages the build and the tests need.
PACKAGES := cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libmikmod-dev libsdl2-dev \
            libpng-dev openmpt123 xmp tmux libvterm-dev unifont libx11-dev xvfb xdotool

# And those of the browser build and its test (dpkg-dev unpacks libmikmod's source package).
WEB_PACKAGES := emscripten dpkg-dev chromium python3
# Debian's emscripten runs its JavaScript optimiser with Node, which finds Debian's acorn only here.
EMENV := NODE_PATH=/usr/share/nodejs

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all build run test asan-test gallery deps web-deps web serve web-test clean

all: build

# Installs the Debian packages of $(1) that are missing.
define install_missing
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

web-deps:
	$(call install_missing,$(WEB_PACKAGES))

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

# The magazine in a web page: $(WEB)/site/ holds index.html, zuk3.js, zuk3.wasm and zuk3.data.
# The native build comes first: its host tools and issue folder feed the browser build.
web: deps web-deps build
	frontends/web/build-libmikmod.sh $(WEB)/libmikmod
	@[ -f $(WEB)/build.ninja ] || $(EMENV) emcmake $(CMAKE) -S . -B $(WEB) $(GENERATOR) $(CMAKE_FLAGS) \
	  -DCMAKE_BUILD_TYPE=Release -DZUK_TESTS=OFF -DZUK_HOST_BUILD=$(abspath $(BUILD)) \
	  -DZUK_WASM_MIKMOD=$(abspath $(WEB))/libmikmod/prefix
	$(EMENV) $(CMAKE) --build $(WEB)

serve: web
	@echo "The magazine: http://127.0.0.1:$(PORT)/   (Ctrl-C stops the server)"
	cd $(WEB)/site && python3 -m http.server $(PORT) --bind 127.0.0.1

# The page in headless Chromium, pixel for pixel against zukrun's screenshots.
web-test: web
	python3 tests/web/web_test.py --site $(WEB)/site --zukrun $(BUILD)/zukrun

clean:
	rm -rf $(BUILD) $(ASAN) $(WEB)
