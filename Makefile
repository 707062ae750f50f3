# The two commands a reader or developer needs; CMake and Ninja do the work.
#   make run    install what the magazine needs, build it, start it in its issue folder, build/issue/
#               (start it again with: build/issue/zuk3)
#   make test   install what the tests need as well, build everything, run the whole test suite
#   make        build everything, start nothing
#   make help   this list
#   make gallery  the README's pictures and animations, docs/screens/*.png and *.gif, from the
#               zukrun scripts beside them, docs/screens/*.zukrun
#   make web    the magazine as a web page in build-web/site/; make serve serves it;
#               make web-test checks the page in headless Chromium
#   make fuzz   build the fuzz targets with clang and run each for FUZZ_SECONDS (fuzz/README.md)
#   make install  install zuk3, its issue, manual page, desktop entry and icons into PREFIX
#               (default /usr/local; DESTDIR=DIR stages the install under DIR)
#   make deb    a Debian package in build-deb/package/, checked by lintian
#   make lint   reuse lint: every file of the source has its licence (.reuse/dep5, LICENSES/)
#   make dist   the source tarball, build/package/zuk3-VERSION.tar.gz
#   make distcheck  the tarball unpacked in a fresh folder, linted, built and tested there
#
# One build folder serves both: `make run` configures it without the tests and builds only the
# program and its issue folder; `make test` switches the tests on in the same folder, so it
# compiles only the tests and benchmarks on top of what `make run` built.

BUILD   ?= build
ASAN    ?= build-asan
WEB     ?= build-web
PORT    ?= 8000
FUZZ    ?= build-fuzz
DEB     ?= build-deb
PREFIX  ?= /usr/local
DESTDIR ?=
# Seconds each fuzz target runs in `make fuzz`; FUZZ_TARGETS picks some (default: all).
FUZZ_SECONDS ?= 180
FUZZ_TARGETS ?=
CMAKE   ?= cmake
GENERATOR := -G Ninja
# CI builds treat warnings as errors; a reader's build does not.
CMAKE_FLAGS := $(if $(CI),-DZUK_WERROR=ON)
CONFIGURE = $(CMAKE) -S . -B $(BUILD) $(GENERATOR) $(CMAKE_FLAGS)

# Debian packages the program and its issue folder need (compiler, build tools, the music library,
# SDL2 for the window, the VGA font the window draws with and FreeType to rasterise it, libpng for
# screenshots, giflib for zukrun's animations (the build makes zukrun too), terminfo's library to
# learn what the terminal can do).
RUN_PACKAGES  := cmake ninja-build g++ pkg-config libmikmod-dev libsdl2-dev fonts-pc \
                 libfreetype-dev libpng-dev libgif-dev libncurses-dev
# What the tests and benchmarks need besides: GoogleTest, two other module players to check the
# tune, tmux for whole runs of the program, libvterm to check the terminal output, an X server
# and xdotool to run the window for real, man and the validators of the desktop entry and the
# AppStream metadata to check the installed files.
TEST_PACKAGES := libgtest-dev libgmock-dev openmpt123 xmp tmux libvterm-dev libx11-dev xvfb xdotool \
                 man-db desktop-file-utils appstream

# The targets of the ready issue folder: zuk3, zuk3.dat, zuk3.gdm and the driver files.
ISSUE_TARGET := issue_folder

# And those of the browser build and its test (dpkg-dev unpacks libmikmod's source package, tidy
# checks the site's HTML).
WEB_PACKAGES := emscripten dpkg-dev chromium python3 tidy
# Debian's emscripten runs its JavaScript optimiser with Node, which finds Debian's acorn only here.
EMENV := NODE_PATH=/usr/share/nodejs

# What the fuzz build needs on top: clang and its libFuzzer runtime.
FUZZ_PACKAGES := clang libclang-rt-14-dev

# And the Debian package: Debian's build flags and dpkg-shlibdeps (dpkg-dev), file (CPack finds
# the programs with it) and lintian to check the package.
DEB_PACKAGES := dpkg-dev file lintian

# And the licence check of the source.
LINT_PACKAGES := reuse

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Installs the packages of $(1) that are missing.
define install
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi
endef

# One step after another (Ninja builds in parallel): packages first, then the build.
.NOTPARALLEL:

.PHONY: all build build-issue run test asan-test gallery deps deps-run web-deps web serve web-test fuzz fuzz-deps \
        install deb deb-deps lint lint-deps dist distcheck help clean

all: build

help:
	@awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' Makefile

deps-run:
	$(call install,$(RUN_PACKAGES))

deps:
	$(call install,$(RUN_PACKAGES) $(TEST_PACKAGES))

web-deps:
	$(call install,$(WEB_PACKAGES))

fuzz-deps: deps
	$(call install,$(FUZZ_PACKAGES))

deb-deps:
	$(call install,$(DEB_PACKAGES))

lint-deps:
	$(call install,$(LINT_PACKAGES))

# The first configure leaves the tests out, so a reader's machine needs no test packages.
$(BUILD)/build.ninja:
	$(CONFIGURE) -DZUK_TESTS=OFF

build-issue: $(BUILD)/build.ninja
	$(CMAKE) --build $(BUILD) --target $(ISSUE_TARGET)

# Everything: configures with the tests, or switches them on in a folder `make run` configured.
build:
	@grep -Eqs '^ZUK_TESTS:[A-Z]+=ON$$' $(BUILD)/CMakeCache.txt && [ -f $(BUILD)/build.ninja ] || \
	  { echo "$(CONFIGURE) -DZUK_TESTS=ON"; $(CONFIGURE) -DZUK_TESTS=ON; }
	$(CMAKE) --build $(BUILD)

