// SPDX-FileCopyrightText: 2026 The Kurvan developers
// SPDX-License-Identifier: MIT

// Times readSpectrumFile on each file named on the command line, each read
// starting from the test spectrum as the program's first "Laden" would.
// Prints the median of the reads and what came out. bench/read_times.sh
// builds it with -O2 and writes the large inputs it is run on.
#include "daten.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    static SpektrumDaten spektrum;
    for (int a = 1; a < argc; ++a) {
        std::vector<double> zeiten;
        const auto anfang = std::chrono::steady_clock::now();
        // At least 21 reads, and as many as half a second allows, up to 10001.
        while (zeiten.size() < 21
               || (zeiten.size() < 10001
                   && std::chrono::steady_clock::now() - anfang < std::chrono::milliseconds(500))) {
            fillTestSpectrum(&spektrum);
            const auto start = std::chrono::steady_clock::now();
            readSpectrumFile(&spektrum, argv[a]);
            zeiten.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                                 .count());
        }
        std::nth_element(zeiten.begin(), zeiten.begin() + zeiten.size() / 2, zeiten.end());
        std::printf("%-24s %8.4f ms  (median of %zu reads)  channels %d, sample 0 = %g, Ymax %g\n", argv[a],
                    zeiten[zeiten.size() / 2], zeiten.size(), spektrum.dimX, double(spektrum.daten[0]),
                    double(spektrum.maxY));
    }
    return 0;
}
