#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# debian/copyright agrees with what licensecheck finds in every file of the
# checkout (tools/check_copyright.py). Then, in a clone, each way of breaking
# that agreement below must fail the check with a report that names the file:
# a check that passes everything would pass the sources too.
# Usage: check_copyright.sh <source dir> [<licensecheck>]
# (exits 77, skipped, unless the source dir is a git checkout's top folder)
set -eu
src=$1
licensecheck=${2:-licensecheck}
root=$src
# shellcheck source=release/lib.sh
. "$src/release/lib.sh"
if ! checkout_top "$src"; then
    echo "$src is not a git checkout's top folder: skipped"
    exit 77
fi
command -v "$licensecheck" >/dev/null || fail "$licensecheck not found (Debian package licensecheck)"
# licensecheck reads the files as UTF-8 whatever the caller's locale.
export LC_ALL=C.UTF-8

"$src/tools/check_copyright.py" --licensecheck "$licensecheck" "$src"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
gitc() { git -c user.name=check -c user.email=check@localhost "$@"; }
t=$work/tree
# The tree under test as it is: the commit, and the changes to it not yet committed.
gitc clone -q "$src" "$t"
git -C "$src" diff --binary HEAD >"$work/changes"
[ ! -s "$work/changes" ] || gitc -C "$t" apply --index "$work/changes"
gitc -C "$t" commit -q --allow-empty -m "the tree under test"

# Other licences for the cases below. Their names never follow "License:" or an
# SPDX tag in this file, or licensecheck would find them here too.
export other=GPL-2+ spdx=SPDX-License-Identifier

# breaks WHAT EXPECTED: runs the check on the clone, changed by the commands
# read from standard input, and wants it to fail with the line EXPECTED.
breaks() {
    gitc -C "$t" reset -q --hard
    gitc -C "$t" clean -q -f -d
    (cd "$t" && sh -eu) || fail "could not break the clone: $1"
    if "$t/tools/check_copyright.py" --licensecheck "$licensecheck" "$t" >"$work/out" 2>&1; then
        cat "$work/out" >&2
        fail "$1: the check passed"
    fi
    grep -qxF "FAIL: $2" "$work/out" || { cat "$work/out" >&2; fail "$1: no line \"FAIL: $2\""; }
    echo "fails as it should: $1"
}

breaks "the spectra's stanza dropped" \
    'tests/spectra/counts_200.zel: licensecheck finds no licence (UNKNOWN); debian/copyright places it only by the catch-all stanza "Files: *" (License: Expat): a file without a notice needs a stanza that names it' <<'EOF'
sed -i '/^Files: data\/\*\.ZEL$/,/^$/d' debian/copyright
EOF
breaks "the catch-all's licence changed" \
    "src/main.cpp: licensecheck finds Expat; debian/copyright gives $other by the stanza \"Files: *\" (License: $other)" <<'EOF'
sed -i "0,/^License: Expat\$/s//License: $other/" debian/copyright
EOF
breaks "a source under another licence" \
    'src/main.cpp: licensecheck finds Apache-2.0; debian/copyright gives Expat by the stanza "Files: *" (License: Expat)' <<'EOF'
sed -i "s/$spdx: MIT/$spdx: Apache-2.0/" src/main.cpp
git add src/main.cpp
EOF
breaks "a new file without a notice" \
    'docs/notes.txt: licensecheck finds no licence (UNKNOWN); debian/copyright places it only by the catch-all stanza "Files: *" (License: Expat): a file without a notice needs a stanza that names it' <<'EOF'
echo "to do" >docs/notes.txt
git add docs/notes.txt
EOF
breaks "the fuzz corpus's stanza without its Comment" \
    'tests/fuzz/corpus/seed-empty: licensecheck finds no licence (UNKNOWN); its stanza "Files: tests/fuzz/corpus/*" (License: Expat) has no Comment saying why its files carry no notice' <<'EOF'
sed -i '/^Files: tests\/fuzz\/corpus\/\*$/,/^$/{/^Comment:/d; /^ /d}' debian/copyright
EOF
breaks "a pattern that matches no file" \
    'debian/copyright: the pattern docs/*.jpg of the stanza "Files: resources/images/*.png resources/desktop/kurvan.png docs/*.png docs/*.jpg" (License: Expat) matches no file of the checkout' <<'EOF'
sed -i 's/^ docs\/\*\.png$/ docs\/*.png docs\/*.jpg/' debian/copyright
EOF
