#!/bin/sh
# Publishes Kurvan's packages into one signed Debian repository, made and kept
# by reprepro: dists/<codename>/ with InRelease, Release.gpg and Packages per
# architecture, and pool/. A PC then needs two files from beside it: the public
# key kurvan.asc and kurvan-<codename>.sources, a deb822 source of its release
# that names the key with Signed-By.
#
# Each release:architecture package is taken from FROM/<codename>/<arch>/build1/
# where a build or a check left it, and otherwise (or where the package there is
# older than the checkout's debian/changelog) built there by
# tools/build_package.sh. Running again adds the packages that are new and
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

dir=build/repo from=build/releases only_releases= only_arches= key= uri=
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
command -v reprepro >/dev/null && command -v gpg >/dev/null || fail "needs reprepro and gnupg (make repo installs them)"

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
    export GNUPGHOME="$(realpath -m "$key_dir")/gnupg"
    # reprepro's signing starts gpg-agent in that home; it ends with this script.
    trap 'gpgconf --kill gpg-agent 2>/dev/null || true' EXIT
fi
home=${GNUPGHOME:-$HOME/.gnupg}
for d in "$root" "$dir"; do
    inside "$home" "$d" && fail "the GnuPG home $home lies inside $d: a private key must stay outside it"
done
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
Keep a copy of it somewhere safe, e.g. on a USB stick kept locked away:
    GNUPGHOME=$GNUPGHOME gpg --export-secret-keys --armor $key >kurvan-repo-key.asc
Every later version must be signed with this same key; with a new key every PC
needs the new key file. It never goes into the repository or into git.
EOF
    fi
    key=$(cat "$key_dir/fingerprint")
fi
gpg --batch --list-secret-keys "$key" >/dev/null 2>&1 || fail "no private key $key in $home"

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
Description: Kurvan for $codename
SignWith: $key

EOF
done
mv "$dir/conf/distributions.new" "$dir/conf/distributions"
printf 'basedir %s\n' "$dir" >"$dir/conf/options"

version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
published=
# A version built for the release of $suffix: 1.0~deb12, or a rebuild of it (1.0~deb12+...).
of_release() { case $1 in *~"$suffix" | *~"$suffix"+*) ;; *) return 1 ;; esac; }
for entry in "$@"; do
    codename=${entry%%:*} rest=${entry#*:}
    suffix=${rest%%:*} arches=${rest#*:}
    [ -z "$only_releases" ] || contains "$only_releases" "$codename" || continue
    for arch in $(echo "$arches" | tr , ' '); do
        [ -z "$only_arches" ] || contains "$only_arches" "$arch" || continue
        build=$from/$codename/$arch/build1
        # A package there of an older version than the checkout's is built anew.
        current=no
        for deb in "$build"/kurvan_*_"$arch".deb; do
            [ -f "$deb" ] || continue
            v=$(dpkg-deb -f "$deb" Version)
            of_release "$v" && dpkg --compare-versions "$v" ge "$version~$suffix" && current=yes
        done
        if [ $current = no ]; then
            [ -f "$root/tools/build_package.sh" ] \
                || fail "no kurvan $version~$suffix (or newer) in $build, and no tools/build_package.sh to build it with"
            echo "Building kurvan for $codename $arch"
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
            held=$(reprepro -b "$dir" -A "$arch" --list-format='${version}' list "$codename" kurvan)
            [ "$held" = "$v" ] || echo "repo.sh: note: $codename $arch keeps kurvan $held, above $v; to publish" \
                "$v in its place: reprepro -b $dir -A $arch remove $codename kurvan, then run this again" >&2
            published="$published $codename/$arch"
        done
    done
done
[ -n "$published" ] || fail "no release and architecture chosen"

# Every suite's indices, signed; then what PCs need beside them.
reprepro --silent -b "$dir" export
gpg --batch --armor --export "$key" >"$dir/kurvan.asc.new"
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
