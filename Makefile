# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT

# Two commands for a fresh Debian 12, 13 or 14 machine:
#   make run    set up, build a release build and start kurvan in data/
#   make test   set up, build the package and the tests with sanitizers and run them all,
#               then all again as from a desktop session (tests/desktop_session.sh)
#   make fuzz   set up clang, fuzz the reader and the view for FUZZ_SECONDS (600)
#   make bench  set up Google Benchmark, build a release build and print every timing
#   make deb    set up, build the Debian package of this machine's release with
#               dpkg-buildpackage: build/deb/kurvan_<version>~deb<release>_<arch>.deb
#   make debian-releases
#               for each of RELEASES: build the package in a clean root of that release
#               with sbuild, check it (lintian, blhc, piuparts, autopkgtest) and build it
#               a second time to compare (release/release_check.sh); then, for each release
#               other than this machine's, run make deb and make test as a plain user
#               with sudo, from a fresh clone in a bare root of it, then the README's
#               build by hand in that checkout (release/bare_root_test.sh)
#   make debian-unstable
#               the source an upload to Debian carries (1.0-1, unstable) built with
#               its tests in a clean sid root, checked by sid's lintian with every tag
#               shown; each tag must be explained in docs/packaging.md (release/unstable_check.sh)
#   make emulation
#               set up qemu-user and its binfmt handlers, so that this machine runs
#               the programs of every architecture in ARCHES_<codename> (release/emulation.sh),
#               or of those in EMULATION_ARCHES
#   make debian-builds
#               the packages of CI_BUILDS (Debian 12 on i386, arm64 and armhf), each
#               built with its tests and lintian in a clean root (release/build_package.sh)
#   make debian-architectures
#               for each release and each architecture other than this machine's: the
#               whole check of release/release_check.sh, cross-built, installed and tested
#               in roots of that architecture
#   make debian-other-architectures
#               the packages of architectures no lab PC runs but Debian's build daemons
#               build, OTHER_ARCHES_<codename> (Debian 13 on ppc64el, s390x and riscv64):
#               each cross-built with its tests run through qemu-user, and lintian, one
#               after another; a summary per package at the end (release/build_ports.sh)
#   make package ARCH=arm64 [RELEASE=bookworm]
#               one release's package for one architecture, built on this PC in a clean
#               root of the release: natively where the PC runs the architecture (i386
#               on amd64), else cross-built with its tests run through qemu-user;
#               build/releases/<codename>/<arch>/build1/
#   make compare-cross ARCH=arm64 [RELEASE=bookworm]
#               that package cross-built and built natively in an emulated root of
#               ARCH (build/releases/<codename>/<arch>/emulated/), and the bytes compared
#   make repo   publish every release's and architecture's package into one signed apt
#               repository (release/repo.sh), REPO_DIR (build/repo); the packages are taken
#               from build/releases where a check built them, else built there. A subset:
#               make repo REPO_RELEASES=bookworm REPO_ARCHES=amd64. The key: REPO_KEY=<fingerprint>
#               of the GNUPGHOME in force, or else the keys of REPO_KEY_DIR
#               (~/.local/share/kurvan-repo-key); REPO_NEXT_KEY_DIR starts a change of key,
#               REPO_DROP_KEY=<fingerprint> ends it.
#               The sources' address: REPO_URI (file:<REPO_DIR>)
#   make repo-check
#               the repository end to end in fresh roots of each release (release/repo_check.sh):
#               a lab's checkout publishes, refuses a missing or foreign key, commits and
#               publishes the next version; apt installs and upgrades kurvan from it, follows
#               a change of key, refuses changed, foreign-signed and unsigned copies, and a
#               PC moves from Debian 12 to 13 (RELEASE_UPGRADE)
#   make mutate mutation testing of src/ against the unit and widget tests (tools/mutate.py)

# The build's own packages are the Build-Depends of debian/control; a build without
# the tests leaves out those of the nocheck profile, which leaves debhelper, CMake
# and Qt. A target names what it needs besides in PACKAGES; the lists below are
# those. A target that builds nothing on this machine sets BUILD_DEPS=no.
PACKAGES :=
SETUP_PROFILES := nocheck
BUILD_DEPS := yes

# clang and its sanitizer runtimes for make fuzz and make test's clang run; llvm
# brings llvm-symbolizer, without which clang's reports name no function, and
# the leak suppressions and the leak test match function names.
FUZZ_PACKAGES := clang libclang-rt-dev llvm

# make test checks the package with lintian, debian/copyright with licensecheck
# and python3-debian, and the repository's keys with reprepro and gnupg; its second run needs a Wayland compositor, Qt's Wayland
# plugin and GTK theme, another sans-serif font and the German locale's sources.
TEST_PACKAGES := lintian licensecheck python3-debian reprepro gnupg \
                 weston qt6-wayland qt6-gtk-platformtheme fonts-liberation2 fontconfig locales

