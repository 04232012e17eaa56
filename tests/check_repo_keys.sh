#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# The lab repository's keys through the events of their life, with gpg,
# reprepro and this machine's apt alone, on a stand-in package (no build):
# each event is either refused, with its reason and the repository unchanged
# byte for byte, or published with a keyring that every PC, the one holding
# the keyring before and the one holding the new one, verifies with apt.
#
# Usage: check_repo_keys.sh SOURCE_DIR   (exits 77, skipped, without reprepro, gpg or apt-get)
set -eu
src=$(cd "$1" && pwd)
for tool in reprepro gpg gpgv apt-get git dpkg-deb; do
    command -v $tool >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
root=$src
# shellcheck source=release/lib.sh
. "$src/release/lib.sh"
checkout_top "$src" || { echo "skipped: $src is no git checkout"; exit 77; }

tmp=$(mktemp -d)
cleanup() {
    for h in "$tmp"/*/gnupg "$tmp/other"; do
        [ ! -d "$h" ] || GNUPGHOME=$h gpgconf --kill gpg-agent 2>/dev/null || true
    done
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
failed=0
bad() { echo "FAIL: $*"; failed=1; }
row() { printf '\n== %s\n' "$*"; }

# The stand-in for a build of the checkout's commit: the .dsc it gives, a
# package of its version, and the .changes that names the package's sha256.
rel=bookworm suffix=deb12 arch=$(dpkg --print-architecture)
build=$tmp/releases/$rel/$arch/build1
mkdir -p "$build" "$tmp/pkg/DEBIAN"
sh "$src/release/deb_source.sh" "$tmp/source" "$rel" "$suffix" >/dev/null
cp "$tmp"/source/kurvan_*.dsc "$build/"
version=$(sed -n 's/^Version: //p' "$tmp"/source/kurvan_*.dsc)
printf 'Package: kurvan\nVersion: %s\nArchitecture: %s\nSection: science\nPriority: optional\nMaintainer: Test <test@localhost>\nDescription: stand-in\n stand-in\n' \
    "$version" "$arch" >"$tmp/pkg/DEBIAN/control"
deb=$build/kurvan_${version}_$arch.deb
dpkg-deb --root-owner-group --build "$tmp/pkg" "$deb" >/dev/null
printf 'Format: 1.8\nSource: kurvan\nVersion: %s\nChecksums-Sha256:\n %s %s %s\n' "$version" \
    "$(sha256sum "$deb" | cut -d' ' -f1)" "$(stat -c %s "$deb")" "$(basename "$deb")" >"$build/kurvan_${version}_$arch.changes"

repo=$tmp/repo keys=$tmp/key
publish() { sh "$src/release/repo.sh" --dir "$repo" --from "$tmp/releases" --windows "$tmp/windows" --key-dir "$keys" "$@" "$rel:$suffix:$arch" >"$tmp/out" 2>&1; }
state() { (cd "$repo" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
# refused PATTERN OPTIONS...: repo.sh fails, says PATTERN, and the repository stays as it was.
refused() {
    pattern=$1
    shift
    state >"$tmp/before"
    if publish "$@"; then
        bad "published"
    else
        grep -q -- "$pattern" "$tmp/out" || bad "did not say '$pattern'"
    fi
    sed 's/^/  /' "$tmp/out"
    state | cmp -s - "$tmp/before" || bad "the repository changed"
}
# pc NAME: keeps the keys a PC got from the keyring package published now.
pc() {
    dpkg-deb --fsys-tarfile "$repo/kurvan-archive-keyring.deb" \
        | tar -xO ./usr/share/keyrings/kurvan-archive-keyring.asc >"$tmp/pc-$1.asc"
    echo "  PC $1 holds kurvan-archive-keyring $(dpkg-deb -f "$repo/kurvan-archive-keyring.deb" Version)"
}
# verifies NAME...: apt update of each PC, with only its keys, passes without an error or a warning.
verifies() {
    for p in "$@"; do
        a=$tmp/apt-$p
        rm -rf "$a"
        mkdir -p "$a/lists/partial" "$a/cache/archives/partial" "$a/parts"
        printf 'Types: deb\nURIs: file:%s\nSuites: %s\nComponents: main\nSigned-By: %s\n' \
            "$repo" "$rel" "$tmp/pc-$p.asc" >"$a/kurvan.sources"
        rc=0
        apt-get -q -o Dir::Etc::main=/dev/null -o Dir::Etc::Parts="$a/parts" -o Dir::Etc::SourceList=/dev/null \
            -o Dir::Etc::SourceParts="$a/parts" -o Dir::Etc::SourceList="$a/kurvan.sources" \
            -o Dir::Etc::Preferences=/dev/null -o Dir::Etc::PreferencesParts="$a/parts" -o Dir::State="$a" \
            -o Dir::State::status=/dev/null -o Dir::Cache="$a/cache" -o APT::Sandbox::User="$(id -un)" \
            update >"$a.log" 2>&1 || rc=$?
        if [ $rc = 0 ] && ! grep -Eq '^(W|E|Err):' "$a.log"; then
            echo "  PC $p: apt update passed"
        else
            sed 's/^/    /' "$a.log"
            bad "PC $p: apt update failed or warned"
        fi
    done
}
# keyring VERSION: the published keyring package has this version.
keyring() {
    got=$(dpkg-deb -f "$repo/kurvan-archive-keyring.deb" Version)
    [ "$got" = "$1" ] || bad "kurvan-archive-keyring $got, not $1"
}
newkey() {
    install -d -m 700 "$1"
    GNUPGHOME=$1 gpg --batch --quiet --passphrase '' --quick-gen-key "$2" ed25519 sign never 2>/dev/null
    home_key "$1"
}

row "first publish: a key folder is made (0700), keyring 1"
publish || { cat "$tmp/out"; bad "first publish failed"; exit 1; }
grep -E '^Check a PC|^Keys trusted' "$tmp/out" | sed 's/^/  /'
[ "$(stat -c %a "$keys")" = 700 ] || bad "the key folder is mode $(stat -c %a "$keys"), not 700"
key=$(cat "$keys/fingerprint")
keyring 1
pc one
verifies one

row "an outsider's key written into the published folder, or a keyring package with a script"
other=$(newkey "$tmp/other" "Outsider")
cp "$repo/kurvan.asc" "$tmp/kurvan.asc"
GNUPGHOME=$tmp/other gpg --batch --armor --export "$other" 2>/dev/null >>"$repo/kurvan.asc"
refused "only published: $other"
cp "$tmp/kurvan.asc" "$repo/kurvan.asc"
cp "$repo/kurvan-archive-keyring.deb" "$tmp/keyring.deb"
dpkg-deb -R "$tmp/keyring.deb" "$tmp/evil"
printf '#!/bin/sh\ntouch /tmp/kurvan-outsider\n' >"$tmp/evil/DEBIAN/postinst"
chmod 755 "$tmp/evil/DEBIAN/postinst"
dpkg-deb --root-owner-group --build "$tmp/evil" "$repo/kurvan-archive-keyring.deb" >/dev/null
refused "not a keyring package as make repo builds it"
cp "$tmp/keyring.deb" "$repo/kurvan-archive-keyring.deb"

# What lies outside the published folder, where a link in it leads: a private
# file, whose mode and bytes must stay as they are.
mkdir -p "$tmp/outside"
echo secret >"$tmp/outside/private"
chmod 600 "$tmp/outside/private"
outside_state() { (cd "$tmp/outside" && find . -printf '%p %m %s\n' | sort && cat private); }
outside_state >"$tmp/outside.before"
outside_kept() { outside_state | cmp -s - "$tmp/outside.before" || bad "a file outside the published folder changed"; }
# As root, the writer is another user; otherwise the publisher stands in.
writer=
[ "$(id -u)" != 0 ] || writer="runuser -u nobody --"

row "a published folder others can write, and one whose folder above others can write"
chmod o+w "$repo"
$writer touch "$repo/.written-by-another" 2>/dev/null || true
rm -f "$repo/.written-by-another"
refused "the published folder $repo can be written by others"
chmod o-w "$repo"
chmod o+w "$tmp"
refused "$tmp (the folder above the published folder $repo) can be written by others"
chmod o-w "$tmp"

row "a file of another user in the published folder"
if [ "$(id -u)" = 0 ]; then
    touch "$repo/pool/planted"
    chown nobody "$repo/pool/planted"
    refused "pool/planted in the published folder $repo belongs to someone else"
    rm -f "$repo/pool/planted"
else
    echo "  (skipped: only root can give a file to another user)"
fi

row "a link in place of pool, and in place of the staging folder"
mv "$repo/pool" "$tmp/pool.moved"
ln -s "$tmp/outside" "$repo/pool"
refused "holds a link, pool,"
rm "$repo/pool"
mv "$tmp/pool.moved" "$repo/pool"
outside_kept
# A staging folder of the writer's, whose reprepro configuration signs with a command.
mkdir -p "$tmp/writer-stage/conf"
printf '#!/bin/sh\ntouch %s/ran-stage\n' "$tmp" >"$tmp/writer-stage/sign"
chmod 755 "$tmp/writer-stage/sign"
printf 'Codename: %s\nArchitectures: %s\nComponents: main\nSignWith: ! %s\n' "$rel" "$arch" "$tmp/writer-stage/sign" \
    >"$tmp/writer-stage/conf/distributions"
ln -s "$tmp/writer-stage" "$repo/.staging.writer"
refused "holds a link, .staging.writer,"
rm "$repo/.staging.writer"
[ ! -e "$tmp/ran-stage" ] || bad "the writer's signing command ran"
outside_kept

row "a rebuilt keyring package with a higher version and an added dependency"
cp "$repo/kurvan-archive-keyring.deb" "$tmp/keyring.deb"
rm -rf "$tmp/rebuilt"
dpkg-deb -R "$tmp/keyring.deb" "$tmp/rebuilt"
sed -i -e 's/^Version: .*/Version: 99/' -e '/^Package:/a Depends: openssh-server' "$tmp/rebuilt/DEBIAN/control"
dpkg-deb --root-owner-group --build "$tmp/rebuilt" "$repo/kurvan-archive-keyring.deb" >/dev/null
refused "is not the keyring package 99 the repository holds"
cp "$tmp/keyring.deb" "$repo/kurvan-archive-keyring.deb"

row "a stray package beside the build"
cp "$deb" "$build/kurvan_${version}+x_$arch.deb"
refused "kurvan_${version}+x_$arch.deb is not named by its build's .changes"
rm "$build/kurvan_${version}+x_$arch.deb"

row "a package file in the pool replaced, then put right with --replace"
pooled=$(find "$repo/pool" -name "kurvan_*_$arch.deb")
cp "$pooled" "$tmp/pooled.deb"
cp "$tmp/keyring.deb" "$pooled"
refused "are not the ones the repository recorded"
publish --replace || { cat "$tmp/out"; bad "publishing with --replace failed"; }
grep 'taken out' "$tmp/out" | sed 's/^/  /'
cmp -s "$pooled" "$deb" || bad "the replaced package file was not put right"
verifies one

row "a fingerprint file of two lines, and a URI with a newline"
cp "$keys/fingerprint" "$tmp/fingerprint"
printf 'not a key\n%s' "$(cat "$tmp/fingerprint")" >"$keys/fingerprint"
refused "is not a whole fingerprint"
cp "$tmp/fingerprint" "$keys/fingerprint"
refused "--uri is not one line" --uri "$(printf 'file:%s\nTrusted: yes' "$repo")"

row "a checkout in which git cannot answer"
# As root, a checkout of another user: git refuses it ("dubious ownership").
# As another user, a copy without its git folder.
git clone --quiet "$src" "$tmp/theirs"
if [ "$(id -u)" = 0 ]; then
    chown -R nobody "$tmp/theirs"
else
    rm -rf "$tmp/theirs/.git"
fi
state >"$tmp/before"
if sh "$tmp/theirs/release/repo.sh" --dir "$repo" --from "$tmp/releases" --key-dir "$keys" "$rel:$suffix:$arch" >"$tmp/out" 2>&1; then
    bad "published from a checkout git cannot answer in"
else
    grep -q 'git cannot tell the commit' "$tmp/out" || bad "did not say that git cannot tell the commit"
fi
sed 's/^/  /' "$tmp/out"
state | cmp -s - "$tmp/before" || bad "the repository changed"

row "a fingerprint file that is a command"
install -d -m 700 "$tmp/cmd" "$tmp/cmd/gnupg"
printf '%s\n' "/./d;1e touch $tmp/ran" >"$tmp/cmd/fingerprint"
refused "is not a whole fingerprint" --next-key-dir "$tmp/cmd"
[ ! -e "$tmp/ran" ] || bad "the fingerprint file's command ran"

row "a next key's folder with only a public key, and one that others can write"
install -d -m 700 "$tmp/pub" "$tmp/pub/gnupg"
pubkey=$(newkey "$tmp/pub-secret" "Public only")
GNUPGHOME=$tmp/pub-secret gpg --batch --export "$pubkey" | GNUPGHOME=$tmp/pub/gnupg gpg --batch --quiet --import 2>/dev/null
echo "$pubkey" >"$tmp/pub/fingerprint"
refused "holds no private key" --next-key-dir "$tmp/pub"
GNUPGHOME=$tmp/pub-secret gpgconf --kill gpg-agent 2>/dev/null || true
cp -a "$tmp/pub-secret/." "$tmp/pub/gnupg/"
chmod 777 "$tmp/pub"
refused "can be written by others" --next-key-dir "$tmp/pub"

row "a signing subkey added to the key"
GNUPGHOME=$keys/gnupg gpg --batch --quiet --passphrase '' --quick-add-key "$key" ed25519 sign 2y
publish || { cat "$tmp/out"; bad "publishing with the subkey failed"; }
keyring 2
pc two
verifies one two

row "the key's expiry extended"
GNUPGHOME=$keys/gnupg gpg --batch --quiet --passphrase '' --quick-set-expire "$key" 5y
publish || { cat "$tmp/out"; bad "publishing with the new expiry failed"; }
keyring 3
pc three
verifies one two three

row "the key list and the repository's conf/ lost"
rm -f "$keys/trusted-keys"
rm -rf "$repo/conf"
publish || { cat "$tmp/out"; bad "publishing without the list failed"; }
keyring 3
verifies one three

row "a key change, with a PC that missed it"
publish --next-key-dir "$tmp/next" || { cat "$tmp/out"; bad "starting the change failed"; }
next=$(cat "$tmp/next/fingerprint")
grep -E '^Published|^Keys trusted' "$tmp/out" | sed 's/^/  /'
keyring 4
pc four
verifies one three four
publish --drop-key "$key" || { cat "$tmp/out"; bad "ending the change failed"; }
grep -E '^Published|^Keys trusted' "$tmp/out" | sed 's/^/  /'
keyring 5
[ "$(cat "$keys/trusted-keys")" = "$next" ] || bad "the list is not the next key alone"
pc five
verifies four five

row "the key folder copied encrypted and brought back"
# The README's commands, with the passphrase given to gpg rather than typed.
pass="--batch --pinentry-mode loopback --passphrase test"
mkdir -p "$tmp/copy"
(
    cd "$tmp/copy"
    export GNUPGHOME="$tmp/copy/gpg"
    install -d -m 700 "$GNUPGHOME"
    # shellcheck disable=SC2086 # gpg's options, one word each
    tar -C "$keys" --exclude='S.*' -cf - . | gpg $pass --symmetric --output kurvan-repo-key.tar.gpg
    ! tar -tf kurvan-repo-key.tar.gpg >/dev/null 2>&1 || { echo "FAIL: the copy is a plain tar file"; exit 1; }
    mv "$keys" "$tmp/key.lost"
    # shellcheck disable=SC2086
    gpg $pass --decrypt kurvan-repo-key.tar.gpg 2>/dev/null | sh -c "umask 077 && mkdir $keys && tar -x -C $keys"
    gpgconf --kill gpg-agent
) || bad "the encrypted copy or bringing it back failed"
publish || { cat "$tmp/out"; bad "publishing with the key folder brought back failed"; }
keyring 5
verifies five

row "a Windows installer: published and signed where its record is the commit's, left out where it is not"
# A stand-in for make windows' installer and its record of the files it was built from.
mkdir -p "$tmp/windows" "$tmp/commit"
base=kurvan-${version%-*}-windows-x86_64
head -c 4096 /dev/urandom >"$tmp/windows/$base-setup.exe"
git -C "$src" archive HEAD | tar -x -C "$tmp/commit"
source_record "$tmp/commit" >"$tmp/windows/$base.source"
publish || { cat "$tmp/out"; bad "publishing with the Windows installer failed"; }
grep '^The Windows installer' "$tmp/out" | sed 's/^/  /'
cmp -s "$repo/$base-setup.exe" "$tmp/windows/$base-setup.exe" || bad "the installer was not published as built"
(cd "$repo" && sha256sum -c --quiet "$base-setup.exe.sha256") || bad "the published sha256 does not fit the installer"
gpg --batch --quiet --dearmor <"$tmp/pc-five.asc" >"$tmp/five.gpg"
gpgv --keyring "$tmp/five.gpg" "$repo/$base-setup.exe.asc" "$repo/$base-setup.exe" 2>/dev/null \
    || bad "the installer's signature does not verify with the keys of PC five"
cp "$repo/$base-setup.exe" "$tmp/published.exe"
echo "a file changed since" >>"$tmp/windows/$base.source"
head -c 4096 /dev/urandom >"$tmp/windows/$base-setup.exe"
publish || { cat "$tmp/out"; bad "publishing with a stale Windows installer failed"; }
grep 'not built from the commit' "$tmp/out" | sed 's/^/  /'
grep -q 'not built from the commit' "$tmp/out" || bad "did not say that the installer is not of the commit"
cmp -s "$repo/$base-setup.exe" "$tmp/published.exe" || bad "an installer not of the commit was published"

row "published files readable by all, whatever the umask"
(umask 077 && publish) || { cat "$tmp/out"; bad "publishing with umask 077 failed"; }
unreadable=$(find -L "$repo/dists" "$repo/pool" "$repo"/kurvan* ! -perm -o+r)
[ -z "$unreadable" ] || bad "not readable by others: $unreadable"
[ -z "$(private_keys "$repo")" ] || bad "a private key in the published folder"

[ $failed = 0 ] || { echo "repository keys: FAILED"; exit 1; }
echo "repository keys: every event refused or published as it must be"
