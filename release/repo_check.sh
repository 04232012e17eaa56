#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Checks the lab's apt repository end to end, for this machine's architecture,
# as a lab lives with it:
#   1. a clone of this commit is the lab's checkout, holding the packages that
#      make debian-releases built here; its release/repo.sh publishes them into a
#      repository in a temporary folder, signed with a key it makes there; no
#      private key (nor a GnuPG home) lands in the published folder, and a key
#      folder inside the checkout is refused;
#   2. publishing again with a missing key folder, and with one holding another
#      key, is refused, and the repository stays byte for byte as it was;
#   3. beside it, three bad copies: "tampered" (a Packages changed after
#      signing), "otherkey" (signed by another key, named with --key and a GnuPG
#      home of its own) and "unsigned" (no InRelease, no Release.gpg);
#   4. the next version: a changelog entry committed in the lab's checkout,
#      whose packages repo.sh builds there (with release/build_package.sh) beside
#      the first release's;
#   5. python3's http.server serves the repositories on 127.0.0.1, on a free
#      port, until this script ends (or 30 minutes at most);
#   6. for each release, mmdebstrap makes a fresh minimal root of it in a user
#      namespace (which shares the machine's network) and runs
#      release/repo_check_pc.sh in it: apt refuses each bad repository; the
#      README's set-up installs the first version, which starts; then the lab's
#      checkout publishes the next version of that release into the same
#      repository, and apt upgrade brings it. The first release reads the
#      repository over HTTP, the second through file: (a copy of the folder in
#      the root), and so on alternately.
# Everything is made in one temporary folder and removed at the end; the
# machine's keyrings and apt are not touched. apt's output stays in OUTDIR.
#
# With RELEASE_UPGRADE=FROM:TO (e.g. bookworm:trixie), last a PC of FROM with
# kurvan from the repository moves to TO as Debian's release notes say.
#
# Usage: repo_check.sh OUTDIR CODENAME:SUFFIX ...    (e.g. build/repo-check bookworm:deb12 trixie:deb13)
# The packages are taken from, or built into, build/releases/<codename>/<arch>/build1.
# See docs/lab.md.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=release/lib.sh
. "$root/release/lib.sh"
mkdir -p "$1"
out=$(cd "$1" && pwd)
shift
host_arch=$(dpkg --print-architecture)
fail_prefix="FAIL (repo check)"
say() { printf '\n=== repo check: %s\n' "$*"; }

[ "$(id -u)" = 0 ] || fail "run as root: mmdebstrap's unshare mode maps root's subordinate ids"

