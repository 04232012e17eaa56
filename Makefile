# Two commands for a fresh Debian 12 machine:
#   make run    set up, build a release build and start kurvan in data/
#   make test   set up, build the package and the tests with sanitizers and run them all,
#               then all again as from a desktop session (tests/desktop_session.sh)
#   make fuzz   set up clang, fuzz the reader and the view for FUZZ_SECONDS (600)
#   make bench  set up Google Benchmark, build a release build and print every timing
#   make deb    set up dpkg-dev, build the Debian package build/deb/kurvan_<version>_<arch>.deb
#   make mutate mutation testing of src/ against the unit and widget tests (tools/mutate.py)

PACKAGES := cmake make g++ qt6-base-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core \
            xvfb xdotool desktop-file-utils appstream

FUZZ_PACKAGES := clang libclang-rt-dev

# dpkg-buildflags and dpkg-shlibdeps; CPack asks `file` which files are ELF.
DEB_PACKAGES  := dpkg-dev file
# make test checks the package with lintian and renders the manual page with man;
# its second run needs a Wayland compositor, Qt's Wayland plugin and GTK theme,
# another sans-serif font and the German locale's sources.
TEST_PACKAGES := lintian man-db \
                 weston qt6-wayland qt6-gtk-platformtheme fonts-liberation2 fontconfig locales

# The benchmarks, and the X observer that times the start-up (xcb with DAMAGE).
BENCH_PACKAGES := libbenchmark-dev pkg-config libxcb1-dev libxcb-damage0-dev x11-utils

RELEASE_DIR := build/release
TEST_DIR    := build/sanitize
CLANG_TEST_DIR := build/sanitize-clang
BENCH_DIR   := build/bench
DEB_BUILD   := build/deb-build
DEB_DIR     := build/deb
JOBS        := $(shell nproc 2>/dev/null || echo 2)

FUZZ_DIR     := build/fuzz
FUZZ_CORPUS  := tests/fuzz/corpus
FUZZ_SECONDS := 600
FUZZ_RUN     := QT_QPA_PLATFORM=offscreen $(FUZZ_DIR)/tests/fuzz/fuzz_zel -max_len=16384 -timeout=20 \
                -rss_limit_mb=2048 -artifact_prefix=$(FUZZ_DIR)/artifacts/

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: run test fuzz bench deb setup build clean

# Installs only what is missing, so a set-up machine asks for nothing.
setup:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -q && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	fi

build: setup
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: build
	cd data && ../$(RELEASE_DIR)/kurvan

# Everything installed in one go, so the package build's own set-up finds nothing missing.
test:
	$(MAKE) setup PACKAGES="$(PACKAGES) $(DEB_PACKAGES) $(TEST_PACKAGES) $(FUZZ_PACKAGES)"
	$(MAKE) deb
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DKURVAN_SANITIZE=ON -DKURVAN_DEB_DIR=$(CURDIR)/$(DEB_DIR)
	cmake --build $(TEST_DIR) -j $(JOBS)
	ctest --test-dir $(TEST_DIR) --output-on-failure
	sh tests/desktop_session.sh $(TEST_DIR)
	@# The same sanitizers in clang, whose UBSan reports what GCC's lets pass.
	cmake -S . -B $(CLANG_TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DKURVAN_SANITIZE=ON
	cmake --build $(CLANG_TEST_DIR) -j $(JOBS)
	ctest --test-dir $(CLANG_TEST_DIR) --output-on-failure

# New inputs collect in $(FUZZ_DIR)/work; only those that add coverage are
# merged into the committed corpus, which make test replays.
fuzz:
	$(MAKE) setup PACKAGES="$(PACKAGES) $(FUZZ_PACKAGES)"
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	      -DKURVAN_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build $(FUZZ_DIR) --target fuzz_zel -j $(JOBS)
	mkdir -p $(FUZZ_DIR)/work $(FUZZ_DIR)/artifacts
	$(FUZZ_RUN) -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 -dict=tests/fuzz/zel.dict \
	            $(FUZZ_DIR)/work $(FUZZ_CORPUS)
	$(FUZZ_RUN) -merge=1 $(FUZZ_CORPUS) $(FUZZ_DIR)/work

# Release build of kurvan, the benchmarks and the bare window they compare it
# with; all run under one private Xvfb.
bench:
	$(MAKE) setup PACKAGES="$(PACKAGES) $(BENCH_PACKAGES)"
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKURVAN_BENCH=ON
	cmake --build $(BENCH_DIR) --target kurvan kurvan_bench bare_window text_window first_paint -j $(JOBS)
	sh bench/run.sh $(BENCH_DIR)

# A release build for /usr with all of Debian's hardening flags, packaged by CPack.
BUILDFLAGS := DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
deb:
	$(MAKE) setup PACKAGES="$(PACKAGES) $(DEB_PACKAGES)"
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
	      -DCMAKE_CXX_FLAGS="$$($(BUILDFLAGS) CXXFLAGS) $$($(BUILDFLAGS) CPPFLAGS)" \
	      -DCMAKE_EXE_LINKER_FLAGS="$$($(BUILDFLAGS) LDFLAGS)"
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -B $(CURDIR)/$(DEB_DIR)

# Every mutant, or MUTANTS=n of them drawn with SEED; it runs long, so other work goes first.
.PHONY: mutate
MUTATE_DIR := build/mutate
mutate:
	$(MAKE) setup PACKAGES="$(PACKAGES) man-db python3"
	nice -n 10 python3 tools/mutate.py --build $(MUTATE_DIR) $(if $(MUTANTS),--sample $(MUTANTS)) $(if $(SEED),--seed $(SEED))

clean:
	rm -rf build