# The benchmarks, and the private X server and observer that time the start-up
# (xcb with DAMAGE).
BENCH_PACKAGES := libbenchmark-dev pkg-config libxcb1-dev libxcb-damage0-dev x11-utils xvfb

# The releases the package is built and checked for, as codename:version suffix.
# Every name that differs between releases is chosen here.
RELEASES := bookworm:deb12 trixie:deb13 forky:deb14
# The architectures each release's package is built for.
ARCHES_bookworm := amd64 i386 arm64 armhf
ARCHES_trixie := amd64 arm64 armhf
ARCHES_forky := amd64 arm64 armhf
# Architectures no lab PC runs, whose build daemons will build the package once it is
# in Debian: 64-bit little-endian POWER, big-endian s390x, and RISC-V.
OTHER_ARCHES_bookworm :=
OTHER_ARCHES_trixie := ppc64el s390x riscv64
OTHER_ARCHES_forky :=
# debian/control is written for unstable; a release whose lintian knows an
# older policy, or whose dpkg has older defaults, gets these fields in its
# source instead (release/deb_source.sh reads them with make -s release-table).
# Debian 12's dpkg takes Rules-Requires-Root as binary-targets when it is
# missing; Debian 12's and 13's lintian want a Priority in the source.
CONTROL_bookworm := Standards-Version:4.6.2 Rules-Requires-Root:no Priority:optional
CONTROL_trixie := Standards-Version:4.7.2 Priority:optional
# Where each release finds a qemu-user that starts Qt's processes (8.0 or later):
# Debian 12's own is 7.2.
QEMU_SUITE_bookworm := bookworm-backports
QEMU_SUITE_trixie := trixie
QEMU_SUITE_forky := forky
RELEASE_PACKAGES := sbuild mmdebstrap uidmap autopkgtest piuparts blhc arch-test

# The architectures of a RELEASES entry codename:suffix.
arches_of = $(ARCHES_$(firstword $(subst :, ,$(1))))
# Every package, as codename:suffix:arch.
PACKAGE_LIST := $(foreach r,$(RELEASES),$(foreach a,$(call arches_of,$(r)),$(r):$(a)))
# A package's entry as the arguments of the scripts: OUTDIR CODENAME SUFFIX ARCH.
package_args = build/releases $(subst :, ,$(1))
# The foreign packages CI builds with their tests on every submission: the old
# PC's i386 and the Raspberry Pi's arm64 and armhf, all Debian 12.
CI_BUILDS := $(filter bookworm:%:i386 bookworm:%:arm64 bookworm:%:armhf,$(PACKAGE_LIST))
# The packages of OTHER_ARCHES_<codename>, as codename:suffix:arch.
OTHER_PACKAGE_LIST := $(foreach r,$(RELEASES),$(foreach a,$(OTHER_ARCHES_$(firstword $(subst :, ,$(r)))),$(r):$(a)))
HOST_ARCH := $(shell dpkg --print-architecture 2>/dev/null)
HOST_CODENAME := $(shell . /etc/os-release 2>/dev/null && echo $$VERSION_CODENAME)
ALL_ARCHES := $(sort $(foreach r,$(RELEASES),$(call arches_of,$(r))))

# make repo: reprepro keeps the repository, gnupg signs it.
REPO_PACKAGES := reprepro gnupg
REPO_DIR      := build/repo
REPO_KEY_DIR  :=
REPO_KEY      :=
REPO_URI      :=
REPO_NEXT_KEY_DIR :=
REPO_DROP_KEY :=
REPO_RELEASES :=
REPO_ARCHES   :=
# Each release as codename:suffix:arch,arch,... for release/repo.sh.
comma := ,
empty :=
space := $(empty) $(empty)
REPO_RELEASE_ARCHES = $(foreach r,$(RELEASES),$(r):$(subst $(space),$(comma),$(strip $(call arches_of,$(r)))))

RELEASE_DIR := build/release
TEST_DIR    := build/sanitize
CLANG_TEST_DIR := build/sanitize-clang
BENCH_DIR   := build/bench
DEB_DIR     := build/deb
JOBS        := $(shell nproc 2>/dev/null || echo 2)

FUZZ_DIR     := build/fuzz
FUZZ_CORPUS  := tests/fuzz/corpus
FUZZ_SECONDS := 600
FUZZ_RUN     := QT_QPA_PLATFORM=offscreen $(FUZZ_DIR)/tests/fuzz/fuzz_zel -max_len=16384 -timeout=20 \
                -rss_limit_mb=2048 -artifact_prefix=$(FUZZ_DIR)/artifacts/

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: run test fuzz bench deb debian-releases debian-unstable emulation debian-builds debian-architectures \
        debian-other-architectures package compare-cross repo repo-check mutate setup build clean release-table

