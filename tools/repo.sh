#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Publishes Kurvan's packages into one signed Debian repository, made and kept
# by reprepro: dists/<codename>/ with InRelease, Release.gpg and Packages per
# architecture, and pool/. A PC then needs two files from beside it: the
# keyring package kurvan-archive-keyring.deb, which installs the keys the
# repository is signed with and brings new ones with upgrades, and
# kurvan-<codename>.sources, a deb822 source of its release that names that
# keyring with Signed-By. kurvan.asc holds the same keys.
#
# Each release:architecture package is taken from FROM/<codename>/<arch>/build1/
# where a build or a check left it from the commit checked out, and otherwise
# (none there, one of an older version, or one built from another commit) built
# there by tools/build_package.sh. Running again adds the packages that are new and
# leaves alone what the repository already holds; a suite keeps one version of
# each architecture's package, the highest. Where that is higher than the
# checkout's, the script says so and names the command that takes it out.
# Only kurvan_*.deb is published, not the -dbgsym package.
#
# The repository is signed with the key --key names, of the GnuPG home in
# GNUPGHOME. Without --key the script signs with a key of its own in --key-dir,
# made there on the first run (a GnuPG home of that folder, never inside the
# checkout or the published folder). Only the public keys are written out. A
# repository that exists is signed only with a key it already publishes:
# with another key, or none, the script stops before it changes anything.
# A change of key is announced first (--next-key-dir), then made by signing
# with the next key (--key-dir of that folder); docs/packaging.md says how.
#
# Usage: repo.sh [OPTIONS] CODENAME:SUFFIX:ARCH[,ARCH...] ...
#   e.g. repo.sh --dir build/repo bookworm:deb12:amd64,i386,arm64,armhf trixie:deb13:amd64,arm64,armhf
# Options:
#   --dir DIR            the published folder (default build/repo)
#   --from DIR           where packages are taken from or built into (default build/releases)
#   --only-releases "C"  publish only these codenames' packages (default: all given)
#   --only-arches "A"    publish only these architectures' packages (default: all given)
#   --key FINGERPRINT    sign with this key of $GNUPGHOME (default: the key of --key-dir)
#   --key-dir DIR        the folder of the repository's own key
#                        (default ${XDG_DATA_HOME:-~/.local/share}/kurvan-repo-key)
#   --uri URI            the address PCs read the folder at, written into the
#                        kurvan-<codename>.sources files (default file:<published folder>)
#   --next-key-dir DIR   announce the key of DIR (made there if it has none) as the
#                        repository's next key: the keyring package carries it
#                        from now on, beside the key that still signs
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "repo.sh: $*" >&2; exit 1; }
. "$root/tools/common.sh"
# What a run leaves behind when it ends, however: the gpg-agent its signing
# started in a key folder of its own, files half written, a scratch GnuPG home.
agent_home='' scratch=''
cleanup() {
    [ -z "$agent_home" ] || GNUPGHOME=$agent_home gpgconf --kill gpg-agent 2>/dev/null || true
    [ -z "$scratch" ] || rm -rf "$scratch"
    rm -f "${dir:-/nonexistent}/conf/distributions.new" "${dir:-/nonexistent}/kurvan.asc.new" \
        "${dir:-/nonexistent}/kurvan-archive-keyring.deb.new"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

dir=build/repo from=build/releases only_releases='' only_arches='' key='' uri='' next_key_dir=''
key_dir=${XDG_DATA_HOME:-$HOME/.local/share}/kurvan-repo-key
while [ $# -gt 0 ]; do
    case $1 in
        --dir) dir=$2 ;;
        --from) from=$2 ;;
        --only-releases) only_releases=$2 ;;
        --only-arches) only_arches=$2 ;;
        --key) key=$2 ;;
        --key-dir) key_dir=$2 ;;
        --next-key-dir) next_key_dir=$2 ;;
        --uri) uri=$2 ;;
        --*) fail "unknown option $1" ;;
        *) break ;;
    esac
    [ $# -ge 2 ] || fail "$1 needs a value"
    shift 2
done
[ $# -gt 0 ] || fail "usage: repo.sh [OPTIONS] CODENAME:SUFFIX:ARCH[,ARCH...] ..."
for tool in reprepro gpg; do
    command -v $tool >/dev/null || fail "needs reprepro and gnupg (make repo installs them)"
done

mkdir -p "$dir" "$from"
dir=$(cd "$dir" && pwd)
from=$(cd "$from" && pwd)
uri=${uri:-file:$dir}
# inside PATH DIR: whether PATH is DIR or lies below it, whether or not it exists yet.
inside() { case $(realpath -m "$1")/ in "$(realpath -m "$2")"/*) return 0 ;; esac; return 1; }
contains() { case " $1 " in *" $2 "*) return 0 ;; esac; return 1; }

# The signing key and its GnuPG home; never inside the checkout or the published folder.
own_key=no
if [ -z "$key" ]; then
    own_key=yes
    inside "$key_dir" "$root" && fail "the key folder $key_dir lies inside the checkout $root: choose one outside it (REPO_KEY_DIR=...)"
    inside "$key_dir" "$dir" && fail "the key folder $key_dir lies inside the published folder $dir: choose one outside it (REPO_KEY_DIR=...)"
    GNUPGHOME="$(realpath -m "$key_dir")/gnupg"
    export GNUPGHOME
    # reprepro's signing starts gpg-agent in that home; it ends with this script.
    agent_home=$GNUPGHOME
fi
home=${GNUPGHOME:-$HOME/.gnupg}
for d in "$root" "$dir"; do
    inside "$home" "$d" && fail "the GnuPG home $home lies inside $d: a private key must stay outside it"
done
# fingerprints FILE: the fingerprints of the primary keys in an exported key file.
scratch=$(mktemp -d)
fingerprints() {
    GNUPGHOME=$scratch gpg --batch --with-colons --show-keys "$1" 2>/dev/null \
        | awk -F: '$1 == "pub" { want = 1 } $1 == "fpr" && want { print $10; want = 0 }'
}
# A repository that exists is signed on only with a key it already publishes,
# so that no PC's apt refuses it: checked before anything is changed.
published_keys=
if [ -e "$dir/dists" ] || [ -e "$dir/kurvan.asc" ]; then
    [ -s "$dir/kurvan.asc" ] || fail "$dir holds a repository but no kurvan.asc that says its key: nothing changed"
    published_keys=$(fingerprints "$dir/kurvan.asc" | xargs)
    [ -n "$published_keys" ] || fail "$dir/kurvan.asc holds no public key: nothing changed"
    install -d -m 700 "$scratch/published"
    GNUPGHOME=$scratch/published gpg --batch --quiet --import "$dir/kurvan.asc" 2>/dev/null
fi
if [ -n "$key" ]; then
    echo "$key" | grep -Eqx '[0-9A-Fa-f]{40}|[0-9A-Fa-f]{64}' \
        || fail "--key takes one whole fingerprint (40 hexadecimal digits, gpg --fingerprint shows it), not '$key'"
    key=$(echo "$key" | tr a-f A-F)
fi
if [ $own_key = yes ] && [ ! -s "$key_dir/fingerprint" ] && [ -n "$published_keys" ]; then
    fail "the repository in $dir is signed with the key $published_keys, and there is no key in $key_dir" \
        "(no $key_dir/fingerprint): nothing changed. Publish as the user who holds that key folder, name it" \
        "with REPO_KEY_DIR=..., or restore it from its backup (README, \"The key\")"
fi
# new_key DIR: makes a signing key in DIR/gnupg, its fingerprint in
# DIR/fingerprint, and says how to keep a copy.
new_key() {
    mkdir -p "$1"
    install -d -m 700 "$1/gnupg"
    GNUPGHOME=$1/gnupg gpg --batch --quiet --passphrase '' \
        --quick-gen-key "Kurvan repository ($(hostname), $(date -u +%Y-%m-%d))" ed25519 sign never
    GNUPGHOME=$1/gnupg gpg --batch --with-colons --list-secret-keys 2>/dev/null \
        | awk -F: '$1 == "fpr" { print $10; exit }' >"$1/fingerprint"
    GNUPGHOME=$1/gnupg gpgconf --kill gpg-agent 2>/dev/null || true
    cat <<EOF
Made the repository's signing key $(cat "$1/fingerprint")
in $1 (its private key in $1/gnupg, without a passphrase).
Keep a copy of it somewhere safe, e.g. on a USB stick kept locked away. This
writes it, readable by you alone, into your home folder; move it from there:
    (umask 077 && GNUPGHOME=$1/gnupg gpg --export-secret-keys --armor --output "\$HOME/kurvan-repo-key.secret.asc" $(cat "$1/fingerprint"))
Every later version must be signed with this same key, until a key change
(docs/packaging.md). It never goes into the repository or into git.
EOF
}
if [ $own_key = yes ]; then
    [ -s "$key_dir/fingerprint" ] || new_key "$key_dir"
    key=$(cat "$key_dir/fingerprint")
fi
gpg --batch --list-secret-keys "$key" >/dev/null 2>&1 || fail "no private key $key in $home: nothing changed"
if [ -n "$published_keys" ] && ! contains "$published_keys" "$key"; then
    fail "the repository in $dir is signed with the key $published_keys, not with $key (found in $home):" \
        "nothing changed. Publish with the repository's key, or change the key as docs/packaging.md says"
fi

# The keys PCs trust, oldest first (conf/kurvan-keys; a repository from before
# it trusts the one key it publishes). The key that signs joins a new
# repository; a next key is announced after it; only the key that signs and
# those announced after it stay, so that a change of key drops the old one.
history_file=$dir/conf/kurvan-keys
history=$published_keys
[ ! -s "$history_file" ] || history=$(xargs <"$history_file")
contains "$history" "$key" || history="$history $key"
next=''
if [ -n "$next_key_dir" ]; then
    inside "$next_key_dir" "$root" && fail "the key folder $next_key_dir lies inside the checkout $root"
    inside "$next_key_dir" "$dir" && fail "the key folder $next_key_dir lies inside the published folder $dir"
    [ -s "$next_key_dir/fingerprint" ] || new_key "$next_key_dir"
    next=$(cat "$next_key_dir/fingerprint")
    [ "$next" != "$key" ] || fail "the next key $next is the key that signs already"
    contains "$history" "$next" || history="$history $next"
fi
history=$(echo "$history" | xargs)
trusted=$(echo "$history" | tr ' ' '\n' | sed -n "/^$key\$/,\$p" | tr '\n' ' ')
# Its version grows with every change of the keys: one for each key ever
# named, one for each dropped.
dropped=$(echo "$history" | tr ' ' '\n' | sed -n "/^$key\$/q;p" | wc -l)
keyring_version=$(($(echo "$history" | wc -w) + dropped))

# reprepro's configuration is written anew each run from the releases given.
mkdir -p "$dir/conf"
: >"$dir/conf/distributions.new"
for entry in "$@"; do
    codename=${entry%%:*} arches=${entry##*:}
    cat >>"$dir/conf/distributions.new" <<EOF
Origin: Kurvan
Label: Kurvan
Codename: $codename
Architectures: $(echo "$arches" | tr , ' ')
Components: main
Suite: $codename
Description: Kurvan for $codename
SignWith: $key

EOF
done
mv "$dir/conf/distributions.new" "$dir/conf/distributions"
printf 'basedir %s\n' "$dir" >"$dir/conf/options"

version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
head=$(git -C "$root" rev-parse --verify -q HEAD 2>/dev/null) || head=
published=
# A version built for the release of $suffix: 1.0~deb12, or a rebuild of it (1.0~deb12+...).
of_release() { case $1 in *~"$suffix" | *~"$suffix"+*) ;; *) return 1 ;; esac; }
# chosen: every release and architecture to publish, as codename:suffix:arch.
chosen=
for entry in "$@"; do
    codename=${entry%%:*} rest=${entry#*:}
    suffix=${rest%%:*} arches=${rest#*:}
    [ -z "$only_releases" ] || contains "$only_releases" "$codename" || continue
    for arch in $(echo "$arches" | tr , ' '); do
        [ -z "$only_arches" ] || contains "$only_arches" "$arch" || continue
        chosen="$chosen $codename:$suffix:$arch"
    done
done
total=$(echo "$chosen" | wc -w)
begin=$(date +%s) n=0
for package in $chosen; do
    codename=${package%%:*} rest=${package#*:}
    suffix=${rest%%:*} arch=${rest#*:}
    n=$((n + 1))
    echo "[$n/$total, $(elapsed "$begin")] kurvan for $codename $arch"
    build=$from/$codename/$arch/build1
    # A package there counts only when it is of the checkout's version (or a
    # rebuild of it) and was built from the commit checked out; any other is
    # built anew.
    current=no
    for deb in "$build"/kurvan_*_"$arch".deb; do
        [ -f "$deb" ] || continue
        v=$(dpkg-deb -f "$deb" Version)
        if ! of_release "$v" || ! dpkg --compare-versions "$v" ge "$version~$suffix"; then
            echo "repo.sh: $deb is kurvan $v, older than the checkout's $version~$suffix: building it anew"
            continue
        fi
        built=$(cat "$build/commit" 2>/dev/null) || built="an unknown commit"
        if [ -z "$head" ]; then
            echo "repo.sh: $deb is kurvan $v; kept, since $root is no git checkout to compare its commit with"
            current=yes
        elif [ "$built" = "$head" ]; then
            current=yes
        else
            echo "repo.sh: $deb was built from $built, not from the commit checked out, $head: building it anew"
        fi
    done
    if [ $current = no ]; then
        [ -f "$root/tools/build_package.sh" ] \
            || fail "no kurvan $version~$suffix (or newer) in $build, and no tools/build_package.sh to build it with"
        # Emulation is set up only where a package of another architecture is built.
        if ! arch-test "$arch" >/dev/null 2>&1; then
            echo "repo.sh: this machine does not run $arch programs yet: make emulation sets up qemu-user"
            make -C "$root" emulation || fail "make emulation failed"
        fi
        sh "$root/tools/build_package.sh" "$from" "$codename" "$suffix" "$arch" \
            || fail "tools/build_package.sh $from $codename $suffix $arch failed"
    fi
    for deb in "$build"/kurvan_*_"$arch".deb; do
        [ -f "$deb" ] || fail "tools/build_package.sh left no kurvan_*_$arch.deb in $build"
        v=$(dpkg-deb -f "$deb" Version)
        of_release "$v" || fail "$deb: version $v is not one of $codename ($suffix)"
        [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb is not built for $arch"
        reprepro --silent -b "$dir" --export=silent-never includedeb "$codename" "$deb"
        # reprepro keeps a higher version that is there already, a newer
        # release or 1.0+deb12 of the builds before the versions took the "~";
        # said here with the way to replace it, since the summary only lists it.
        # shellcheck disable=SC2016 # reprepro's own format, not the shell's
        held=$(reprepro -b "$dir" -A "$arch" --list-format='${version}' list "$codename" kurvan)
        [ "$held" = "$v" ] || echo "repo.sh: note: $codename $arch keeps kurvan $held, above $v; to publish" \
            "$v in its place: reprepro -b $dir -A $arch remove $codename kurvan, then run this again" >&2
        published="$published $codename/$arch"
    done
done
[ -n "$published" ] || fail "no release and architecture chosen"

# The keys trusted, exactly and in their order: each is taken from its own
# GnuPG home or from the kurvan.asc published before, into a scratch home, and
# exported from there (the "!" keeps gpg from taking a fingerprint as a pattern).
install -d -m 700 "$scratch/keys"
for fpr in $trusted; do
    if [ "$fpr" = "$key" ]; then
        gpg --batch --export "$fpr!"
    elif [ "$fpr" = "$next" ]; then
        GNUPGHOME=$next_key_dir/gnupg gpg --batch --export "$fpr!"
    else
        GNUPGHOME=$scratch/published gpg --batch --export "$fpr!"
    fi | GNUPGHOME=$scratch/keys gpg --batch --quiet --import
done
# shellcheck disable=SC2046 # one argument per fingerprint
GNUPGHOME=$scratch/keys gpg --batch --armor --export $(for fpr in $trusted; do echo "$fpr!"; done) >"$scratch/kurvan.asc"
[ "$(fingerprints "$scratch/kurvan.asc" | xargs)" = "$(echo "$trusted" | xargs)" ] \
    || fail "the exported keys are not exactly $trusted"

# The keyring package, which brings PCs the keys as they change: built once for
# each version of the keys (taken from the pool where it lies there already, so
# that every suite holds the same bytes) and added to every suite that lacks it.
keyring=kurvan-archive-keyring_${keyring_version}_all.deb
pooled=$dir/pool/main/k/kurvan-archive-keyring/$keyring
if [ ! -f "$pooled" ]; then
    pkg=$scratch/keyring
    mkdir -p "$pkg/DEBIAN" "$pkg/usr/share/keyrings"
    install -m 644 "$scratch/kurvan.asc" "$pkg/usr/share/keyrings/kurvan-archive-keyring.asc"
    cat >"$pkg/DEBIAN/control" <<EOF
Package: kurvan-archive-keyring
Version: $keyring_version
Architecture: all
Multi-Arch: foreign
Maintainer: $(dpkg-parsechangelog -l "$root/debian/changelog" -S Maintainer)
Section: misc
Priority: optional
Description: OpenPGP keys of the lab's apt repository of Kurvan
 The keys that sign the lab's repository of Kurvan, named by its sources
 file (Signed-By). A new key comes with an upgrade of this package before
 the repository is signed with it.
EOF
    find "$pkg" -type d -exec chmod 755 {} +
    chmod 644 "$pkg/DEBIAN/control"
    find "$pkg" -exec touch -h -d @1767225600 {} +
    SOURCE_DATE_EPOCH=1767225600 dpkg-deb --root-owner-group -Zxz --build "$pkg" "$scratch/$keyring" >/dev/null
    pooled=$scratch/$keyring
fi
for entry in "$@"; do
    codename=${entry%%:*}
    # shellcheck disable=SC2016 # reprepro's own format, not the shell's
    reprepro -b "$dir" --list-format='${version}\n' list "$codename" kurvan-archive-keyring | grep -qx "$keyring_version" \
        || reprepro --silent -b "$dir" --export=silent-never includedeb "$codename" "$pooled"
done

# Nothing that holds a private key is published.
found=$(private_keys "$dir")
[ -z "$found" ] || fail "the published folder $dir holds what may be a private key, remove it first: $found"

# Every suite's indices, signed; then what PCs need beside them: the keys, the
# keyring package under a name that stays, and each release's sources file.
reprepro --silent -b "$dir" export
cp "$scratch/kurvan.asc" "$dir/kurvan.asc.new"
mv "$dir/kurvan.asc.new" "$dir/kurvan.asc"
cp "$dir/pool/main/k/kurvan-archive-keyring/$keyring" "$dir/kurvan-archive-keyring.deb.new"
mv "$dir/kurvan-archive-keyring.deb.new" "$dir/kurvan-archive-keyring.deb"
echo "$history" | tr ' ' '\n' >"$history_file"
for entry in "$@"; do
    codename=${entry%%:*}
    cat >"$dir/kurvan-$codename.sources" <<EOF
Types: deb
URIs: $uri
Suites: $codename
Components: main
Signed-By: /usr/share/keyrings/kurvan-archive-keyring.asc
EOF
done

echo "Published in $dir, signed with $key:"
reprepro -b "$dir" ls kurvan
echo "Keys trusted: $trusted(kurvan-archive-keyring $keyring_version)."
echo "Each PC needs $dir/kurvan-archive-keyring.deb and $dir/kurvan-<codename>.sources of its release (URIs: $uri)."
