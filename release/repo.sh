#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Publishes Kurvan's packages into the lab's signed apt repository, kept by
# reprepro. docs/lab.md says what it makes, where the keys and the list of
# trusted keys live, how keys change, and what it refuses.
#
# Usage: repo.sh [OPTIONS] CODENAME:SUFFIX:ARCH[,ARCH...] ...
#   e.g. repo.sh --dir build/repo bookworm:deb12:amd64,i386 trixie:deb13:amd64
# Options:
#   --dir DIR            the published folder (default build/repo); output only
#   --from DIR           where packages are taken from or built into (default build/releases)
#   --windows DIR        where make windows left the Windows installer (default build/windows of this checkout);
#                        published, signed, where it is built from the commit checked out
#   --only-releases "C"  publish only these codenames' packages (default: all given)
#   --only-arches "A"    publish only these architectures' packages (default: all given)
#   --key FINGERPRINT    sign with this key of $GNUPGHOME, which also holds the list of trusted keys
#   --key-dir DIR        the key folder: the repository's keys and their list
#                        (default ${XDG_DATA_HOME:-~/.local/share}/kurvan-repo-key; root's own home as root)
#   --uri URI            the address PCs read the folder at (default file:<published folder>)
#   --next-key-dir DIR   start a change of key: the key of DIR (made there if DIR does not
#                        exist) joins the trusted keys and signs beside the current ones
#   --drop-key FINGERPRINT
#                        end a change of key: this key is no longer trusted nor signs
#   --replace            the checkout's version takes the place of a higher one a suite
#                        holds (taking out a bad version)
set -eu
# Whatever the caller's umask, what is published is readable by the web server.
umask 022
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=release/lib.sh
. "$root/release/lib.sh"
fail_prefix=repo.sh
say() { echo "repo.sh: $*"; }