# Ctrl-C in the magazine ends it with status 255, as Ctrl-Break did: the reader's way out, not a
# failure, so make ends quietly then; any other failing status stays make's.
run: deps-run build-issue
	@cd $(BUILD)/issue && status=0 && ./zuk3 || status=$$?; \
	echo "The issue folder is $(BUILD)/issue/: read it again with  $(BUILD)/issue/zuk3"; \
	[ $$status = 0 ] || [ $$status = 255 ] || exit $$status

test: deps build
	ctest --test-dir $(BUILD) --output-on-failure

gallery: deps build
	@for script in docs/screens/*.zukrun; do \
	  echo "$(BUILD)/zukrun -C $(BUILD)/issue $$script"; \
	  $(BUILD)/zukrun -C $(BUILD)/issue $$script >/dev/null || exit 1; \
	done

# The test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
asan-test: deps
	$(CMAKE) -S . -B $(ASAN) $(GENERATOR) $(CMAKE_FLAGS) -DZUK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	$(CMAKE) --build $(ASAN)
	ASAN_OPTIONS=detect_leaks=1 ctest --test-dir $(ASAN) --output-on-failure

# The magazine in a web page: $(WEB)/site/ holds index.html, zuk3.js, zuk3.wasm and zuk3.data, and
# the service worker, manifest and pictures beside them, and the issue as text pages (contents.html,
# text/). The native build makes the host tools, the issue's files the page packs and the page's
# icons.
web: deps-run web-deps build-issue
	$(CMAKE) --build $(BUILD) --target zuk_web_icons zuksite
	frontends/web/build-libmikmod.sh $(WEB)/libmikmod
	@[ -f $(WEB)/build.ninja ] || $(EMENV) emcmake $(CMAKE) -S . -B $(WEB) $(GENERATOR) $(CMAKE_FLAGS) \
	  -DCMAKE_BUILD_TYPE=Release -DZUK_TESTS=OFF -DZUK_HOST_BUILD=$(abspath $(BUILD)) \
	  -DZUK_WASM_MIKMOD=$(abspath $(WEB))/libmikmod/prefix
	$(EMENV) $(CMAKE) --build $(WEB)

serve: web
	@echo "The magazine: http://127.0.0.1:$(PORT)/   (Ctrl-C stops the server)"
	cd $(WEB)/site && python3 -m http.server $(PORT) --bind 127.0.0.1

# The page in headless Chromium, pixel for pixel against zukrun's screenshots.
web-test: deps build web
	python3 tests/web/web_test.py --site $(WEB)/site --zukrun $(BUILD)/zukrun

# libFuzzer targets (fuzz/) in a clang build of their own, each run for FUZZ_SECONDS; the inputs
# they find stay in $(FUZZ)/fuzz-corpus, crashes go to $(FUZZ)/fuzz-crashes.
fuzz: fuzz-deps
	$(CMAKE) -S . -B $(FUZZ) $(GENERATOR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DZUK_FUZZ=ON -DZUK_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build $(FUZZ) --target fuzz_all
	fuzz/run.sh $(FUZZ) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The build folder's install prefix becomes PREFIX (zuk3 looks for its installed issue there),
# then only what the install takes is built.
install: deps-run
	$(if $(wildcard $(BUILD)/build.ninja),$(CMAKE) $(BUILD),$(CONFIGURE) -DZUK_TESTS=OFF) \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	$(CMAKE) --build $(BUILD) --target installable
	DESTDIR=$(DESTDIR) $(CMAKE) --install $(BUILD)

# A build folder of its own for /usr with Debian's build flags (hardening included), CPack packs
# what it installs, lintian checks the package and fails on an error or a warning.
deb: deps-run deb-deps
	@[ -f $(DEB)/build.ninja ] || { eval "$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"; \
	  export CFLAGS="$$CFLAGS $$CPPFLAGS" CXXFLAGS="$$CXXFLAGS $$CPPFLAGS"; set -x; \
	  $(CMAKE) -S . -B $(DEB) $(GENERATOR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=None -DZUK_TESTS=OFF \
	    -DCMAKE_INSTALL_PREFIX=/usr; }
	$(CMAKE) --build $(DEB) --target installable
	cd $(DEB) && cpack
	lintian --fail-on error,warning $(DEB)/package/zuk3_*.deb

# In a git checkout reuse lint skips what git ignores (the build folders, Python's caches); in a
# tree without git (an unpacked tarball) it would read all of them too, so there it checks a copy
# of the tree without them.
lint: lint-deps
	@if [ -e .git ]; then echo reuse lint; reuse lint; else \
	  copy=$$(mktemp -d) && trap 'rm -rf "$$copy"' EXIT && \
	  find . -mindepth 1 -maxdepth 1 ! -name 'build*' -exec cp -a {} "$$copy" \; && \
	  find "$$copy" \( -name __pycache__ -o -name '*.swp' \) -prune -exec rm -rf {} + && \
	  echo "reuse lint (in a copy of the tree without its build folders)" && \
	  reuse --root "$$copy" lint; fi

# CPack's source package (packaging/CMakeLists.txt says what it leaves out).
dist: deps-run $(BUILD)/build.ninja
	$(CMAKE) --build $(BUILD) --target package_source

# The tarball as others get it (tests/dist/distcheck.sh). Its version is the build's, read when
# the recipe runs, after `make dist` configured the build.
DIST_TARBALL = $(BUILD)/package/zuk3-$(shell sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' \
                 $(BUILD)/CMakeCache.txt).tar.gz
distcheck: dist
	tests/dist/distcheck.sh $(DIST_TARBALL) .

clean:
	rm -rf $(BUILD) $(ASAN) $(WEB) $(FUZZ) $(DEB)