tmp=$(mktemp -d /tmp/kurvan-repo-check.XXXXXX)
www=$tmp/www
server=
cleanup() {
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    for home in "$tmp/labkey/gnupg" "$tmp/foreignkey/gnupg" "$tmp/nextkey/gnupg" "$tmp/otherkey"; do
        [ ! -d "$home" ] || GNUPGHOME=$home gpgconf --kill gpg-agent 2>/dev/null || true
    done
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

start=$(date +%s)
# The releases given; the loops below reuse the positional parameters.
given=$*
entries='' codenames=''
for r in "$@"; do
    entries="$entries $r:$host_arch"
    split_entry "$r"
    codenames="$codenames $codename"
done
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
url=http://127.0.0.1:$port
releases=$root/build/releases

# The lab's checkout: a clone of this commit, holding what its first release
# left in build/releases (the packages, their source folders and logs) as
# make debian-releases built them here.
lab=$tmp/lab
git clone --quiet "$root" "$lab"
for c in $codenames; do
    mkdir -p "$lab/build/releases/$c"
    [ ! -d "$releases/$c/$host_arch" ] || cp -a "$releases/$c/$host_arch" "$lab/build/releases/$c/"
done
version=$(dpkg-parsechangelog -l "$lab/debian/changelog" -S Version)
publish() { sh "$lab/release/repo.sh" --dir "$www/repo" --from "$lab/build/releases" --key-dir "$tmp/labkey" "$@"; }
# The repository's state: every file's path and sha256.
state() { (cd "$www/repo" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }

say "the lab's checkout publishes kurvan $version, signed with a key made for it"
# shellcheck disable=SC2086
# Its status comes back through a file, past the pipe that shows its progress.
{ rc=0; publish --uri "$url/repo" $entries 2>&1 || rc=$?; echo $rc >"$tmp/publish.status"; } | tee "$tmp/publish.log"
[ "$(cat "$tmp/publish.status")" = 0 ] || fail "the first publish failed"
[ -z "$(private_keys "$www")" ] || fail "a private key in the published folder: $(private_keys "$www")"
say "the README's check of the first keyring against what make repo printed"
printed=$(sed -n "s/^Check a PC's first keyring against: //p" "$tmp/publish.log")
(
    cd "$www/repo"
    install -d -m 700 "$tmp/readme-gpg"
    export GNUPGHOME="$tmp/readme-gpg"
    echo '$ sha256sum kurvan-archive-keyring.deb'
    sha256sum kurvan-archive-keyring.deb | tee "$tmp/sum"
    echo '$ dpkg-deb --fsys-tarfile kurvan-archive-keyring.deb | tar -xO ./usr/share/keyrings/kurvan-archive-keyring.asc | gpg --show-keys'
    dpkg-deb --fsys-tarfile kurvan-archive-keyring.deb \
        | tar -xO ./usr/share/keyrings/kurvan-archive-keyring.asc | gpg --show-keys | tee "$tmp/shown"
    echo '$ dpkg-deb --ctrl-tarfile kurvan-archive-keyring.deb | tar -t'
    dpkg-deb --ctrl-tarfile kurvan-archive-keyring.deb | tar -t | tee "$tmp/ctrl"
)
echo "$printed" | grep -q "sha256 $(cut -d' ' -f1 "$tmp/sum")," || fail "the keyring's sha256 is not the one make repo printed: $printed"
for f in $(echo "$printed" | sed 's/.*keys //; s/\.$//'); do
    grep -q "$f" "$tmp/shown" || fail "gpg --show-keys does not show the key $f that make repo printed"
done
[ "$(sort "$tmp/ctrl" | xargs)" = "./ ./control" ] || fail "the keyring package has more than its control file"
[ "$(key_fingerprints "$www/repo/kurvan.asc" | wc -w)" = 1 ] || fail "kurvan.asc does not hold exactly one public key"
[ -z "$(private_keys "$www/repo")" ] || fail "kurvan.asc holds a private key"
labkey=$(cat "$tmp/labkey/fingerprint")
# shellcheck disable=SC2086
if sh "$lab/release/repo.sh" --dir "$tmp/refused" --from "$lab/build/releases" --key-dir "$lab/build/repo-key" $entries \
        >"$tmp/refused.log" 2>&1; then
    fail "repo.sh accepted a key folder inside the checkout"
fi
grep 'inside the checkout' "$tmp/refused.log" || { cat "$tmp/refused.log" >&2; fail "repo.sh failed otherwise"; }
[ ! -e "$lab/build/repo-key" ] || fail "repo.sh made a key folder inside the checkout"

say "publishing with a missing and with a foreign key folder is refused, the repository unchanged"
# A foreign key folder: one that signed a repository of its own.
# shellcheck disable=SC2086
sh "$lab/release/repo.sh" --dir "$tmp/foreign-repo" --from "$lab/build/releases" --key-dir "$tmp/foreignkey" $entries >/dev/null
state >"$tmp/state.before"
for keydir in "$tmp/nokey" "$tmp/foreignkey"; do
    rc=0
    # shellcheck disable=SC2086
    sh "$lab/release/repo.sh" --dir "$www/repo" --from "$lab/build/releases" --key-dir "$keydir" $entries \
        >"$tmp/refused.log" 2>&1 || rc=$?
    cat "$tmp/refused.log"
    [ $rc != 0 ] || fail "repo.sh published with the key folder $keydir"
    grep -q "signed with the key $labkey" "$tmp/refused.log" || fail "repo.sh did not name the repository's key $labkey"
    grep -q 'nothing changed' "$tmp/refused.log" || fail "repo.sh did not say that nothing changed"
    state | cmp -s - "$tmp/state.before" || fail "the repository changed when $keydir was refused"
done
[ ! -e "$tmp/nokey" ] || fail "repo.sh made a key folder where none was"
for c in $codenames; do
    echo "InRelease of $c, before and after: $(grep "dists/$c/InRelease" "$tmp/state.before" | cut -d' ' -f1)" \
        "$(sha256sum "$www/repo/dists/$c/InRelease" | cut -d' ' -f1)"
done

say "three bad copies: tampered, otherkey, unsigned"
cp -a "$www/repo" "$www/tampered"
cp -a "$www/repo" "$www/unsigned"
for c in $codenames; do
    # A changed description, of the same length, in the index; without the
    # compressed one, apt fetches that (a changed size would be refused before the hash).
    packages=$www/tampered/dists/$c/main/binary-$host_arch/Packages
    sed -i 's/^Description: viewer/Description: VIEWER/' "$packages"
    grep -q '^Description: VIEWER' "$packages" || fail "nothing to change in $packages"
    rm "$packages.gz"
    rm "$www/unsigned/dists/$c/InRelease" "$www/unsigned/dists/$c/Release.gpg"
done
install -d -m 700 "$tmp/otherkey"
GNUPGHOME=$tmp/otherkey gpg --batch --quiet --passphrase '' --quick-gen-key "Someone else" ed25519 sign never 2>/dev/null
other=$(home_key "$tmp/otherkey")
# shellcheck disable=SC2086
GNUPGHOME=$tmp/otherkey sh "$lab/release/repo.sh" --dir "$www/otherkey" --from "$lab/build/releases" --key "$other" \
    $entries >/dev/null

say "serving $www on $url"
timeout 1800 python3 -m http.server --bind 127.0.0.1 --directory "$www" "$port" >"$tmp/http.log" 2>&1 &
server=$!
python3 - "$url/repo/kurvan.asc" <<'EOF' || fail "the HTTP server did not answer"
import sys, time, urllib.request
for _ in range(50):
    try:
        urllib.request.urlopen(sys.argv[1], timeout=1).read()
        sys.exit(0)
    except OSError:
        time.sleep(0.1)
sys.exit(1)
EOF

# The next version, as a lab makes it: a changelog entry committed in the same
# checkout, whose packages make repo then builds (the first release's
# packages and source packages still lie there) and publishes. It is a new
# upstream version with its first Debian revision (1.0-1 gives 1.0.1-1), as a
# lab releases one; lintian takes a maintainer's 1.0-1.1 for a mistake.
next=${version%-*}.1-1
say "kurvan $next: committed in the lab's checkout, built by make repo's script"
field() { dpkg-parsechangelog -l "$lab/debian/changelog" -S "$1"; }
{
    printf 'kurvan (%s) unstable; urgency=medium\n\n  * The next version, made by the repository check.\n\n' "$next"
    printf ' -- %s  %s\n\n' "$(field Maintainer)" "$(LC_ALL=C date -u -R)"
    cat "$lab/debian/changelog"
} >"$tmp/changelog"
cp "$tmp/changelog" "$lab/debian/changelog"
git -C "$lab" -c user.name=check -c user.email=check@localhost commit --quiet -a -m "kurvan $next"
# Built and published first into a scratch repository, so that each release's
# root below still meets the first version before the next is published for it.
# shellcheck disable=SC2086
sh "$lab/release/repo.sh" --dir "$tmp/next-repo" --from "$lab/build/releases" --key-dir "$tmp/labkey" $entries
for c in $codenames; do
    ls "$lab/build/releases/$c/$host_arch/build1/kurvan_$next~"*.dsc >/dev/null 2>&1 \
        || fail "$c: the package in build1 was not built from the new commit's source"
done

mode=http
for r in "$@"; do last=$r; done
for r in "$@"; do
    split_entry "$r"
    c=$codename
    uri=$url/repo
    [ $mode = http ] || uri=file:$www/repo
    say "$c: a fresh root reads the repository at $uri"
    # The sources files name this root's address; the first version stays.
    sed -i "s#^URIs: .*#URIs: $uri#" "$www/repo/kurvan-$c.sources"
    rm -rf "$tmp/pc"
    mkdir "$tmp/pc"
    cp "$www/repo/kurvan-archive-keyring.deb" "$www/repo/kurvan-$c.sources" "$root/release/repo_check_pc.sh" \
        "$root/release/lib.sh" "$tmp/pc"
    # The hooks run in order: the PC's checks in the root, the newer version
    # published from the machine (and copied in again for file:), the upgrade.
    set -- --customize-hook="$root/release/hooks/hosts.sh" --customize-hook="copy-in $tmp/pc /root"
    [ $mode = http ] || set -- "$@" --customize-hook="mkdir -p \"\$1$www\"" --customize-hook="copy-in $www/repo $www"
    set -- "$@" \
        --customize-hook="chroot \"\$1\" sh /root/pc/repo_check_pc.sh refuse $c $url $(readlink /proc/self/ns/net)" \
        --customize-hook="chroot \"\$1\" sh /root/pc/repo_check_pc.sh install $c $version~$suffix"
    # The last release's PC updates unattended, as the README sets it up, and
    # follows a change of the repository's key that way: the next key starts
    # signing beside the current one (keyring package 2) as the next version
    # comes, then the old key is dropped (keyring package 3).
    if [ "$r" = "$last" ]; then
        publish_next="sh $lab/release/repo.sh --dir $www/repo --key-dir $tmp/labkey --uri $uri --from $lab/build/releases"
        set -- "$@" --customize-hook="chroot \"\$1\" sh /root/pc/repo_check_pc.sh unattended-setup $c" \
            --customize-hook="$publish_next --only-releases $c $entries" \
            --customize-hook="$publish_next --next-key-dir $tmp/nextkey $entries"
        [ $mode = http ] || set -- "$@" --customize-hook="copy-in $www/repo $www"
        set -- "$@" --customize-hook="chroot \"\$1\" sh /root/pc/repo_check_pc.sh unattended $c $next~$suffix 2" \
            --customize-hook="$publish_next --drop-key $labkey $entries"
        [ $mode = http ] || set -- "$@" --customize-hook="copy-in $www/repo $www"
        set -- "$@" --customize-hook="chroot \"\$1\" sh /root/pc/repo_check_pc.sh unattended $c $next~$suffix 3"
    else
        set -- "$@" \
            --customize-hook="sh $lab/release/repo.sh --dir $www/repo --key-dir $tmp/labkey --uri $uri --from $lab/build/releases --only-releases $c $entries"
        [ $mode = http ] || set -- "$@" --customize-hook="copy-in $www/repo $www"
        set -- "$@" --customize-hook="chroot \"\$1\" sh /root/pc/repo_check_pc.sh upgrade $c $next~$suffix"
    fi
    log=$out/$c.log
    rc=0
    include=sudo
    [ "$r" != "$last" ] || include=sudo,unattended-upgrades
    root_timeout=900 make_root "$c" --variant=minbase --include=$include "$@" "$c" /dev/null >"$log" 2>&1 || rc=$?
    # apt's messages, less the packages' download and unpacking.
    sed -n '/^# /,$p' "$log" | grep -Ev '^(Get|Hit|Ign):|^(Selecting|Preparing|Unpacking|Setting up|Processing) |^\(Reading database|^debconf|^invoke-rc.d|^WARNING: apt does not|^$' || true
    [ $rc = 0 ] || { tail -n 30 "$log" >&2; fail "$c: see $log"; }
    echo "$c: passed; apt's whole output in $log"
    if [ $mode = http ]; then mode='file'; else mode='http'; fi
done

# RELEASE_UPGRADE=FROM:TO: a PC of FROM that has kurvan from the repository
# moves to TO as Debian's release notes say, and ends with TO's package.
if [ -n "${RELEASE_UPGRADE:-}" ]; then
    from=${RELEASE_UPGRADE%%:*} to=${RELEASE_UPGRADE#*:}
    from_suffix='' to_suffix=''
    for r in $given; do
        split_entry "$r"
        [ "$codename" != "$from" ] || from_suffix=$suffix
        [ "$codename" != "$to" ] || to_suffix=$suffix
    done
    if [ -z "$from_suffix" ] || [ -z "$to_suffix" ]; then
        fail "RELEASE_UPGRADE=$RELEASE_UPGRADE: both releases must be among those checked"
    fi
    say "$from to $to: a fresh $from root with kurvan from the repository moves to $to"
    sed -i "s#^URIs: .*#URIs: $url/repo#" "$www/repo/kurvan-$from.sources"
    rm -rf "$tmp/pc"
    mkdir "$tmp/pc"
    cp "$www/repo/kurvan-archive-keyring.deb" "$www/repo/kurvan-$from.sources" "$root/release/repo_check_pc.sh" \
        "$root/release/lib.sh" "$tmp/pc"
    log=$out/$from-to-$to.log
    rc=0
    # The root moves to TO, so it takes TO's apt option where FROM has none.
    apt_suite=$to
    [ -n "$(release_aptopt "$to")" ] || apt_suite=$from
    root_timeout=1800 make_root "$apt_suite" --variant=minbase --include=sudo \
        --customize-hook="$root/release/hooks/hosts.sh" --customize-hook="copy-in $tmp/pc /root" \
        --customize-hook="chroot \"\$1\" sh /root/pc/repo_check_pc.sh install $from $next~$from_suffix" \
        --customize-hook="chroot \"\$1\" sh /root/pc/repo_check_pc.sh release-upgrade $from $to $next~$to_suffix" \
        "$from" /dev/null >"$log" 2>&1 || rc=$?
    sed -n '/^# /,$p' "$log" | grep -E '^#|^\$|^kurvan|FAIL|^(E|Error):' || true
    [ $rc = 0 ] || { tail -n 30 "$log" >&2; fail "$from to $to: see $log"; }
    echo "$from to $to: passed; apt's whole output in $log"
fi

say "passed in $(($(date +%s) - start)) s"
