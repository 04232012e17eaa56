#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
"""Writes the spectra that tst_daten smooths and compares bit for bit (tests/spectra/*.zel).

Three kinds of file as they come off an ARPES analyser and out of the usual treatment,
each in a short and a long form:

- counts: Poisson counts of valence-band peaks on a Fermi edge and a sloping background;
- normalised: the same kind of spectrum divided by its maximum, written with six decimals;
- background: counts less a fitted background, so values scatter around zero with decimals,
  small ones beside a few hundred in the peaks.

Only the standard library is used, with random.Random(seed), so the files come out the
same on every Python 3. The expected results beside them (*.smoothed) are written by
tst_daten itself (docs/testing.md says how).
"""

import math
import random
from pathlib import Path

HERE = Path(__file__).resolve().parent


def poisson(rng, mean):
    """Knuth's method for small means, the normal approximation above 500."""
    if mean > 500:
        return max(0, round(rng.gauss(mean, math.sqrt(mean))))
    limit = math.exp(-mean)
    k, p = 0, 1.0
    while True:
        p *= rng.random()
        if p <= limit:
            return k
        k += 1


def band(n, rng, height):
    """Expected counts: three Gaussian peaks below a Fermi edge at 80 % of the range."""
    peaks = [(0.25, 0.04, 1.0), (0.45, 0.06, 0.6), (0.62, 0.03, 0.8)]
    values = []
    for i in range(n + 1):
        x = i / n
        edge = 1.0 / (math.exp((x - 0.8) / 0.01) + 1.0)
        signal = sum(a * math.exp(-0.5 * ((x - c) / w) ** 2) for c, w, a in peaks)
        values.append(height * (0.15 + 0.1 * (1 - x) + signal) * edge + 0.02 * height)
    return values


def counts(n, seed, height):
    rng = random.Random(seed)
    return [str(poisson(rng, m)) for m in band(n, rng, height)]


def normalised(n, seed, height):
    rng = random.Random(seed)
    raw = [poisson(rng, m) for m in band(n, rng, height)]
    top = max(raw)
    return ["%.6f" % (v / top) for v in raw]


def background(n, seed, height, decimals):
    rng = random.Random(seed)
    expected = band(n, rng, height)
    raw = [poisson(rng, m) for m in expected]
    # A smooth background fitted under the peaks: the flat part and the slope of band().
    fitted = [height * (0.15 + 0.1 * (1 - i / n)) / (math.exp((i / n - 0.8) / 0.01) + 1.0) + 0.02 * height
              for i in range(n + 1)]
    return ["%.*f" % (decimals, r - f) for r, f in zip(raw, fitted)]


SPECTRA = {
    "counts_200": counts(200, 11, 900.0),
    "counts_3999": counts(3999, 12, 40000.0),
    "normalised_11": normalised(11, 13, 300.0),
    "normalised_1000": normalised(1000, 14, 5000.0),
    "background_50": background(50, 15, 400.0, 2),
    "background_2047": background(2047, 16, 2500.0, 3),
}

if __name__ == "__main__":
    for name, lines in SPECTRA.items():
        (HERE / (name + ".zel")).write_text("%d\n%s\n" % (len(lines) - 1, "\n".join(lines)))
