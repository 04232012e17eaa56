#!/bin/sh
# Checks the lab's apt repository end to end, for this machine's architecture:
#   1. tools/repo.sh publishes the releases' packages into a repository in a
#      temporary folder, signed with a key it makes there; no private key lands
#      in the published folder, and a key folder inside the checkout is refused;
#   2. beside it, three bad copies: "tampered" (a Packages changed after
#      signing), "otherkey" (signed by another key, named with --key and a GnuPG
#      home of its own) and "unsigned" (no InRelease, no Release.gpg);
#   3. python3's http.server serves them on 127.0.0.1, on a free port, until
#      this script ends (or 30 minutes at most);
#   4. for each release, mmdebstrap makes a fresh minimal root of it in a user
#      namespace (which shares the machine's network) and runs
#      tools/repo_check_pc.sh in it: apt refuses each bad repository; the
#      README's set-up installs the release's version, which starts; then a
#      newer version (the same package with "+repotest1" added to its version,
#      made here) is published into the same repository, and apt upgrade brings
#      it. The first release reads the repository over HTTP, the second through
#      file: (a copy of the folder in the root), and so on alternately.
# Everything is made in one temporary folder and removed at the end; the
# machine's keyrings and apt are not touched. apt's output stays in OUTDIR.
#
# Usage: repo_check.sh OUTDIR CODENAME:SUFFIX ...    (e.g. build/repo-check bookworm:deb12 trixie:deb13)
# The packages are taken from, or built into, build/releases/<codename>/<arch>/build1.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/common.sh"
mkdir -p "$1"
out=$(cd "$1" && pwd)
shift
arch=$(dpkg --print-architecture)
fail() { echo "FAIL (repo check): $*" >&2; exit 1; }
say() { printf '\n=== repo check: %s\n' "$*"; }

[ "$(id -u)" = 0 ] || fail "run as root: mmdebstrap's unshare mode maps root's subordinate ids"
sh "$root/tools/subids.sh"

