// SPDX-FileCopyrightText: 2026 The Kurvan developers
// SPDX-License-Identifier: MIT

#include "zelharness.h"

#include "daten.h"
#include "spektrum.h"

#include <QColor>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace {

// One file per process, rewritten for every input.
const std::string &inputPath()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kurvan-fuzz-XXXXXX"));
    static const std::string path = QDir(dir.path()).filePath(QStringLiteral("input.ZEL")).toStdString();
    return path;
}

bool writeInput(const uint8_t *bytes, size_t size)
{
    FILE *file = std::fopen(inputPath().c_str(), "wb");
    if (!file)
        return false;
    const bool ok = size == 0 || std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

// Where the curve may end: channel min(count, N) of the data set handed over
// (N < 0: none), at the column the view computes for it.
int lastCurveColumn(const Spektrum &view, int w, int dataSetChannels)
{
    const int last = std::min(view.channels(), dataSetChannels);
    if (last <= 0)
        return 15;
    const float scaleX = static_cast<float>(double(w - 20) / double(view.channels()));
    return 15 + int(last * double(scaleX));
}

// Nothing but white right of the given column, the axis line and the header aside.
bool blankRightOf(const QImage &image, int column, const QRect &header)
{
    for (int y = 0; y < image.height(); ++y) {
        if (y == image.height() - 15)
            continue;
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = column + 1; x < image.width(); ++x)
            if (line[x] != 0xffffffffu && !header.contains(x, y))
                return false;
    }
    return true;
}

// The axis line runs along row h - 15 from x = 5 to x = w - 5, whatever the data,
// and no curve reaches more than one pixel past the last channel of the data set.
bool paintAndCheck(Spektrum &view, int w, int h, int dataSetChannels, bool keepImage = true)
{
    view.resize(w, h);
    // Kept from input to input: a fresh large image per paint costs more than the paint.
    static std::map<std::pair<int, int>, QImage> images;
    QImage fresh;
    QImage &image = keepImage ? images[{w, h}] : fresh;
    if (image.isNull())
        image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    view.render(&image);
    if (w < 30 || h < 30)
        return true;
    const QRect header =
        QFontMetrics(view.font()).boundingRect(view.headerText()).translated(20, 15).adjusted(-1, -1, 1, 1);
    return image.pixel(w / 2, h - 15) == qRgb(0, 0, 0) && image.pixel(w - 1, h - 1) == qRgb(255, 255, 255)
           && blankRightOf(image, lastCurveColumn(view, w, dataSetChannels) + 1, header);
}

int countFromBytes(const uint8_t *bytes, size_t size, size_t from)
{
    uint32_t raw = 0;
    if (size >= from + 4)
        std::memcpy(&raw, bytes + size - from - 4, 4);
    int count = 0;
    std::memcpy(&count, &raw, 4);
    return count;
}

} // namespace

bool runZelInput(const uint8_t *bytes, size_t size)
{
    if (!writeInput(bytes, size))
        return false;

    // The program reads into a data set that holds the test spectrum at first.
    static SpektrumDaten daten;
    daten = SpektrumDaten{};
    fillTestSpectrum(&daten);
    readSpectrumFile(&daten, inputPath().c_str());

    bool ok = daten.dimX <= spektrumKapazitaet - 1 && daten.minX == 0.0f && daten.maxX == 20.0f
              && daten.minY <= 0.0f && daten.maxY >= 1.0f && !dataStream.is_open();
    const float minY = daten.minY;
    const float maxY = daten.maxY;

    smoothSpectrum(&daten);
    smoothSpectrum(&daten);
    removeSpikes(&daten);
    subtractShirley(&daten);
    ok = ok && daten.minY == minY && daten.maxY == maxY;

    // The hand-over copies as the main window does: never past the data set.
    const int n = daten.dimX;
    const int anzahl = n < 0 ? 0 : std::min(n, spektrumKapazitaet - 1) + 1;
    std::array<float, spektrumKapazitaet> kopie{};
    std::copy(daten.daten, daten.daten + anzahl, kopie.begin());

    // The view held a longer data set before, as after "Save" or an earlier file:
    // none of it may show once this one has been handed over.
    Spektrum view;
    std::array<float, spektrumKapazitaet> frueher;
    frueher.fill(daten.maxY / 2);
    view.reload(spektrumKapazitaet - 1, 0.0f, 20.0f, 0.0f, daten.maxY, frueher.data());
    view.reload(n, daten.minX, daten.maxX, daten.minY, daten.maxY, kopie.data());
    ok = ok && view.channels() == n && std::equal(kopie.begin(), kopie.begin() + anzahl, view.samples());
    const int dataSetChannels = anzahl - 1;

    const std::array<std::array<int, 2>, 3> sizes{{{1, 1}, {15, 12}, {400, 300}}};
    for (const auto &s : sizes)
        ok = paintAndCheck(view, s[0], s[1], dataSetChannels) && ok;
    // A full-screen view only now and then: it costs as much as the rest together.
    if (size % 32 == 7)
        ok = paintAndCheck(view, 1920, 1080, dataSetChannels) && ok;
    // And one size up to 640 x 480 that follows from the whole input.
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    ok = paintAndCheck(view, 1 + int(hash % 640), 1 + int((hash >> 10) % 480), dataSetChannels, false) && ok;

    const std::array<int, 14> counts{
        countFromBytes(bytes, size, 0), countFromBytes(bytes, size, 4), n == INT_MIN ? n : n - 1,
        n == INT_MAX ? n : n + 1, -7, 0, 3,
        3999, 4000, 5000, 1 << 30, INT_MAX, INT_MIN, -INT_MAX};
    for (size_t i = 0; i < counts.size(); ++i) {
        view.neuerung(counts[i]);
        ok = ok && view.channels() == counts[i];
        const auto &s = sizes[i % sizes.size()];
        ok = paintAndCheck(view, s[0], s[1], dataSetChannels) && ok;
    }
    return ok;
}
