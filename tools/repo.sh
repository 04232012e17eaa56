#!/bin/sh
# Publishes Kurvan's packages into one signed Debian repository, made and kept
# by reprepro: dists/<codename>/ with InRelease, Release.gpg and Packages per
# architecture, and pool/. A PC then needs two files from beside it: the public
# key kurvan.asc and kurvan-<codename>.sources, a deb822 source of its release
# that names the key with Signed-By.
#
# Each release:architecture package is taken from FROM/<codename>/<arch>/build1/
# where a build or a check left it from the commit checked out, and otherwise
# (none there, one of an older version, or one built from another commit) built
# there by tools/build_package.sh. Running again adds the packages that are new and
# leaves alone what the repository already holds; a suite keeps one version of
# each architecture's package, the highest. Where that is higher than the
# checkout's, the script says so and names the command that takes it out. Only kurvan_*.deb is published, not the
# -dbgsym package.
#
# The repository is signed with the key --key names, of the GnuPG home in
# GNUPGHOME. Without --key the script signs with a key of its own in --key-dir,
# made there on the first run (a GnuPG home of that folder, never inside the
# checkout or the published folder). Only the public key is written out.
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
    rm -f "${dir:-/nonexistent}/conf/distributions.new" "${dir:-/nonexistent}/kurvan.asc.new"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

dir=build/repo from=build/releases only_releases='' only_arches='' key='' uri=''
key_dir=${XDG_DATA_HOME:-$HOME/.local/share}/kurvan-repo-key
while [ $# -gt 0 ]; do
    case $1 in
        --dir) dir=$2 ;;
        --from) from=$2 ;;
        --only-releases) only_releases=$2 ;;
        --only-arches) only_arches=$2 ;;
        --key) key=$2 ;;
        --key-dir) key_dir=$2 ;;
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
    published_keys=$(fingerprints "$dir/kurvan.asc" | tr '\n' ' ')
    [ -n "$published_keys" ] || fail "$dir/kurvan.asc holds no public key: nothing changed"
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
if [ $own_key = yes ]; then
    if [ ! -s "$key_dir/fingerprint" ]; then
        mkdir -p "$key_dir"
        install -d -m 700 "$GNUPGHOME"
        gpg --batch --quiet --passphrase '' \
            --quick-gen-key "Kurvan repository ($(hostname))" ed25519 sign never
        gpg --batch --with-colons --list-secret-keys 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }' >"$key_dir/fingerprint"
        key=$(cat "$key_dir/fingerprint")
        cat <<EOF
Made the repository's signing key $key
in $key_dir (its private key in $GNUPGHOME, without a passphrase).
Keep a copy of it somewhere safe, e.g. on a USB stick kept locked away. This
writes it, readable by you alone, into your home folder; move it from there:
    (umask 077 && GNUPGHOME=$GNUPGHOME gpg --export-secret-keys --armor --output "\$HOME/kurvan-repo-key.secret.asc" $key)
Every later version must be signed with this same key; with a new key every PC
needs the new key file. It never goes into the repository or into git.
EOF
    fi
    key=$(cat "$key_dir/fingerprint")
fi
gpg --batch --list-secret-keys "$key" >/dev/null 2>&1 || fail "no private key $key in $home: nothing changed"
if [ -n "$published_keys" ] && ! contains "$published_keys" "$key"; then
    fail "the repository in $dir is signed with the key $published_keys, not with $key (found in $home):" \
        "nothing changed. Publish with the repository's key, or change the key as docs/packaging.md says"
fi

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

# Nothing that holds a private key is published.
found=$(private_keys "$dir")
[ -z "$found" ] || fail "the published folder $dir holds what may be a private key, remove it first: $found"

# Every suite's indices, signed; then what PCs need beside them.
reprepro --silent -b "$dir" export
# Exactly the one key, with the "!" that keeps gpg from taking it as a pattern.
gpg --batch --armor --export "$key!" >"$dir/kurvan.asc.new"
[ "$(fingerprints "$dir/kurvan.asc.new")" = "$key" ] || fail "the exported kurvan.asc does not hold exactly the key $key"
mv "$dir/kurvan.asc.new" "$dir/kurvan.asc"
for entry in "$@"; do
    codename=${entry%%:*}
    cat >"$dir/kurvan-$codename.sources" <<EOF
Types: deb
URIs: $uri
Suites: $codename
Components: main
Signed-By: /etc/apt/keyrings/kurvan.asc
EOF
done

echo "Published in $dir, signed with $key:"
reprepro -b "$dir" ls kurvan
echo "Each PC needs $dir/kurvan.asc and $dir/kurvan-<codename>.sources of its release (URIs: $uri)."