tmp=$(mktemp -d /tmp/kurvan-repo-check.XXXXXX)
www=$tmp/www
server=
cleanup() {
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    for home in "$tmp/labkey/gnupg" "$tmp/otherkey"; do
        [ ! -d "$home" ] || GNUPGHOME=$home gpgconf --kill gpg-agent 2>/dev/null || true
    done
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

start=$(date +%s)
entries='' codenames=''
for r in "$@"; do
    entries="$entries $r:$arch"
    codenames="$codenames ${r%%:*}"
done
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
url=http://127.0.0.1:$port
releases=$root/build/releases
publish() { sh "$root/tools/repo.sh" --dir "$www/repo" --from "$releases" --key-dir "$tmp/labkey" "$@"; }

say "the repository, signed with a key made for it"
# shellcheck disable=SC2086
publish --uri "$url/repo" $entries
[ -z "$(private_keys "$www")" ] || fail "a private key in the published folder: $(private_keys "$www")"
# gpg only reads here, in a GnuPG home of the check's own.
install -d -m 700 "$tmp/showhome"
GNUPGHOME=$tmp/showhome gpg --batch --with-colons --show-keys "$www/repo/kurvan.asc" >"$tmp/keys" 2>/dev/null
grep -q '^pub:' "$tmp/keys" || fail "kurvan.asc holds no public key"
! grep -q '^sec' "$tmp/keys" || fail "kurvan.asc holds a private key"
# shellcheck disable=SC2086
if sh "$root/tools/repo.sh" --dir "$tmp/refused" --from "$releases" --key-dir "$root/build/repo-key" $entries >"$tmp/refused.log" 2>&1; then
    fail "repo.sh accepted a key folder inside the checkout"
fi
grep 'inside the checkout' "$tmp/refused.log" || { cat "$tmp/refused.log" >&2; fail "repo.sh failed otherwise"; }
[ ! -e "$root/build/repo-key" ] || fail "repo.sh made a key folder inside the checkout"

say "three bad copies: tampered, otherkey, unsigned"
cp -a "$www/repo" "$www/tampered"
cp -a "$www/repo" "$www/unsigned"
for c in $codenames; do
    # A changed description, of the same length, in the index; without the
    # compressed one, apt fetches that (a changed size would be refused before the hash).
    packages=$www/tampered/dists/$c/main/binary-$arch/Packages
    sed -i 's/^Description: viewer/Description: VIEWER/' "$packages"
    grep -q '^Description: VIEWER' "$packages" || fail "nothing to change in $packages"
    rm "$packages.gz"
    rm "$www/unsigned/dists/$c/InRelease" "$www/unsigned/dists/$c/Release.gpg"
done
install -d -m 700 "$tmp/otherkey"
GNUPGHOME=$tmp/otherkey gpg --batch --quiet --passphrase '' --quick-gen-key "Someone else" ed25519 sign never 2>/dev/null
other=$(GNUPGHOME=$tmp/otherkey gpg --batch --with-colons --list-secret-keys 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }')
# shellcheck disable=SC2086
GNUPGHOME=$tmp/otherkey sh "$root/tools/repo.sh" --dir "$www/otherkey" --from "$releases" --key "$other" $entries >/dev/null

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

say "newer versions, made from the packages by raising their version"
for r in "$@"; do
    c=${r%%:*}
    deb=$(ls "$releases"/"$c"/"$arch"/build1/kurvan_*_"$arch".deb)
    version=$(dpkg-deb -f "$deb" Version)+repotest1
    rm -rf "$tmp/unpacked"
    dpkg-deb -R "$deb" "$tmp/unpacked"
    sed -i "s/^Version: .*/Version: $version/" "$tmp/unpacked/DEBIAN/control"
    mkdir -p "$tmp/newer/$c/$arch/build1"
    dpkg-deb --build --root-owner-group "$tmp/unpacked" "$tmp/newer/$c/$arch/build1/kurvan_${version}_$arch.deb"
    cp "$releases/$c/$arch/build1/commit" "$tmp/newer/$c/$arch/build1/commit"
done

mode=http
for r in "$@"; do
    c=${r%%:*}
    deb=$(ls "$releases"/"$c"/"$arch"/build1/kurvan_*_"$arch".deb)
    version=$(dpkg-deb -f "$deb" Version)
    uri=$url/repo
    [ $mode = http ] || uri=file:$www/repo
    say "$c: a fresh root reads the repository at $uri"
    # shellcheck disable=SC2086
    publish --uri "$uri" $entries >/dev/null
    rm -rf "$tmp/pc"
    mkdir "$tmp/pc"
    cp "$www/repo/kurvan.asc" "$www/repo/kurvan-$c.sources" "$root/tools/repo_check_pc.sh" "$tmp/pc"
    # The hooks run in order: the PC's checks in the root, the newer version
    # published from the machine (and copied in again for file:), the upgrade.
    # The root's host name resolves, as on a PC, so that sudo need not warn.
    set -- --customize-hook="echo \"127.0.1.1 \$(hostname)\" >>\"\$1/etc/hosts\"" --customize-hook="copy-in $tmp/pc /root"
    [ $mode = http ] || set -- "$@" --customize-hook="mkdir -p \"\$1$www\"" --customize-hook="copy-in $www/repo $www"
    set -- "$@" \
        --customize-hook="chroot \"\$1\" sh /root/pc/repo_check_pc.sh refuse $c $url $(readlink /proc/self/ns/net)" \
        --customize-hook="chroot \"\$1\" sh /root/pc/repo_check_pc.sh install $c $version" \
        --customize-hook="sh $root/tools/repo.sh --dir $www/repo --key-dir $tmp/labkey --uri $uri --from $tmp/newer --only-releases $c $entries"
    [ $mode = http ] || set -- "$@" --customize-hook="copy-in $www/repo $www"
    set -- "$@" --customize-hook="chroot \"\$1\" sh /root/pc/repo_check_pc.sh upgrade $c $version+repotest1"
    log=$out/$c.log
    rc=0
    timeout 900 mmdebstrap --quiet --mode=unshare --variant=minbase --include=sudo "$@" "$c" /dev/null >"$log" 2>&1 || rc=$?
    # apt's messages, less the packages' download and unpacking.
    sed -n '/^# /,$p' "$log" | grep -Ev '^(Get|Hit|Ign):|^(Selecting|Preparing|Unpacking|Setting up|Processing) |^\(Reading database|^debconf|^invoke-rc.d|^WARNING: apt does not|^$' || true
    [ $rc = 0 ] || { tail -n 30 "$log" >&2; fail "$c: see $log"; }
    echo "$c: passed; apt's whole output in $log"
    if [ $mode = http ]; then mode=file; else mode=http; fi
done

say "passed in $(($(date +%s) - start)) s"
