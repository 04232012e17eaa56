# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT

# What each target is for, one line each; docs/building.md and docs/packaging.md
# say more, the scripts' headers how to call them by hand.
#   make run        set up, build a release build and start kurvan in data/
#   make test       build the package and the tests with sanitizers, run them all, then as from a desktop
#   make fuzz       fuzz the reader and the view for FUZZ_SECONDS (600)
#   make bench      build a release build with the benchmarks and print every timing
#   make deb        this machine's release's package with dpkg-buildpackage, in build/deb/
#   make debian-releases    every release's package built and checked in clean roots, and make deb test in bare ones
#   make debian-unstable    the upload's source built in sid, each lintian tag in release/lintian-accepted
#   make emulation          qemu-user and its binfmt handlers for the foreign architectures (EMULATION_ARCHES)
#   make debian-builds      the packages CI builds: Debian 12 on i386, arm64 and armhf
#   make debian-architectures       every release's foreign packages built and checked
#   make debian-other-architectures the packages of the table's other architectures, cross-built
#   make package ARCH=arm64 [RELEASE=bookworm]       one package, in build/releases/<codename>/<arch>/build1/
#   make compare-cross ARCH=arm64 [RELEASE=bookworm] that package cross-built and built emulated, compared
#   make windows    Kurvan for 64-bit Windows from a clean Debian 13 root: Qt built (kept), the tests under wine, in build/windows/
#   make repo       publish the packages in the signed apt repository REPO_DIR (build/repo); REPO_* below
#   make repo-check the repository end to end in fresh roots of each release
#   make mutate     mutation testing of src/ (MUTANTS, SEED)
#   make setup      install what PACKAGES and the Build-Depends (SETUP_PROFILES, BUILD_DEPS) need
#   make build      a release build in build/release
#   make clean      remove build/
# The releases, their architectures and what differs between them are the
# rows of release/releases.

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
# and python3-debian, and the repository's keys with reprepro, gnupg and rsync; its second run needs a Wayland compositor, Qt's Wayland
# plugin and GTK theme, another sans-serif font and the German locale's sources.
TEST_PACKAGES := lintian licensecheck python3-debian reprepro gnupg rsync \
                 weston qt6-wayland qt6-gtk-platformtheme fonts-liberation2 fontconfig locales

# The benchmarks, and the private X server and observer that time the start-up
# (xcb with DAMAGE).
BENCH_PACKAGES := libbenchmark-dev pkg-config libxcb1-dev libxcb-damage0-dev x11-utils xvfb

RELEASE_PACKAGES := sbuild mmdebstrap uidmap autopkgtest piuparts blhc arch-test

# The release table, read and checked by release/lib.sh as the scripts read it:
# a word per release, its six columns joined by |.
ROWS := $(shell root=$(CURDIR) sh -c '. release/lib.sh && release_table' | tr ' ' '|')
column = $(word $(2),$(subst |, ,$(1)))
comma := ,
# Each release as codename:suffix, and as codename:suffix:arch,arch,... for release/repo.sh.
RELEASES := $(foreach r,$(ROWS),$(call column,$(r),1):$(call column,$(r),2))
REPO_RELEASE_ARCHES := $(foreach r,$(ROWS),$(call column,$(r),1):$(call column,$(r),2):$(call column,$(r),3))
# Every package as codename:suffix:arch, of the architectures of column N (3 or 4).
packages_of = $(foreach r,$(ROWS),$(foreach a,$(filter-out -,$(subst $(comma), ,$(call column,$(r),$(1)))),$(call column,$(r),1):$(call column,$(r),2):$(a)))
PACKAGE_LIST := $(call packages_of,3)
OTHER_PACKAGE_LIST := $(call packages_of,4)
# The foreign packages CI builds with their tests on every submission: the old
# PC's i386 and the Raspberry Pi's arm64 and armhf, all Debian 12.
CI_BUILDS := $(filter bookworm:%:i386 bookworm:%:arm64 bookworm:%:armhf,$(PACKAGE_LIST))
# A package's entry as the arguments of the scripts: OUTDIR CODENAME SUFFIX ARCH.
package_args = build/releases $(subst :, ,$(1))
HOST_ARCH := $(shell dpkg --print-architecture 2>/dev/null)
HOST_CODENAME := $(shell . /etc/os-release 2>/dev/null && echo $$VERSION_CODENAME)
ALL_ARCHES := $(sort $(foreach p,$(PACKAGE_LIST),$(lastword $(subst :, ,$(p)))))

# make windows makes its own root: mmdebstrap and the subordinate ids' tools.
WINDOWS_PACKAGES := mmdebstrap uidmap
WINDOWS_DIR := build/windows

# make repo: reprepro keeps the repository, gnupg signs it, rsync puts it in place.
REPO_PACKAGES := reprepro gnupg rsync
REPO_DIR      := build/repo
REPO_KEY_DIR  :=
REPO_KEY      :=
REPO_URI      :=
REPO_NEXT_KEY_DIR :=
REPO_DROP_KEY :=
REPO_RELEASES :=
REPO_ARCHES   :=
REPO_REPLACE  :=
# make repo hands these to release/repo.sh through the environment, so that
# the shell never reads a value as a command, whatever characters it holds.
export REPO_DIR REPO_KEY_DIR REPO_KEY REPO_URI REPO_NEXT_KEY_DIR REPO_DROP_KEY REPO_RELEASES REPO_ARCHES
RELEASE_DIR := build/release
DEB_DIR     := build/deb
JOBS        := $(shell nproc 2>/dev/null || echo 2)