dir=build/repo from=build/releases windows=$root/build/windows only_releases='' only_arches='' key='' uri='' next_key_dir='' drop_key=''
key_dir='' replace=no windows_published=
while [ $# -gt 0 ]; do
    case $1 in
        --replace) replace=yes; shift; continue ;;
        --dir) dir=$2 ;;
        --from) from=$2 ;;
        --windows) windows=$2 ;;
        --only-releases) only_releases=$2 ;;
        --only-arches) only_arches=$2 ;;
        --key) key=$2 ;;
        --key-dir) key_dir=$2 ;;
        --next-key-dir) next_key_dir=$2 ;;
        --drop-key) drop_key=$2 ;;
        --uri) uri=$2 ;;
        --*) fail "unknown option $1" ;;
        *) break ;;
    esac
    [ $# -ge 2 ] || fail "$1 needs a value"
    shift 2
done
[ $# -gt 0 ] || fail "usage: repo.sh [OPTIONS] CODENAME:SUFFIX:ARCH[,ARCH...] ..."
# Checked here, as they are filled into reprepro's configuration.
for entry in "$@"; do
    echo "$entry" | grep -Eqx '[a-z][a-z0-9-]*:[a-z0-9.+]*:[a-z0-9]+(,[a-z0-9]+)*' || fail "not CODENAME:SUFFIX:ARCH,...: '$entry'"
done
for tool in reprepro gpg gpgv dpkg-deb; do
    command -v $tool >/dev/null || fail "needs reprepro, gnupg and gpgv (make repo installs them)"
done
[ -z "$next_key_dir" ] || [ -z "$drop_key" ] || fail "one change of keys at a time: --next-key-dir or --drop-key"

me=$(id -u)
if [ -z "$key_dir" ]; then
    # Under sudo -E, HOME may still be the invoking user's: root's key stays in root's home.
    home_dir=$HOME data_dir=${XDG_DATA_HOME:-$HOME/.local/share}
    if [ "$me" = 0 ]; then
        home_dir=$(getent passwd 0 | cut -d: -f6)
        data_dir=$home_dir/.local/share
    fi
    key_dir=$data_dir/kurvan-repo-key
fi

# What a run leaves behind when it ends, however: the gpg-agents of its GnuPG
# homes (each named, never a list split on blanks) and the scratch folder,
# which holds the staging copy.
home='' next_home='' scratch=''
cleanup() {
    for h in "$home" "$next_home"; do
        [ -z "$h" ] || GNUPGHOME=$h gpgconf --kill gpg-agent 2>/dev/null || true
    done
    [ -z "$scratch" ] || rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

inside() { case $(realpath -m "$1")/ in "$(realpath -m "$2")"/*) return 0 ;; esac; return 1; }
contains() { case " $1 " in *" $2 "*) return 0 ;; esac; return 1; }

# Only the publisher may write where keys, the list of trusted keys, the
# packages or the published files come from; anything else is refused before
# it is read.
# above PATH WHAT: no one but the publisher and root can replace PATH through
# any folder above it, up to /: each belongs to one of them and cannot be
# written by others, unless it is sticky like /tmp (where no one can move
# another's entry).
above() {
    ab_up=$(dirname "$1")
    ab_up=$(cd "$ab_up" 2>/dev/null && pwd -P) || fail "the folder above $2 $1 cannot be entered: nothing changed"
    folders_up "$ab_up" "the folder above $2 $1"
}
# folders_up FOLDER WHAT: FOLDER and every folder above it, up to /, belong to
# the publisher or root and cannot be written by others, unless sticky.
folders_up() {
    fu_up=$1
    while :; do
        owner=$(stat -c %u "$fu_up") mode=$(stat -c %a "$fu_up")
        if [ "$owner" != "$me" ] && [ "$owner" != 0 ]; then
            fail "$fu_up ($2) belongs to $(stat -c %U "$fu_up"): nothing changed"
        fi
        [ $((0$mode & 022)) = 0 ] || [ $((0$mode & 01000)) != 0 ] \
            || fail "$fu_up ($2) can be written by others (mode $mode): nothing changed"
        [ "$fu_up" != / ] || return 0
        fu_up=$(dirname "$fu_up")
    done
}
# owned PATH WHAT: PATH belongs to the publisher and no one else can write it,
# nor replace it through a folder above it.
owned() {
    if [ ! -e "$1" ] || [ -L "$1" ]; then
        fail "$2 $1 does not exist or is a link: nothing changed"
    fi
    owner=$(stat -c %u "$1") mode=$(stat -c %a "$1")
    [ "$owner" = "$me" ] || fail "$2 $1 belongs to $(stat -c %U "$1"), not to $(id -un), who publishes: nothing changed"
    [ $((0$mode & 022)) = 0 ] || fail "$2 $1 can be written by others (mode $mode; chmod go-w): nothing changed"
    above "$1" "$2"
}
# places: the run's places, checked before anything is read from them. The
# scratch folder, which holds the staging copy, is private whatever TMPDIR
# says; as root it is in the machine's /tmp, since sudo -E keeps the caller's
# TMPDIR. The build folder is made where missing, the URI checked.
places() {
    [ "$me" != 0 ] || export TMPDIR=/tmp
    scratch=$(mktemp -d) || fail "no scratch folder in ${TMPDIR:-/tmp}"
    owned "$scratch" "the scratch folder"
    published_folder
    mkdir -p "$from"
    from=$(cd "$from" && pwd -P)
    uri=${uri:-file:$dir}
    # One line of an allowed form: it is written into the sources files.
    case $uri in
        *[!A-Za-z0-9._~:/?#@!\$\&\(\)*+,\;=%-]*) uri_ok=no ;;
        http://?* | https://?* | file:/*) uri_ok=yes ;;
        *) uri_ok=no ;;
    esac
    [ $uri_ok = yes ] || fail "--uri is not one line of the form http://..., https://... or file:/...: '$uri'"
}
# published_folder: the published folder and every folder above it are the
# publisher's alone (root's above it will do), made on a first publish; nothing
# in it is a link but dists, nor anyone else's, nor writable by others.
published_folder() {
    if [ -e "$dir" ] || [ -L "$dir" ]; then
        owned "$dir" "the published folder"
    else
        pf_up=$(dirname "$dir")
        while [ ! -e "$pf_up" ] && [ ! -L "$pf_up" ]; do pf_up=$(dirname "$pf_up"); done
        pf_up=$(cd "$pf_up" 2>/dev/null && pwd -P) || fail "$pf_up, above the published folder $dir, is not a folder: nothing changed"
        folders_up "$pf_up" "above the published folder $dir"
        mkdir -p "$dir"
        owned "$dir" "the published folder"
    fi
    [ -d "$dir" ] || fail "the published folder $dir is not a folder: nothing changed"
    dir=$(cd "$dir" && pwd -P)
    pf_bad=$(cd "$dir" && find . -mindepth 1 -type l ! -path ./dists ! -path ./.dists.link -print -quit)
    [ -z "$pf_bad" ] || fail "the published folder $dir holds a link, ${pf_bad#./}, which is not followed: nothing" \
        "changed. Someone else may have written the folder: check it, remove the link, and publish again"
    pf_bad=$(cd "$dir" && find . -mindepth 1 \( ! -user "$me" -o ! -type l -perm /022 \) -print -quit)
    [ -z "$pf_bad" ] || fail "${pf_bad#./} in the published folder $dir belongs to someone else or can be written by" \
        "others: nothing changed. Someone else may have written the folder: check it before you publish"
    for pf_link in dists .dists.link; do
        [ -L "$dir/$pf_link" ] || continue
        pf_to=$(readlink "$dir/$pf_link")
        case $pf_to in */* | ..*) pf_ok=no ;; .dists.?*) pf_ok=yes ;; *) pf_ok=no ;; esac
        if [ $pf_ok = no ] || [ ! -d "$dir/$pf_to" ] || [ -L "$dir/$pf_to" ]; then
            fail "$dir/$pf_link leads to '$pf_to', not to a generation of indices beside it: nothing changed"
        fi
    done
}
# fpr TEXT WHAT: TEXT as a fingerprint (one line of 40 or 64 hexadecimal
# digits), in upper case, or stop.
fpr() {
    case $1 in *[!0-9A-Fa-f]*) fp_ok=no ;; *) fp_ok=yes ;; esac
    [ ${#1} = 40 ] || [ ${#1} = 64 ] || fp_ok=no
    [ $fp_ok = yes ] || fail "$2 is not a whole fingerprint (one line of 40 or 64 hexadecimal digits, as gpg --fingerprint shows): '$1'"
    printf '%s\n' "$1" | tr a-f A-F
}
# fpr_file FILE: the one fingerprint FILE holds.
fpr_file() {
    owned "$1" "the fingerprint file"
    [ "$(wc -l <"$1")" -le 1 ] || fail "$1 holds more than one line"
    fpr "$(cat "$1")" "$1"
}
# key_list FILE: the fingerprints of FILE, one a line, each once.
key_list() {
    owned "$1" "the list of trusted keys"
    list=
    while IFS= read -r line || [ -n "$line" ]; do
        f=$(fpr "$line" "a line of $1")
        contains "$list" "$f" && fail "$1 names $f twice"
        list="$list $f"
    done <"$1"
    echo "${list# }"
}
# same_keys A B: whether two lists of fingerprints name the same keys.
same_keys() { [ "$(echo "$1" | tr ' ' '\n' | sort -u | xargs)" = "$(echo "$2" | tr ' ' '\n' | sort -u | xargs)" ]; }
# outside DIR WHAT: DIR, a key folder, lies outside the checkout and the published
# folder; checked before a key is made there.
outside() {
    inside "$1" "$root" && fail "$2 $1 lies inside the checkout $root: choose one outside it (REPO_KEY_DIR=...)"
    inside "$1" "$dir" && fail "$2 $1 lies inside the published folder $dir: choose one outside it (REPO_KEY_DIR=...)"
    return 0
}
# key_dir_check DIR WHAT: a key folder and its GnuPG home, as only the publisher can write them.
key_dir_check() {
    owned "$1" "$2"
    owned "$1/gnupg" "the GnuPG home of $2"
}
# has_secret HOME FPR: whether HOME holds FPR's private key itself, not a stub.
has_secret() {
    GNUPGHOME=$1 gpg --batch --with-colons --list-secret-keys "$2" 2>/dev/null | awk -F: '$1 == "sec" && $15 == "+" { ok = 1 } END { exit !ok }'
}

# keyring_files DEB: the key file of a keyring package as this script builds it,
# or failure where the package holds anything else (a maintainer script, another file).
keyring_files() {
    [ "$(dpkg-deb --ctrl-tarfile "$1" | tar -t | sort | xargs)" = "./ ./control" ] || return 1
    [ "$(dpkg-deb --fsys-tarfile "$1" | tar -t | sort | xargs)" = \
        "./ ./usr/ ./usr/share/ ./usr/share/keyrings/ ./usr/share/keyrings/kurvan-archive-keyring.asc" ] || return 1
    [ "$(dpkg-deb -f "$1" Package)" = kurvan-archive-keyring ] || return 1
    dpkg-deb --fsys-tarfile "$1" | tar -xO ./usr/share/keyrings/kurvan-archive-keyring.asc
}
# build_keyring ASC VERSION DEB: the keyring package of ASC (release/keyring/),
# the same bytes for the same input.
build_keyring() {
    pkg=$scratch/keyring
    rm -rf "$pkg"
    mkdir -p "$pkg/DEBIAN" "$pkg/usr/share/keyrings"
    install -m 644 "$1" "$pkg/usr/share/keyrings/kurvan-archive-keyring.asc"
    # The maintainer's name may hold sed's special characters: awk puts it in as it is.
    awk -v v="$2" -v m="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Maintainer)" '
        /^#/ { next }
        { i = index($0, "@MAINTAINER@"); if (i) $0 = substr($0, 1, i - 1) m substr($0, i + 12); sub(/@VERSION@/, v); print }' \
        "$root/release/keyring/control.in" >"$pkg/DEBIAN/control"
    find "$pkg" -type d -exec chmod 755 {} +
    chmod 644 "$pkg/DEBIAN/control"
    find "$pkg" -exec touch -h -d @1767225600 {} +
    SOURCE_DATE_EPOCH=1767225600 dpkg-deb --root-owner-group -Zxz --build "$pkg" "$3" >/dev/null
}
# verifies INRELEASE ASC [DATA]: whether a PC that holds the keys of ASC accepts
# INRELEASE (or DATA, with INRELEASE its detached signature), as apt does: one
# good signature at least by a key it holds, and no bad one; a signature by a
# key it does not hold is passed over.
verifies() {
    v=$scratch/verify
    rm -rf "$v"
    install -d -m 700 "$v"
    GNUPGHOME=$v gpg --batch --dearmor <"$2" >"$v/keys.gpg"
    status=$(gpgv --homedir "$v" --status-fd 1 --keyring "$v/keys.gpg" "$1" ${3:+"$3"} 2>/dev/null) || true
    echo "$status" | grep -q '^\[GNUPG:\] GOODSIG ' && ! echo "$status" | grep -q '^\[GNUPG:\] BADSIG '
}
# publish_stage STAGE DIR: puts the checked staging copy in place. New and
# changed package files come first (rsync writes each beside and renames it),
# and old ones go last; the indices of all suites switch at once, since dists
# is a link to one generation of them that a single rename replaces: apt never
# reads a half-written index, nor one suite half old.
publish_stage() {
    chmod -R u+w,go+rX,go-w "$1/pool" "$1/dists"
    mkdir -p "$2/pool"
    rsync -a --checksum "$1/pool/" "$2/pool/"
    gen=$(mktemp -d "$2/.dists.XXXXXX")
    chmod 755 "$gen"
    cp -a "$1/dists/." "$gen/"
    # A folder of before the generations becomes one, once.
    if [ -d "$2/dists" ] && [ ! -L "$2/dists" ]; then
        rm -rf "$2/.dists.before"
        mv "$2/dists" "$2/.dists.before"
    fi
    # A link an interrupted run left is replaced, not in the way.
    rm -f "$2/.dists.link"
    ln -s "$(basename "$gen")" "$2/.dists.link"
    mv -T "$2/.dists.link" "$2/dists"
    for f in "$1"/kurvan.asc "$1"/kurvan-archive-keyring.deb "$1"/kurvan-*.sources "$1"/kurvan-*-windows-*; do
        [ -e "$f" ] || continue
        name=$(basename "$f")
        install -m 644 "$f" "$2/.$name.new"
        mv "$2/.$name.new" "$2/$name"
    done
    for x in db conf; do
        rm -rf "$2/.$x.old" "$2/.$x.new"
        cp -a "$1/$x" "$2/.$x.new"
        [ ! -e "$2/$x" ] || mv "$2/$x" "$2/.$x.old"
        mv "$2/.$x.new" "$2/$x"
        rm -rf "$2/.$x.old"
    done
    # Whatever its name, a file the staging copy no longer holds goes.
    rsync -a --delete "$1/pool/" "$2/pool/"
    for g in "$2"/.dists.* "$2"/.staging.*; do
        [ "$g" = "$gen" ] || rm -rf "$g"
    done
}

# new_key DIR: makes a signing key in DIR/gnupg, its fingerprint in DIR/fingerprint,
# and says how to keep an encrypted copy of the folder.
new_key() {
    up=$(dirname "$1")
    mkdir -p "$up"
    owned "$up" "the folder above the key folder"
    install -d -m 700 "$1" "$1/gnupg"
    GNUPGHOME=$1/gnupg gpg --batch --quiet --passphrase '' \
        --quick-gen-key "Kurvan repository ($(hostname), $(date -u +%Y-%m-%d))" ed25519 sign never
    home_key "$1/gnupg" >"$1/fingerprint"
    GNUPGHOME=$1/gnupg gpgconf --kill gpg-agent 2>/dev/null || true
    cat <<EOF
Made the repository's signing key $(cat "$1/fingerprint")
in the key folder $1 (its private key in gnupg/, without a passphrase).
Keep an encrypted copy of the whole folder away from this machine, e.g. on a USB
stick kept locked away; gpg asks for a passphrase to protect it with:
    tar -C $1 --exclude='S.*' -cf - . | gpg --symmetric --output kurvan-repo-key.tar.gpg
(docs/lab.md, "The key", says how to bring it back.) Every later version is signed
with the keys of this folder. It never goes into the repository or into git.
EOF
}

# The key holder's place: the key folder with its GnuPG home, or with --key
# the GnuPG home in force. Its list of trusted keys decides what PCs trust.
key_holder() {
    own=no
    if [ -z "$key" ]; then
        own=yes
        key_dir=$(realpath -m "$key_dir")
        outside "$key_dir" "the key folder"
        if [ ! -e "$key_dir" ]; then
            if [ -e "$dir/dists" ] || [ -e "$dir/kurvan.asc" ]; then
                fail "the repository in $dir is signed with the key $(key_fingerprints "$dir/kurvan.asc"), and there is no" \
                    "key folder $key_dir: nothing changed. Publish as the user who holds the key folder, name it" \
                    "with REPO_KEY_DIR=..., or bring it back from its copy (docs/lab.md, \"The key\")"
            fi
            new_key "$key_dir"
        fi
        key_dir_check "$key_dir" "the key folder"
        home=$key_dir/gnupg
        list_file=$key_dir/trusted-keys
        [ -e "$key_dir/fingerprint" ] || fail "the key folder $key_dir holds no fingerprint file: nothing changed"
        key=$(fpr_file "$key_dir/fingerprint")
    else
        key=$(fpr "$key" "--key")
        home=$(realpath -m "${GNUPGHOME:-$HOME/.gnupg}")
        for d in "$root" "$dir"; do
            inside "$home" "$d" && fail "the GnuPG home $home lies inside $d: a private key must stay outside it"
        done
        owned "$home" "the GnuPG home"
        list_file=$home/kurvan-trusted-keys
    fi
    export GNUPGHOME="$home"
    has_secret "$home" "$key" || fail "no private key $key in $home: nothing changed"
}

# The keys trusted so far, by the key holder's list (the signing key alone where
# there is none yet), held against what the published folder says.
trusted_and_published() {
    if [ -e "$list_file" ]; then
        trusted=$(key_list "$list_file")
    else
        trusted=$key
    fi
    contains "$trusted" "$key" || fail "the key $key that signs is not in $list_file: nothing changed"
    pc_keys=
    if [ -e "$dir/dists" ] || [ -e "$dir/kurvan.asc" ]; then
        [ -s "$dir/kurvan.asc" ] || fail "$dir holds a repository but no kurvan.asc that says its keys: nothing changed"
        shown=$(key_fingerprints "$dir/kurvan.asc")
        [ -n "$shown" ] || fail "$dir/kurvan.asc holds no public key: nothing changed"
        if ! contains "$shown" "$key"; then
            fail "the repository in $dir is signed with the key $shown, not with $key (found in $home):" \
                "nothing changed. Publish with the repository's key, or change the key as docs/lab.md says"
        fi
        # What PCs hold now: the keyring package a PC's set-up installs (kurvan.asc before it existed).
        pc_keys=$scratch/pc-keys.asc
        if [ -e "$dir/kurvan-archive-keyring.deb" ]; then
            keyring_files "$dir/kurvan-archive-keyring.deb" >"$pc_keys" \
                || fail "$dir/kurvan-archive-keyring.deb is not a keyring package as make repo builds it: nothing changed"
        else
            cp "$dir/kurvan.asc" "$pc_keys"
        fi
        pc_shown=$(key_fingerprints "$pc_keys")
        for what in "kurvan.asc:$shown" "kurvan-archive-keyring.deb:$pc_shown"; do
            keys=${what#*:}
            same_keys "$keys" "$trusted" && continue
            only_published='' only_listed=''
            for f in $keys; do contains "$trusted" "$f" || only_published="$only_published $f"; done
            for f in $trusted; do contains "$keys" "$f" || only_listed="$only_listed $f"; done
            fail "the published ${what%%:*} in $dir trusts other keys than the key holder's list ($list_file):" \
                "${only_published:+only published:$only_published;}${only_listed:+ only in the list:$only_listed;}" \
                "nothing changed. Someone else may have written the published folder; check it before you" \
                "publish. Where the list is what was lost, announce the missing keys again (REPO_NEXT_KEY_DIR=...)"
        done
    fi
}

# This run's change of keys, if any.
change_keys() {
    if [ -n "$next_key_dir" ]; then
        next_key_dir=$(realpath -m "$next_key_dir")
        outside "$next_key_dir" "the next key's folder"
        [ -e "$next_key_dir" ] || new_key "$next_key_dir"
        key_dir_check "$next_key_dir" "the next key's folder"
        next=$(fpr_file "$next_key_dir/fingerprint")
        next_home=$next_key_dir/gnupg
        has_secret "$next_key_dir/gnupg" "$next" \
            || fail "the next key's folder $next_key_dir holds no private key $next: a key that cannot sign is not announced; nothing changed"
        contains "$trusted" "$next" && say "the next key $next is trusted already; its key data is taken again"
        # The key holder's folder takes the whole key, so that it signs beside the current one.
        GNUPGHOME=$next_key_dir/gnupg gpg --batch --export-secret-keys "$next" | gpg --batch --quiet --import \
            || fail "could not take the private key $next from $next_key_dir"
        contains "$trusted" "$next" || trusted="$trusted $next"
    fi
    if [ -n "$drop_key" ]; then
        drop_key=$(fpr "$drop_key" "--drop-key")
        contains "$trusted" "$drop_key" || fail "$drop_key is not one of the trusted keys ($trusted): nothing changed"
        [ "$(echo "$trusted" | wc -w)" -gt 1 ] || fail "$drop_key is the only trusted key: nothing changed"
        trusted=$(echo "$trusted" | tr ' ' '\n' | grep -vx "$drop_key" | xargs)
        # The key folder's own key becomes the first one left.
        [ "$key" != "$drop_key" ] || key=${trusted%% *}
    fi
    for f in $trusted; do
        [ -n "$(gpg --batch --export "$f" 2>/dev/null)" ] || fail "the public key $f is not in $home: nothing changed"
    done
}

# Every key, subkey or primary, that can sign now, of every trusted key whose
# private key is here: a PC that holds any one of them verifies the repository.
choose_signers() {
    signers=
    for f in $trusted; do
        signers="$signers $(gpg --batch --with-colons --list-secret-keys "$f" 2>/dev/null | awk -F: '
            $1 == "sec" || $1 == "ssb" { cand = ($2 !~ /[erid]/ && $12 ~ /s/ && $15 == "+") ; next }
            $1 == "fpr" && cand { print $10 "!"; cand = 0 }')"
    done
    signers=$(echo "$signers" | xargs)
    [ -n "$signers" ] || fail "none of the trusted keys ($trusted) can sign here (expired, revoked, or no private key): nothing changed"
    export KURVAN_SIGNERS="$signers"
}

# The keys PCs get, exported in the order of the list with their subkeys.
export_keys() {
    install -d -m 700 "$scratch/keys"
    for f in $trusted; do
        gpg --batch --export "$f" | GNUPGHOME=$scratch/keys gpg --batch --quiet --import
    done
    # shellcheck disable=SC2086 # one argument per fingerprint
    GNUPGHOME=$scratch/keys gpg --batch --armor --export $trusted >"$scratch/kurvan.asc"
    GNUPGHOME=$scratch/keys gpgconf --kill gpg-agent 2>/dev/null || true
    same_keys "$(key_fingerprints "$scratch/kurvan.asc")" "$trusted" || fail "the exported keys are not exactly $trusted"
}

# The packages, from the commit checked out: git must answer, or nothing is trusted.
checkout_commit() {
    head=$(git -C "$root" rev-parse --verify -q HEAD 2>"$scratch/git.err") \
        || fail "git cannot tell the commit checked out in $root ($(head -n 1 "$scratch/git.err")): nothing published;" \
            "publish as the owner of the checkout"
    owned "$from" "the build folder"
    version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
}

# A version built for the release of $suffix: 1.0-1~deb12, or a rebuild of it (1.0-1~deb12+...).
of_release() { case $1 in *~"$suffix" | *~"$suffix"+*) ;; *) return 1 ;; esac; }
# expected_dsc CODENAME SUFFIX: the source package the checkout's commit gives for the release.
expected_dsc() {
    [ -d "$scratch/source/$1" ] || sh "$root/release/deb_source.sh" "$scratch/source/$1" "$1" "$2" >/dev/null
    ls "$scratch/source/$1"/kurvan_*.dsc
}
# built_debs: sets debs to the names of the packages of $build that its build's .changes
# names with their sha256, or fails where the build is not verifiably of the
# commit checked out: the .dsc recorded beside them is the one the commit
# gives, each is of the release and not older than the checkout's version.
# Any other package in the folder stops the run.
built_debs() {
    debs=
    if [ ! -e "$build" ] && [ ! -L "$build" ]; then
        say "$build holds no build yet: building it"
        return 1
    fi
    owned "$build" "the build folder"
    want=$(expected_dsc "$codename" "$suffix")
    got=$build/$(basename "$want")
    if [ ! -f "$got" ] || ! cmp -s "$got" "$want"; then
        say "$build was not built from the source of the commit checked out ($head): building it anew"
        return 1
    fi
    owned "$got" "the built file"
    bd_changes=
    for c in "$build"/kurvan_*_"$arch".changes; do
        [ -f "$c" ] || continue
        [ -z "$bd_changes" ] || fail "$build holds more than one .changes of $arch: remove what is not the build's, or build anew"
        bd_changes=$c
    done
    [ -n "$bd_changes" ] || { say "$build holds no .changes of $arch: building it anew"; return 1; }
    owned "$bd_changes" "the built file"
    # name:sha256 of each package of $arch it names; names of this form only.
    bd_named=$(awk -v a="$arch" '
        /^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 }
        on && $1 ~ /^[0-9a-f]+$/ && $3 ~ ("^kurvan_[A-Za-z0-9.+~-]+_" a "[.]deb$") { print $3 ":" $1 }' "$bd_changes" | xargs)
    [ -n "$bd_named" ] || { say "$bd_changes names no package of $arch: building it anew"; return 1; }
    for d in "$build"/*.deb; do
        [ -e "$d" ] || continue
        case $d in "$build"/kurvan-dbgsym_*) continue ;; esac
        case " $bd_named " in *" $(basename "$d"):"*) ;; *)
            fail "$d is not named by its build's .changes ($bd_changes): nothing published; remove it, or build anew" ;;
        esac
    done
    for bd_pair in $bd_named; do
        d=$build/${bd_pair%%:*}
        [ -f "$d" ] || { say "$d, named by $bd_changes, is missing: building it anew"; return 1; }
        owned "$d" "the built file"
        if [ "$(sha256sum "$d" | cut -d' ' -f1)" != "${bd_pair#*:}" ]; then
            say "$d is not the package its build's .changes names: building it anew"
            return 1
        fi
        v=$(dpkg-deb -f "$d" Version)
        of_release "$v" || fail "$d: version $v is not one of $codename ($suffix)"
        if ! dpkg --compare-versions "$v" ge "$version~$suffix"; then
            say "$d is kurvan $v, older than the checkout's $version~$suffix: building it anew"
            return 1
        fi
        debs="$debs ${bd_pair%%:*}"
    done
}

# The staging copy: everything is done there, in the private scratch folder,
# checked, and only then published.
make_stage() {
    stage=$scratch/stage
    mkdir "$stage"
    # reprepro's database says what the suites hold: only the publisher may have
    # written it. Its configuration is written anew below, never read from there.
    [ ! -e "$dir/db" ] || owned "$dir/db" "the repository's database"
    for x in db pool; do
        [ ! -d "$dir/$x" ] || cp -a "$dir/$x" "$stage/"
    done
    mkdir -p "$stage/conf" "$stage/dists"
    [ ! -d "$dir/dists" ] || cp -a "$dir/dists/." "$stage/dists/"
    # reprepro's configuration, written anew each run from the releases given
    # (checked above) and release/reprepro/distributions.in.
    : >"$stage/conf/distributions"
    for entry in "$@"; do
        split_entry "$entry"
        sed -e '/^#/d' -e "s|@CODENAME@|$codename|g" -e "s|@ARCHES@|$(echo "$arch" | tr , ' ')|" \
            -e "s|@SIGN@|$root/release/repo_sign.sh|" "$root/release/reprepro/distributions.in" >>"$stage/conf/distributions"
    done
    : >"$stage/conf/options"
}

rr() { reprepro --silent -b "$stage" "$@"; }

# take_out: with --replace, kurvan leaves each chosen suite and architecture
# before the checkout's version is added, so that it takes the place of a
# higher one; reprepro deletes the files no suite needs any more.
take_out() {
    [ $replace = yes ] || return 0
    for p in $chosen; do
        split_entry "$p"
        rr --export=silent-never -A "$arch" remove "$codename" kurvan
        say "kurvan taken out of $codename $arch, to be replaced by the checkout's version"
    done
}

# check_pool: every package file the repository holds is the one its database
# recorded, and the published keyring package is the repository's own.
check_pool() {
    if ! reprepro -b "$stage" checkpool >"$scratch/checkpool" 2>&1; then
        sed 's/^/  /' "$scratch/checkpool" >&2
        fail "files in $dir/pool are not the ones the repository recorded (above): nothing changed. Someone else may" \
            "have written the folder: check it; a package of this checkout is put right by make repo with REPO_REPLACE=yes"
    fi
    published=$dir/kurvan-archive-keyring.deb
    [ -e "$published" ] || return 0
    v=$(dpkg-deb -f "$published" Version)
    case $v in '' | *[!0-9]*) fail "$published has the version '$v', not a whole number: nothing changed" ;; esac
    cmp -s "$published" "$stage/pool/main/k/kurvan-archive-keyring/kurvan-archive-keyring_${v}_all.deb" \
        || fail "$published is not the keyring package $v the repository holds: nothing changed. Someone else may" \
            "have written the published folder; check it before you publish"
}

# choose_packages ENTRY...: the packages to publish, as codename:suffix:arch, less
# those --only-releases and --only-arches leave out.
choose_packages() {
    chosen=
    for entry in "$@"; do
        split_entry "$entry"
        [ -z "$only_releases" ] || contains "$only_releases" "$codename" || continue
        for a in $(echo "$arch" | tr , ' '); do
            [ -z "$only_arches" ] || contains "$only_arches" "$a" || continue
            chosen="$chosen $codename:$suffix:$a"
        done
    done
}

# emulate ARCH: this machine made to run ARCH's programs, for a build of ARCH,
# with the qemu suite the release table names for this machine's release.
emulate() {
    host=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    suite=$(release_column "$host" 5) || fail "release/releases cannot be read"
    command="sh $root/release/emulation.sh ${suite:-<suite>} ${host:-<codename>} $1"
    [ -n "$suite" ] || fail "this machine does not run $1 programs, and release/releases names no qemu suite" \
        "for its release ${host:-unknown}: run as root $command"
    [ "$me" = 0 ] || fail "this machine does not run $1 programs: run as root $command (or make emulation)"
    say "this machine does not run $1 programs yet: $command"
    sh "$root/release/emulation.sh" "$suite" "$host" "$1" || fail "$command failed"
}
added=
# publish_package CODENAME SUFFIX ARCH: the package taken or built, checked and added.
# shellcheck disable=SC2317 # called through each_package
publish_package() {
    codename=$1 suffix=$2 arch=$3
    build=$from/$codename/$arch/build1
    if ! built_debs; then
        # Emulation is set up only where a package of another architecture is built.
        arch-test "$arch" >/dev/null 2>&1 || emulate "$arch"
        sh "$root/release/build_package.sh" "$from" "$codename" "$suffix" "$arch" \
            || fail "release/build_package.sh $from $codename $suffix $arch failed"
        built_debs || fail "$build: the build left no package that its record ties to the commit checked out"
    fi
    for name in $debs; do
        deb=$build/$name
        [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb is not built for $arch"
        v=$(dpkg-deb -f "$deb" Version)
        rr --export=silent-never includedeb "$codename" "$deb"
        # reprepro keeps a higher version that is there already; said here with the
        # way to replace it, since the summary only lists it.
        # shellcheck disable=SC2016 # reprepro's own format, not the shell's
        held=$(reprepro -b "$stage" -A "$arch" --list-format='${version}' list "$codename" kurvan)
        [ "$held" = "$v" ] || echo "repo.sh: note: $codename $arch keeps kurvan $held, above $v; to publish" \
            "$v in its place, run make repo again with REPO_REPLACE=yes (docs/lab.md)" >&2
        added="$added $codename/$arch"
    done
}
# add_packages: every chosen package taken or built, and added to the staging copy.
add_packages() {
    # shellcheck disable=SC2086 # one argument per package
    each_package publish_package $chosen
    [ -n "$added" ] || fail "no release and architecture chosen"
}

# The keyring package follows the keys. It is built anew on every run from the
# key holder's keys, never taken from the published folder, whose versions
# count only as numbers to exceed: its version rises whenever it would differ
# in any way from the package of the highest version the repository holds.
add_keyring() {
    keyring_dir=$stage/pool/main/k/kurvan-archive-keyring
    held=0
    # (check_pool found the published keyring package among these.)
    for f in "$keyring_dir"/kurvan-archive-keyring_*_all.deb; do
        [ -f "$f" ] || continue
        v=$(dpkg-deb -f "$f" Version)
        case $v in '' | *[!0-9]*) fail "$f has the version '$v', not a whole number: nothing changed" ;; esac
        [ "$v" -le "$held" ] || held=$v
    done
    keyring_version=$held
    keyring=$scratch/kurvan-archive-keyring.deb
    [ "$held" = 0 ] || build_keyring "$scratch/kurvan.asc" "$held" "$keyring"
    if [ "$held" = 0 ] || ! cmp -s "$keyring" "$keyring_dir/kurvan-archive-keyring_${held}_all.deb"; then
        keyring_version=$((held + 1))
        build_keyring "$scratch/kurvan.asc" "$keyring_version" "$keyring"
        say "the keys PCs get have changed: kurvan-archive-keyring $keyring_version"
    fi
    for entry in "$@"; do
        split_entry "$entry"
        # shellcheck disable=SC2016 # reprepro's own format, not the shell's
        reprepro -b "$stage" --list-format='${version}\n' list "$codename" kurvan-archive-keyring | grep -qx "$keyring_version" \
            || rr --export=silent-never includedeb "$codename" "$keyring"
    done
}

# add_windows: the Windows installer of the checkout's version, with its
# sha256 and a signature (detached, armoured) by every key that signs, where
# make windows built it from exactly the commit checked out: the record it left
# of the files it built from (path and sha256 of each) must be the commit's.
# Otherwise it is left out, and the installer published before stays.
add_windows() {
    [ -d "$windows" ] || { say "no Windows installer: make windows builds it in $windows"; return 0; }
    owned "$windows" "the Windows build folder"
    base=kurvan-${version%-*}-windows-x86_64
    installer=$windows/$base-setup.exe record=$windows/$base.source
    if [ ! -f "$installer" ] || [ ! -f "$record" ]; then
        say "no Windows installer of this version in $windows: make windows builds it"
        return 0
    fi
    owned "$installer" "the Windows installer"
    owned "$record" "the record of the Windows build"
    mkdir "$scratch/commit"
    git -C "$root" archive "$head" | tar -x -C "$scratch/commit"
    source_record "$scratch/commit" >"$scratch/commit.source"
    if ! cmp -s "$scratch/commit.source" "$record"; then
        say "$installer was not built from the commit checked out ($head): not published; make windows builds it"
        return 0
    fi
    cp "$installer" "$stage/$base-setup.exe"
    (cd "$stage" && sha256sum "$base-setup.exe" >"$base-setup.exe.sha256")
    sh "$root/release/repo_sign.sh" "$stage/$base-setup.exe" '' "$stage/$base-setup.exe.asc"
    windows_published=$base-setup.exe
}

# export_stage ENTRY...: the staging copy's indices, signed by the hook, and
# what PCs need beside them: the keyring package, its keys, the sources files.
export_stage() {
    rr export
    cp "$keyring" "$stage/kurvan-archive-keyring.deb"
    keyring_files "$stage/kurvan-archive-keyring.deb" >"$scratch/new-pc-keys.asc"
    cp "$scratch/new-pc-keys.asc" "$stage/kurvan.asc"
    for entry in "$@"; do
        split_entry "$entry"
        printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' \
            "$uri" "$codename" /usr/share/keyrings/kurvan-archive-keyring.asc >"$stage/kurvan-$codename.sources"
    done
}

# verify_stage ENTRY...: before anything is published, every suite verifies with
# the keys the new keyring package installs, and with those PCs hold now.
verify_stage() {
    for entry in "$@"; do
        split_entry "$entry"
        release=$stage/dists/$codename/InRelease
        verifies "$release" "$scratch/new-pc-keys.asc" \
            || fail "$codename: InRelease does not verify with the keys of the new keyring package: nothing published"
        if [ -n "$pc_keys" ]; then
            verifies "$release" "$pc_keys" \
                || fail "$codename: InRelease would not verify on a PC that holds the keyring of now" \
                    "($(key_fingerprints "$pc_keys")): nothing published. A new signing key or subkey signs only" \
                    "beside one PCs hold (docs/lab.md, \"The key\")"
        fi
    done
    if [ -n "$windows_published" ]; then
        verifies "$stage/$windows_published.asc" "$scratch/new-pc-keys.asc" "$stage/$windows_published" \
            || fail "the signature of $windows_published does not verify with the keys of the new keyring package: nothing published"
    fi
    found=$(private_keys "$stage"; private_keys "$dir")
    [ -z "$found" ] || fail "the published folder $dir holds what may be a private key, remove it first: $found"
}

# save_list: the key holder's list and fingerprint file, as published.
save_list() {
    echo "$trusted" | tr ' ' '\n' >"$list_file.new"
    mv "$list_file.new" "$list_file"
    [ $own = no ] || [ ! -e "$key_dir/fingerprint" ] || [ "$(cat "$key_dir/fingerprint")" = "$key" ] \
        || { echo "$key" >"$key_dir/fingerprint.new" && mv "$key_dir/fingerprint.new" "$key_dir/fingerprint"; }
}

# report: what was published, and what a PC's first keyring is checked against.
report() {
    echo "Published in $dir, signed by $signers:"
    reprepro -b "$stage" ls kurvan
    echo "Keys trusted: $trusted (kurvan-archive-keyring $keyring_version)."
    echo "Each PC needs $dir/kurvan-archive-keyring.deb and $dir/kurvan-<codename>.sources of its release (URIs: $uri)."
    echo "Check a PC's first keyring against: sha256 $(sha256sum "$dir/kurvan-archive-keyring.deb" | cut -d' ' -f1)," \
        "keys $trusted."
    [ -z "$windows_published" ] || echo "The Windows installer: $dir/$windows_published, sha256" \
        "$(sha256sum "$dir/$windows_published" | cut -d' ' -f1), signed in $windows_published.asc."
}

places
key_holder
trusted_and_published
change_keys
choose_signers
export_keys
checkout_commit
make_stage "$@"
choose_packages "$@"
take_out
check_pool
add_packages
add_keyring "$@"
export_stage "$@"
add_windows
verify_stage "$@"
publish_stage "$stage" "$dir"
save_list
report
