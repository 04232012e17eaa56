#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
"""Mutation testing of src/: changes the code one small step at a time and checks
that the unit and widget tests notice.

Each mutant swaps one relational, equality, logical or arithmetic operator, moves
one number by one, drops a `!`, or empties one statement. It is built (Debug,
no sanitizers) and the four test programs run against it; a mutant that every
test passes has survived and is listed with file, line and change.

The mutants are made in a copy of the sources under the build folder, so the
working tree is never changed, and the copied file is written back after each
mutant, also when the run is interrupted.

Usage: tools/mutate.py [--build DIR] [--sample N] [--seed S] [--ids 3,17]
"""
import argparse
import os
import random
import re
import resource
import shutil
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# main.cpp is left out: only the end-to-end test runs it.
FILES = ["src/daten.cpp", "src/spektrum.cpp", "src/mainwindow.cpp"]
TESTS = ["tst_daten", "tst_spektrum", "tst_mainwindow", "tst_fuzzreplay"]
# The test closest to each file runs first, so most mutants die after one program.
FIRST = {"src/daten.cpp": "tst_daten", "src/spektrum.cpp": "tst_spektrum", "src/mainwindow.cpp": "tst_mainwindow"}
TEST_SECONDS = 60
# On a loaded machine a sound test can run past its limit: a time-out only counts
# once the program has run out of time again with twice the limit.
RETRY_SECONDS = 2 * TEST_SECONDS

# Binary operators as the code is formatted: one blank on either side.
SWAPS = [(" < ", " <= "), (" <= ", " < "), (" > ", " >= "), (" >= ", " > "),
         (" == ", " != "), (" != ", " == "), (" && ", " || "), (" || ", " && "),
         (" + ", " - "), (" - ", " + "), (" * ", " / "), (" / ", " * ")]
NUMBER = re.compile(r"(?<![\w.])(\d+)((?:\.\d+)?[fFuUlL]*)(?![\w.])")
NOT = re.compile(r"(?<=[(\s])!(?!=)")
# `Type name ...;`: emptying a declaration only breaks the build.
DECLARATION = re.compile(r"^(?:[\w:]+(?:<[^;]*>)?\s*[*&]?\s+)+[*&]?\w+\s*(?:[=({\[;]|$)")


def code_only(line):
    """The line with string and character literals and // comments blanked out."""
    out, quote, i = [], None, 0
    while i < len(line):
        c = line[i]
        if quote:
            if c == "\\":
                out.append("  ")
                i += 2
                continue
            if c == quote:
                quote = None
            out.append(" ")
        elif c in "\"'":
            quote = c
            out.append(" ")
        elif line.startswith("//", i):
            out.append(" " * (len(line) - i))
            break
        else:
            out.append(c)
        i += 1
    return "".join(out)[: len(line)]


def mutants_of(path, lines):
    """(path, line index, changed line) for every mutant of one file."""
    for n, line in enumerate(lines):
        code = code_only(line)
        stripped = code.strip()
        if not stripped or stripped.startswith("#") or "static_assert" in stripped:
            continue
        for old, new in SWAPS:
            for m in re.finditer(re.escape(old), code):
                yield path, n, line[: m.start()] + new + line[m.end():]
        for m in NOT.finditer(code):
            yield path, n, line[: m.start()] + line[m.end():]
        for m in NUMBER.finditer(code):
            value = int(m.group(1))
            for changed in (value + 1, value - 1):
                if changed >= 0:
                    yield path, n, line[: m.start()] + str(changed) + m.group(2) + line[m.end():]
        # One whole statement on this line, not the tail of a longer one: emptied.
        if (stripped.endswith(";") and stripped.count("(") == stripped.count(")")
                and not stripped.startswith(("return ", "}", "+", "-", "*", "/", "&", "|", "<", ">", "?", ":"))
                and not DECLARATION.match(stripped) and "= default" not in stripped):
            start = len(code) - len(code.lstrip())
            if stripped.startswith(("if ", "for ", "while ")):
                start = code.rfind(")") + 1
            end = len(code.rstrip())
            if line[start:end].strip() not in ("", ";"):
                yield path, n, line[:start] + (" ;" if start and line[start - 1] == ")" else ";") + line[end:]

def sync_tree(tree):
    """Copies the sources into `tree`; a file is rewritten only when it differs, so the build stays."""
    for folder, dirs, files in os.walk(ROOT):
        rel = os.path.relpath(folder, ROOT)
        dirs[:] = [d for d in dirs if not (rel == "." and d in ("build", ".git"))]
        os.makedirs(os.path.join(tree, rel), exist_ok=True)
        for name in files:
            source, target = os.path.join(folder, name), os.path.join(tree, rel, name)
            with open(source, "rb") as f:
                data = f.read()
            if not os.path.exists(target) or open(target, "rb").read() != data:
                with open(target, "wb") as f:
                    f.write(data)
                shutil.copymode(source, target)


# A crashing mutant is common: no core file, and no debugger for QtTest's stack dump.
QUIET_CRASH = dict(os.environ, QTEST_DISABLE_STACK_DUMP="1", QTEST_DISABLE_CORE_DUMP="1")


def run(command, seconds, **kwargs):
    try:
        return subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=seconds,
                              env=QUIET_CRASH, preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0)),
                              **kwargs).returncode
    except subprocess.TimeoutExpired:
        return "timeout"