FUZZ_SECONDS := 600

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: run test fuzz bench deb debian-releases debian-unstable emulation debian-builds debian-architectures \
        debian-other-architectures package compare-cross windows repo repo-check mutate setup build clean

# Installs only what is missing (tools/setup.sh).
setup:
	@sh tools/setup.sh "$(strip $(SETUP_PROFILES))" "$(BUILD_DEPS)" $(PACKAGES)

build: setup
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: build
	cd data && ../$(RELEASE_DIR)/kurvan

# Everything installed in one go. The package is built without running the tests
# in it, since they run right after with sanitizers (tools/test.sh).
test:
	$(MAKE) setup SETUP_PROFILES= PACKAGES="$(TEST_PACKAGES) $(FUZZ_PACKAGES)"
	DEB_BUILD_OPTIONS="$(strip $(DEB_BUILD_OPTIONS) nocheck)" $(MAKE) deb
	sh tools/test.sh $(JOBS)

fuzz:
	$(MAKE) setup PACKAGES="$(FUZZ_PACKAGES)"
	sh tools/fuzz.sh $(FUZZ_SECONDS) $(JOBS)

bench:
	$(MAKE) setup PACKAGES="$(BENCH_PACKAGES)"
	sh tools/bench.sh $(JOBS)

deb:
	$(MAKE) setup SETUP_PROFILES="$(DEB_PROFILES)"
	sh release/deb.sh $(DEB_DIR) $(DEB_PROFILES)

DEB_PROFILES = $(if $(filter nocheck,$(DEB_BUILD_OPTIONS)),nocheck)

# Each release in a clean root of its own, then make deb test in a bare root of
# each release but this machine's; needs no package of the build itself.
debian-releases:
	$(MAKE) setup BUILD_DEPS=no PACKAGES="$(RELEASE_PACKAGES)"
	sh release/packages.sh build/releases release_check.sh -- $(addsuffix :$(HOST_ARCH),$(RELEASES))
	for c in $(foreach r,$(filter-out $(HOST_CODENAME):%,$(RELEASES)),$(firstword $(subst :, ,$(r)))); do \
	  BY_HAND=yes sh release/bare_root_test.sh build/releases $$c deb test || exit 1; done

# The source an upload to Debian carries, debian/changelog as it is (unstable,
# no release suffix), built with its tests in a clean sid root, the upload's
# .changes with the source, and checked by sid's lintian with every tag shown.
debian-unstable:
	$(MAKE) setup BUILD_DEPS=no PACKAGES="$(RELEASE_PACKAGES)"
	sh release/unstable_check.sh build/releases $(HOST_ARCH)

# qemu-user from the host release's suite (the table's), with a handler for each
# foreign architecture of EMULATION_ARCHES (by default all the table's).
# QEMU_SUITE names another suite, for a machine of a release not in the table.
QEMU_SUITE = $(foreach r,$(filter $(HOST_CODENAME)|%,$(ROWS)),$(call column,$(r),5))
EMULATION_ARCHES = $(ALL_ARCHES)
emulation:
	$(MAKE) setup BUILD_DEPS=no PACKAGES="$(RELEASE_PACKAGES)"
	$(SUDO) sh release/emulation.sh "$(QEMU_SUITE)" "$(HOST_CODENAME)" $(filter-out $(HOST_ARCH),$(EMULATION_ARCHES))

debian-builds: emulation
	sh release/packages.sh build/releases build_package.sh --run-lintian -- $(CI_BUILDS)

debian-architectures: emulation
	sh release/packages.sh build/releases release_check.sh -- $(filter-out %:$(HOST_ARCH),$(PACKAGE_LIST))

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

# Qt for Windows is built once per source and configuration and kept in
# WINDOWS_DIR; everything else is made anew in a root of its own.
windows:
	$(MAKE) setup BUILD_DEPS=no PACKAGES="$(WINDOWS_PACKAGES)"
	sh release/windows/build.sh $(WINDOWS_DIR)

# Builds what is missing with the release tools, so it installs them too;
# release/repo.sh sets up emulation (release/emulation.sh) only where it has to
# build a package of another architecture than this machine's.
repo:
	$(MAKE) setup BUILD_DEPS=no PACKAGES="$(RELEASE_PACKAGES) $(REPO_PACKAGES)"
	sh release/repo.sh --dir "$$REPO_DIR" --from build/releases \
	  $${REPO_RELEASES:+--only-releases "$$REPO_RELEASES"} $${REPO_ARCHES:+--only-arches "$$REPO_ARCHES"} \
	  $${REPO_KEY:+--key "$$REPO_KEY"} $${REPO_KEY_DIR:+--key-dir "$$REPO_KEY_DIR"} \
	  $${REPO_NEXT_KEY_DIR:+--next-key-dir "$$REPO_NEXT_KEY_DIR"} $${REPO_DROP_KEY:+--drop-key "$$REPO_DROP_KEY"} \
	  $${REPO_URI:+--uri "$$REPO_URI"} $(if $(filter yes,$(REPO_REPLACE)),--replace) $(REPO_RELEASE_ARCHES)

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
