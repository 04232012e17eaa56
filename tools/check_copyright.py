#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
"""Checks debian/copyright against licensecheck, file by file, for every file
of the checkout (git ls-files).

The stanza that applies to a file (the last whose Files match, as DEP-5 has
it, found by python3-debian) must give the licence that licensecheck finds in
it. A file in which licensecheck finds none (a spectrum, a fuzz input, a
picture) must be named by a stanza other than the catch-all "Files: *", with
a Comment that says why it carries no notice. Every pattern of every Files
field must match a file of the checkout, so no stanza outlives its files.
debian/copyright itself quotes the text of each licence it names, so
licensecheck must find exactly those in it.

Usage: check_copyright.py [--licensecheck PROGRAM] ROOT
Exits 77 (skipped) unless ROOT is a git checkout's top folder: an unpacked
source package has no git ls-files to go by.

Runs with Debian's python3 (/usr/bin/python3), into which python3-debian
installs; a python3 of pyenv or of a venv has no debian module.
"""
import argparse
import os
import re
import subprocess
import sys

SKIP = 77
# What licensecheck reports for a file in which it finds no licence.
NOTHING = "UNKNOWN"
COPYRIGHT = "debian/copyright"


def licences(finding):
    """The names in a finding of licensecheck such as "CC0-1.0 and/or Expat"."""
    return sorted(set(re.split(r"\s+(?:and/or|and|or)\s+", finding.strip())))


def checkout_top(root):
    """Whether root is a git checkout's own top folder (as release/lib.sh's
    checkout_top), not a folder below one such as build/deb/."""
    top = subprocess.run(["git", "-C", root, "rev-parse", "--show-toplevel"],
                         capture_output=True, text=True)
    return top.returncode == 0 and os.path.realpath(top.stdout.strip()) == os.path.realpath(root)


def tracked_files(root):
    out = subprocess.run(["git", "-C", root, "ls-files", "-z"], capture_output=True, check=True).stdout
    # A file deleted but not yet committed has nothing to scan.
    return [f for f in out.decode("utf-8", "surrogateescape").split("\0")
            if f and os.path.isfile(os.path.join(root, f))]


def scan(root, files, licensecheck):
    """licensecheck's finding for each file, in Debian's short names (MIT is
    Expat). Every file is checked: by default licensecheck skips what it does
    not take for source (pictures, data, LICENSE) when given more than one."""
    cmd = [licensecheck, "--machine", "--shortname-scheme=debian,spdx", "--check=.", "--ignore=^$", "--"]
    run = subprocess.run(cmd + files, cwd=root, capture_output=True)
    if run.returncode != 0 or run.stderr:
        sys.stderr.write(run.stderr.decode("utf-8", "replace"))
    if run.returncode != 0:
        sys.exit("licensecheck failed (exit status %d)" % run.returncode)
    found = {}
    for line in run.stdout.decode("utf-8", "surrogateescape").splitlines():
        name, _, licence = line.rpartition("\t")
        found[name] = licence.strip()
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--licensecheck", default="licensecheck", help="the licensecheck program")
    parser.add_argument("root", help="the checkout's top folder")
    args = parser.parse_args()
    root = args.root

    if not checkout_top(root):
        print("%s is not a git checkout's top folder: skipped" % root)
        return SKIP
    try:
        from debian.copyright import Copyright, globs_to_re
    except ImportError:
        sys.exit("no python3-debian for %s: the check needs Debian's python3 with python3-debian"
                 % sys.executable)

    with open(os.path.join(root, COPYRIGHT), encoding="utf-8") as f:
        copyright = Copyright(f)
    stanzas = list(copyright.all_files_paragraphs())

    files = tracked_files(root)
    # licensecheck's lines are a name, a tab and the licence.
    odd = [f for f in files if "\t" in f or "\n" in f]
    if odd:
        sys.exit("file names with a tab or a line break, which licensecheck's output cannot carry: %r" % odd)
    found = scan(root, files, args.licensecheck)

    def where(stanza):
        return '"Files: %s" (License: %s)' % (" ".join(stanza.files), stanza.license.synopsis)

    problems = []
    counts = {"licence": 0, "none": 0}
    for name in files:
        stanza = copyright.find_files_paragraph(name)
        if name in found:
            licence = found[name]
        elif os.path.getsize(os.path.join(root, name)) == 0:
            # licensecheck prints nothing for an empty file, a fuzz input for one.
            licence = NOTHING
        else:
            problems.append("%s: licensecheck printed nothing for it" % name)
            continue
        if name == COPYRIGHT:
            # It quotes every licence it names, so licensecheck finds each of them in it.
            quoted = sorted(p.license.synopsis for p in copyright.all_license_paragraphs())
            if licences(licence) != quoted:
                problems.append("%s: licensecheck finds %s; its License paragraphs quote %s"
                                % (name, licence, " and ".join(quoted)))
            else:
                counts["licence"] += 1
        elif stanza is None:
            problems.append("%s: licensecheck finds %s; no stanza of debian/copyright matches it"
                            % (name, licence))
        elif licence == NOTHING:
            if "*" in stanza.files:
                problems.append("%s: licensecheck finds no licence (%s); debian/copyright places it only by"
                                " the catch-all stanza %s: a file without a notice needs a stanza that names it"
                                % (name, NOTHING, where(stanza)))
            elif not (stanza.comment or "").strip():
                problems.append("%s: licensecheck finds no licence (%s); its stanza %s has no Comment"
                                " saying why its files carry no notice" % (name, NOTHING, where(stanza)))
            else:
                counts["none"] += 1
        elif " ".join(licence.split()) != " ".join(stanza.license.synopsis.split()):
            problems.append("%s: licensecheck finds %s; debian/copyright gives %s by the stanza %s"
                            % (name, licence, stanza.license.synopsis, where(stanza)))
        else:
            counts["licence"] += 1

    for stanza in stanzas:
        for glob in stanza.files:
            pattern = globs_to_re([glob])
            if not any(pattern.match(name) for name in files):
                problems.append('debian/copyright: the pattern %s of the stanza %s matches no file of the checkout'
                                % (glob, where(stanza)))

    for problem in problems:
        print("FAIL: " + problem, file=sys.stderr)
    if problems:
        print("%d disagreements between licensecheck and debian/copyright over %d files"
              % (len(problems), len(files)), file=sys.stderr)
        return 1
    print("%d files agree with debian/copyright: %d with the licence licensecheck finds, "
          "%d without a notice, each named by a stanza that says why" % (len(files), counts["licence"], counts["none"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