# Installs only what is missing, so a set-up machine asks for nothing: the
# PACKAGES, and debian/control's Build-Depends for SETUP_PROFILES (none with
# BUILD_DEPS=no).
setup:
	@missing=""; \
	for p in dpkg-dev $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	profiles="$(if $(strip $(SETUP_PROFILES)),-P $(SETUP_PROFILES))"; \
	builddeps=met; [ "$(BUILD_DEPS)" = no ] || dpkg-checkbuilddeps $$profiles >/dev/null 2>&1 || builddeps=unmet; \
	if [ -n "$$missing" ] || [ $$builddeps = unmet ]; then \
	  $(SUDO) apt-get update -q || exit 1; \
	fi; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing || exit 1; \
	fi; \
	if [ $$builddeps = unmet ]; then \
	  echo "Installing the Build-Depends of debian/control $$profiles"; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q --no-install-recommends $$profiles ./; \
	fi

build: setup
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: build
	cd data && ../$(RELEASE_DIR)/kurvan

# Everything installed in one go. The package is built without running the tests
# in it, since they run right after with sanitizers.
test:
	$(MAKE) setup SETUP_PROFILES= PACKAGES="$(TEST_PACKAGES) $(FUZZ_PACKAGES)"
	DEB_BUILD_OPTIONS="$(strip $(DEB_BUILD_OPTIONS) nocheck)" $(MAKE) deb
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DKURVAN_SANITIZE=ON -DKURVAN_DEB_DIR=$(CURDIR)/$(DEB_DIR)
	cmake --build $(TEST_DIR) -j $(JOBS)
	ctest --test-dir $(TEST_DIR) --output-on-failure
	sh tests/desktop_session.sh $(TEST_DIR)
	@# The same sanitizers in clang, whose UBSan reports what GCC's lets pass.
	cmake -S . -B $(CLANG_TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DBUILD_TESTING=ON \
	      -DKURVAN_SANITIZE=ON
	cmake --build $(CLANG_TEST_DIR) -j $(JOBS)
	ctest --test-dir $(CLANG_TEST_DIR) --output-on-failure

# New inputs collect in $(FUZZ_DIR)/work; only those that add coverage are
# merged into the committed corpus, which make test replays.
fuzz:
	$(MAKE) setup PACKAGES="$(FUZZ_PACKAGES)"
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
	$(MAKE) setup PACKAGES="$(BENCH_PACKAGES)"
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKURVAN_BENCH=ON
	cmake --build $(BENCH_DIR) --target kurvan kurvan_bench bare_window text_window first_paint -j $(JOBS)
	sh bench/run.sh $(BENCH_DIR)

# The source package of this machine's release (release/deb_source.sh), built as
# Debian builds it: dpkg-buildpackage with debian/rules, the tests included
# unless DEB_BUILD_OPTIONS has nocheck.
deb:
	$(MAKE) setup SETUP_PROFILES="$(DEB_PROFILES)"
	rm -rf $(DEB_DIR)
	src=$$(sh release/deb_source.sh $(DEB_DIR) $(subst :, ,$(filter $(HOST_CODENAME):%,$(RELEASES)))) && cd "$$src" && \
	  dpkg-buildpackage -b -us -uc $(if $(DEB_PROFILES),--build-profiles=$(DEB_PROFILES))
	@ls $(DEB_DIR)/*.deb

DEB_PROFILES = $(if $(filter nocheck,$(DEB_BUILD_OPTIONS)),nocheck)

# Each release in a clean root of its own; needs no package of the build itself.
debian-releases:
	$(MAKE) setup BUILD_DEPS=no PACKAGES="$(RELEASE_PACKAGES)"
	for r in $(RELEASES); do sh release/release_check.sh build/releases $${r%%:*} $${r#*:} $(HOST_ARCH) || exit 1; done
	. /etc/os-release; for r in $(RELEASES); do \
	  [ "$${r%%:*}" = "$$VERSION_CODENAME" ] || BY_HAND=yes sh release/bare_root_test.sh build/releases $${r%%:*} deb test || exit 1; \
	done

# The source an upload to Debian carries, debian/changelog as it is (unstable,
# no release suffix), built with its tests in a clean sid root, the upload's
# .changes with the source, and checked by sid's lintian with every tag shown.
debian-unstable:
	$(MAKE) setup BUILD_DEPS=no PACKAGES="$(RELEASE_PACKAGES)"
	sh release/unstable_check.sh build/releases $(HOST_ARCH)

# The release table for the scripts, a line per release: codename:suffix and its
# CONTROL_<codename> fields.
release-table:
	@printf '%s\n' $(foreach r,$(RELEASES),"$(r) $(CONTROL_$(firstword $(subst :, ,$(r))))")

# qemu-user from the host release's suite, with a handler for each foreign architecture
# of EMULATION_ARCHES (by default those of ARCHES_<codename>).
# QEMU_SUITE names another suite, for a machine of a release not listed above.
QEMU_SUITE = $(QEMU_SUITE_$(HOST_CODENAME))
EMULATION_ARCHES = $(ALL_ARCHES)
emulation:
	$(MAKE) setup BUILD_DEPS=no PACKAGES="$(RELEASE_PACKAGES)"
	$(SUDO) sh release/emulation.sh "$(QEMU_SUITE)" "$(HOST_CODENAME)" $(filter-out $(HOST_ARCH),$(EMULATION_ARCHES))

# each_package PACKAGES COMMAND [OPTIONS]: runs COMMAND OUTDIR CODENAME SUFFIX ARCH
# [OPTIONS] for each package, saying which of how many it is on.
each_package = n=0; for p in $(1); do n=$$((n + 1)); echo "== package $$n of $(words $(1)): $$p"; \
	$(2) build/releases $$(echo "$$p" | tr : ' ') $(3) || exit 1; done

debian-builds: emulation
	@$(call each_package,$(CI_BUILDS),sh release/build_package.sh,--run-lintian)

debian-architectures: emulation
	@$(call each_package,$(filter-out %:$(HOST_ARCH),$(PACKAGE_LIST)),sh release/release_check.sh)

# Not in CI: three emulated test runs take most of an hour on two cores.
debian-other-architectures:
	$(MAKE) emulation EMULATION_ARCHES="$(sort $(foreach p,$(OTHER_PACKAGE_LIST),$(lastword $(subst :, ,$(p)))))"
	sh release/build_ports.sh build/releases $(OTHER_PACKAGE_LIST)

# One package for another PC: ARCH, and RELEASE (this machine's by default).
RELEASE ?= $(HOST_CODENAME)
PACKAGE_CHOSEN = $(filter $(RELEASE):%:$(ARCH),$(PACKAGE_LIST))
package: emulation
	$(if $(PACKAGE_CHOSEN),,@echo "no package for RELEASE=$(RELEASE) ARCH=$(ARCH); there are: $(PACKAGE_LIST)" >&2; exit 2)
	sh release/build_package.sh $(call package_args,$(PACKAGE_CHOSEN)) --run-lintian

# The cross-built package against the one built natively under qemu-user, from
# the same source package; the emulated build takes six to eight times as long.
compare-cross: package
	EMULATED=yes BUILD=emulated sh release/build_package.sh $(call package_args,$(PACKAGE_CHOSEN)) --run-lintian
	sh release/compare_builds.sh build/releases/$(RELEASE)/$(ARCH)/build1 build/releases/$(RELEASE)/$(ARCH)/emulated

# Builds what is missing with the release tools, so it installs them too;
# release/repo.sh sets up emulation (make emulation) only where it has to build a
# package of another architecture than this machine's.
repo:
	$(MAKE) setup BUILD_DEPS=no PACKAGES="$(RELEASE_PACKAGES) $(REPO_PACKAGES)"
	sh release/repo.sh --dir '$(REPO_DIR)' --from build/releases \
	  $(if $(REPO_RELEASES),--only-releases '$(REPO_RELEASES)') $(if $(REPO_ARCHES),--only-arches '$(REPO_ARCHES)') \
	  $(if $(REPO_KEY),--key '$(REPO_KEY)') $(if $(REPO_KEY_DIR),--key-dir '$(REPO_KEY_DIR)') \
	  $(if $(REPO_NEXT_KEY_DIR),--next-key-dir '$(REPO_NEXT_KEY_DIR)') $(if $(REPO_DROP_KEY),--drop-key '$(REPO_DROP_KEY)') \
	  $(if $(REPO_URI),--uri '$(REPO_URI)') $(REPO_RELEASE_ARCHES)

# This machine's architecture of each release, in fresh roots; python3 serves the
# repository. Last, a PC moves from one release to the next with kurvan on it.
RELEASE_UPGRADE := bookworm:trixie
repo-check:
	$(MAKE) setup BUILD_DEPS=no PACKAGES="$(RELEASE_PACKAGES) $(REPO_PACKAGES) python3"
	RELEASE_UPGRADE=$(RELEASE_UPGRADE) sh release/repo_check.sh build/repo-check $(RELEASES)

# Every mutant, or MUTANTS=n of them drawn with SEED; it runs long, so other work goes first.
MUTATE_DIR := build/mutate
mutate:
	$(MAKE) setup SETUP_PROFILES= PACKAGES=python3
	nice -n 10 python3 tools/mutate.py --build $(MUTATE_DIR) $(if $(MUTANTS),--sample $(MUTANTS)) $(if $(SEED),--seed $(SEED))

clean:
	rm -rf build