def build(builddir):
    """Rebuilds only the code under test and relinks the four test programs."""
    make = ["make", "-s", "-C", builddir]
    if run(make + ["kurvan_daten/fast", "kurvan_ui/fast"], 600) != 0:
        return False
    return run(make + ["-j2"] + [t + "/fast" for t in TESTS], 600) == 0


def run_test(builddir, name, seconds):
    return run([os.path.join(builddir, "tests", name)], seconds, cwd=os.path.join(builddir, "tests"))


def test(builddir, first):
    """(failing, timed_out, passed_on_retry): the first test program that fails, or None
    when all pass; whether it failed by running out of time twice; and the programs that
    ran out of time once and then passed."""
    slow, passed = [], []
    for name in [first] + [t for t in TESTS if t != first]:
        result = run_test(builddir, name, TEST_SECONDS)
        if result == "timeout":
            # The others first: a real failure among them settles it without the longer wait.
            slow.append(name)
        elif result != 0:
            return name, False, []
    for name in slow:
        result = run_test(builddir, name, RETRY_SECONDS)
        if result != 0:
            return name, result == "timeout", passed
        passed.append(name)
    return None, False, passed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "mutate"))
    parser.add_argument("--sample", type=int, help="run only this many mutants, drawn at random")
    parser.add_argument("--seed", type=int, default=1, help="seed of the sample (default 1)")
    parser.add_argument("--ids", help="run only these mutants, by number, e.g. 3,17")
    args = parser.parse_args()

    base = os.path.abspath(args.build)
    tree, builddir = os.path.join(base, "tree"), os.path.join(base, "build")
    sync_tree(tree)
    # An interrupted run can leave an object built from a mutant behind (a compiler that
    # outlived it): the files under test are always compiled afresh.
    for path in FILES:
        os.utime(os.path.join(tree, path))
    if subprocess.run(["cmake", "-S", tree, "-B", builddir, "-DCMAKE_BUILD_TYPE=Debug",
                       "-DBUILD_TESTING=ON", "-DKURVAN_SANITIZE=OFF"], stdout=subprocess.DEVNULL).returncode != 0:
        sys.exit("mutate: cmake failed")
    if subprocess.run(["cmake", "--build", builddir, "-j2", "--target"] + TESTS).returncode != 0:
        sys.exit("mutate: the unchanged sources do not build")
    failed, timed_out, _ = test(builddir, TESTS[0])
    if failed:
        sys.exit("mutate: %s %s on the unchanged sources" % (failed, "times out" if timed_out else "fails"))

    originals = {}
    mutants = []
    for path in FILES:
        with open(os.path.join(tree, path)) as f:
            originals[path] = f.read()
        mutants += mutants_of(path, originals[path].split("\n"))
    numbered = list(enumerate(mutants, 1))
    if args.ids:
        wanted = {int(i) for i in args.ids.split(",")}
        numbered = [m for m in numbered if m[0] in wanted]
    if args.sample and args.sample < len(numbered):
        numbered = sorted(random.Random(args.seed).sample(numbered, args.sample))
    print("mutate: %d mutants of %d" % (len(numbered), len(mutants)), flush=True)
    if not numbered:
        sys.exit("mutate: no mutant selected, nothing to test")

    # TERM ends the run the way Ctrl+C does, through the finally below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    killed, survived, unbuilt, timed_out_kills = 0, [], 0, []
    start = time.time()
    current = None
    try:
        for number, (path, n, changed) in numbered:
            lines = originals[path].split("\n")
            was = lines[n]
            lines[n] = changed
            current = path
            with open(os.path.join(tree, path), "w") as f:
                f.write("\n".join(lines))
            where = "%s:%d" % (path, n + 1)
            change = "%s  ->  %s" % (was.strip(), changed.strip())
            if not build(builddir):
                unbuilt += 1
                verdict = "not built"
            else:
                failing, timed_out, passed_on_retry = test(builddir, FIRST[path])
                if failing:
                    killed += 1
                    verdict = "killed by " + failing
                    if timed_out:
                        timed_out_kills.append("#%d %s: %s" % (number, where, change))
                        verdict += " (timed out twice)"
                else:
                    survived.append("#%d %s: %s" % (number, where, change))
                    verdict = "SURVIVED"
                if passed_on_retry:
                    verdict += " (%s passed on a retry)" % ", ".join(passed_on_retry)
            with open(os.path.join(tree, path), "w") as f:
                f.write(originals[path])
            current = None
            print("#%d %s %s: %s" % (number, where, verdict, change), flush=True)
    finally:
        # Written anew, so the next build compiles it again.
        if current:
            with open(os.path.join(tree, current), "w") as f:
                f.write(originals[current])
    build(builddir)

    print("\nmutate: %d mutants, %d not built, %d killed, %d survived, %.0f s"
          % (len(numbered), unbuilt, killed, len(survived), time.time() - start))
    # Listed apart: such a kill may still be a slow machine, not the mutant.
    print("mutate: %d killed by time-out after a retry" % len(timed_out_kills))
    for line in timed_out_kills:
        print("timed out " + line)
    for line in survived:
        print("survived " + line)
    if not killed + len(survived):
        sys.exit("mutate: no mutant was built and tested, nothing was checked")
    print("mutation score: %d / %d = %.1f %%"
          % (killed, killed + len(survived), 100.0 * killed / (killed + len(survived))))


if __name__ == "__main__":
    main()
