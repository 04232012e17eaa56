// SPDX-FileCopyrightText: 2026 The Kurvan developers
// SPDX-License-Identifier: MIT

#include "daten.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// QCOMPARE on floats is fuzzy; the data operations are exact, so compare the bits.
bool sameFloat(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

QByteArray label(int index)
{
    return "sample " + QByteArray::number(index);
}

QByteArray label(const char *name)
{
    return name;
}

QByteArray mismatch(const QByteArray &what, float actual, float expected)
{
    return what + " is " + QByteArray::number(actual, 'g', 9) + ", expected "
           + QByteArray::number(expected, 'g', 9);
}

QByteArray outside(int index, float actual, float low, float high)
{
    return label(index) + " is " + QByteArray::number(actual, 'g', 9) + ", not between "
           + QByteArray::number(low, 'g', 9) + " and " + QByteArray::number(high, 'g', 9);
}

#define VERIFY_SAME_FLOAT(what, actual, expected)                                                  \
    QVERIFY2(sameFloat((actual), (expected)), mismatch(label(what), (actual), (expected)).constData())

bool sameDataSet(const SpektrumDaten &a, const SpektrumDaten &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Channel count, bounds and samples 0 to 200: what a test fill writes.
bool sameTestPart(const SpektrumDaten &a, const SpektrumDaten &b)
{
    return std::memcmp(&a, &b, offsetof(SpektrumDaten, daten) + 201 * sizeof(float)) == 0;
}

// A data set with a canary right behind it, to catch any write past the samples.
struct GuardedSpektrum
{
    SpektrumDaten daten;
    float guard[16];

    GuardedSpektrum() { std::fill(std::begin(guard), std::end(guard), -31337.25f); }
    bool guardIntact() const
    {
        return std::all_of(std::begin(guard), std::end(guard),
                           [](float v) { return sameFloat(v, -31337.25f); });
    }
};
static_assert(offsetof(GuardedSpektrum, guard) == sizeof(SpektrumDaten),
              "the canary must sit directly behind the data set");

std::unique_ptr<SpektrumDaten> filledWith(float wert)
{
    auto d = std::make_unique<SpektrumDaten>();
    std::fill(std::begin(d->daten), std::end(d->daten), wert);
    return d;
}

QByteArray writeFixture(const QTemporaryDir &dir, const char *name, const QByteArray &inhalt)
{
    QFile file(dir.filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::WriteOnly) || file.write(inhalt) != inhalt.size())
        return {};
    return QFile::encodeName(file.fileName());
}

QByteArray lines(const QList<float> &werte)
{
    QByteArray text;
    for (float v : werte)
        text += QByteArray::number(v, 'g', 9) + '\n';
    return text;
}

// The samples 0 to 200 the test fill is meant to produce, drawn here the same way.
QList<float> expectedTestValues()
{
    srand(5);
    QList<float> werte;
    for (int i = 0; i <= 200; ++i)
        werte << float(rand() % 800 + 200);
    return werte;
}

// A decimal comma, as a German desktop has it.
struct KommaPunkt : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// Installs a comma-decimal global locale for its lifetime, the C locale too where one exists.
class CommaLocale
{
public:
    CommaLocale() : m_cLocale(std::setlocale(LC_ALL, nullptr))
    {
        for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            if (std::setlocale(LC_ALL, name)) {
                m_realCLocale = true;
                break;
            }
        }
        m_previous = std::locale::global(std::locale(std::locale::classic(), new KommaPunkt));
    }
    ~CommaLocale()
    {
        std::locale::global(m_previous);
        std::setlocale(LC_ALL, m_cLocale.c_str());
    }
    bool realCLocale() const { return m_realCLocale; }

private:
    std::string m_cLocale;
    std::locale m_previous;
    bool m_realCLocale = false;
};

using LD = long double;

// The expected values below are worked out in IEEE single precision, each operation rounded
// to float, as on amd64 and ARM. The x87 unit of 32-bit x86 would keep a float expression in
// extended precision until it is stored; a store through volatile rounds it there too.
float alsFloat(float wert)
{
    volatile float gespeichert = wert;
    return gespeichert;
}

// One edge-treated sample: y / 10 + A in single precision.
float kante(float y, int a)
{
    return alsFloat(alsFloat(y / 10) + alsFloat(float(a)));
}

// Whether 3 survives beside h = 2^e in the machine's long double, as the running program
// adds them: through volatile, so that the answer is the machine's at run time and not the
// compiler's model of the type.
bool dreiNebenH(int exponent)
{
    volatile LD h = std::ldexp(LD(1), exponent);
    volatile LD summe = LD(3) + h;
    return summe - h == 3;
}

// Smoothing a constant c whose edge treatment adds A: the edges hold c / 10 + A, and sample 5
// its lowered left neighbours; samples 6 to 14 are only known to lie between bounds (NaN).
QList<float> constantWithEdge(float c, int a)
{
    const float kante = ::kante(c, a);
    QList<float> e(21, NAN);
    e[0] = e[15] = e[20] = c;
    for (int k = 1; k <= 4; ++k)
        e[k] = e[20 - k] = kante;
    const LD summe = ((4 * (LD(c) + kante) + 6 * LD(c)) + 2 * (((LD(kante) + kante) + c) + c))
                     + (((LD(c) + kante) + c) + c);
    e[5] = float(summe / 26);
    return e;
}

QList<float> ramp(int n)
{
    QList<float> werte;
    for (int i = 0; i <= n; ++i)
        werte << float(i);
    return werte;
}

// The ramp 0 to 11 smoothed: both edges treated, sample 5 from the main filter.
QList<float> smoothedRampEleven()
{
    QList<float> e{0, kante(1, 1), kante(2, 1), kante(3, 1), kante(4, 1), 5,
                   6, kante(7, 8), kante(8, 8), kante(9, 8), kante(10, 8), 11};
    const LD summe = ((4 * (LD(e[6]) + e[4]) + 6 * LD(e[5])) + 2 * (((LD(e[2]) + e[3]) + e[7]) + e[8]))
                     + (((LD(e[0]) + e[1]) + e[9]) + e[10]);
    e[5] = float(summe / 26);
    return e;
}

// The smoothing written out again from its description, with the weights as a table. For
// samples of a few hundred every weighted sum is exact in long double, whatever the order
// of the additions, so it must agree with the program's to the bit.
std::vector<float> smoothedByHand(std::vector<float> y)
{
    const int n = int(y.size()) - 1;
    long long links = 0;
    long long rechts = 0;
    for (int k = 0; k < 5; ++k) {
        links += static_cast<long long>(y[size_t(k)]);
        rechts += static_cast<long long>(y[size_t(n - k)]);
    }
    const int a = int(9 * links / 50);
    const int b = int(9 * rechts / 50);
    for (int k = 1; k < 5; ++k) {
        y[size_t(k)] = kante(y[size_t(k)], a);
        y[size_t(n - k)] = kante(y[size_t(n - k)], b);
    }
    const int gewicht[11] = {1, 1, 2, 2, 4, 6, 4, 2, 2, 1, 1};
    for (int i = 5; i + 6 <= n; ++i) {
        LD summe = 0;
        for (int j = 0; j < 11; ++j)
            summe += gewicht[j] * LD(y[size_t(i - 5 + j)]);
        y[size_t(i)] = float(summe / 26);
    }
    return y;
}

// Uneven samples of a few hundred, no two neighbours alike.
std::vector<float> uneven(int anzahl)
{
    std::vector<float> werte;
    for (int i = 0; i < anzahl; ++i)
        werte.push_back(300.0f + float((i * 37) % 23) * 11.5f - float((i * 11) % 7) * 20.25f);
    return werte;
}

// Set in the copy of this program that a test starts for a check that needs a fresh process.
constexpr char freshProcess[] = "KURVAN_TST_DATEN_FRESH_PROCESS";

} // namespace

class tst_Daten : public QObject
{
    Q_OBJECT

private slots:
    void testSpectrum();
    void testSpectrumRepeatable();

    void readFile_data();
    void readFile();
    void readTwiceAndAfterMissing();
    void readAfterTestSpectrum();
    void readBeyondCapacity();
    void readUnderCommaLocale();
    void readFifo();
    void sampleFile();

    void smoothExpectations_data();
    void smoothExpectations();
    void smooth_data();
    void smooth();
    void smoothChangedSamples_data();
    void smoothChangedSamples();
    void smoothTwice();
    void smoothFewChannels_data();
    void smoothFewChannels();
    void smoothExtremeEdges_data();
    void smoothExtremeEdges();
    void smoothBeyondCapacity_data();
    void smoothBeyondCapacity();
    void smoothRealisticSpectra_data();
    void smoothRealisticSpectra();
    void placeholdersChangeNothing();
};

void tst_Daten::testSpectrum()
{
    auto d = filledWith(-1.5f);
    d->dimX = -3;
    d->minX = 5.0f;
    d->maxX = -5.0f;
    d->minY = 7.0f;
    d->maxY = -7.0f;
    fillTestSpectrum(d.get());

    QCOMPARE(d->dimX, 200);
    QCOMPARE(d->minX, 0.0f);
    QCOMPARE(d->maxX, 20.0f);
    QCOMPARE(d->minY, 0.0f);

    const QList<float> erwartet = expectedTestValues();
    float groesster = 0.0f;
    for (int i = 0; i <= 200; ++i) {
        const float v = d->daten[i];
        QVERIFY2(v >= 200.0f && v <= 999.0f && v == std::trunc(v), outside(i, v, 200, 999).constData());
        VERIFY_SAME_FLOAT(i, v, erwartet.at(i));
        groesster = std::max(groesster, v);
    }
    VERIFY_SAME_FLOAT("maxY", d->maxY, groesster);
    for (int i = 201; i < spektrumKapazitaet; ++i)
        VERIFY_SAME_FLOAT(i, d->daten[i], -1.5f);
}

void tst_Daten::testSpectrumRepeatable()
{
    auto referenz = std::make_unique<SpektrumDaten>();
    fillTestSpectrum(referenz.get());

    // Refilled after smoothing.
    auto d = std::make_unique<SpektrumDaten>();
    fillTestSpectrum(d.get());
    smoothSpectrum(d.get());
    QVERIFY(!sameTestPart(*d, *referenz));
    fillTestSpectrum(d.get());
    QVERIFY(sameDataSet(*d, *referenz));

    // Refilled after a longer file with negative values: samples above 200 keep the file's.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QList<float> datei;
    for (int i = 0; i <= 300; ++i)
        datei << -float(i) - 0.5f;
    const QByteArray pfad = writeFixture(dir, "lang.zel", "300\n" + lines(datei));
    QVERIFY(!pfad.isEmpty());
    readSpectrumFile(d.get(), pfad.constData());
    QCOMPARE(d->dimX, 300);
    QCOMPARE(d->minY, -300.5f);
    fillTestSpectrum(d.get());
    QVERIFY(sameTestPart(*d, *referenz));
    for (int i = 201; i <= 300; ++i)
        VERIFY_SAME_FLOAT(i, d->daten[i], datei.at(i));

    // Whatever was there before.
    auto fremd = filledWith(NAN);
    fremd->dimX = INT_MIN;
    fremd->maxY = INFINITY;
    fillTestSpectrum(fremd.get());
    QVERIFY(sameTestPart(*fremd, *referenz));
}

void tst_Daten::readFile_data()
{
    QTest::addColumn<QByteArray>("inhalt");
    QTest::addColumn<bool>("vorhanden");
    QTest::addColumn<int>("dimX");
    QTest::addColumn<QList<float>>("samples");
    QTest::addColumn<float>("minY");
    QTest::addColumn<float>("maxY");

    const QList<float> fuenf{10, 20.5f, 15, 12};
    QTest::newRow("five lines") << QByteArray("3\n10\n20.5\n15\n12\n") << true << 3 << fuenf << 0.0f << 20.5f;
    QTest::newRow("five lines, CR LF") << QByteArray("3\r\n10\r\n20.5\r\n15\r\n12\r\n") << true << 3 << fuenf
                                       << 0.0f << 20.5f;
    QTest::newRow("bounds below zero") << QByteArray("2\n-4\n0.5\n-1\n") << true << 2 << QList<float>{-4, 0.5f, -1}
                                       << -4.0f << 1.0f;
    QTest::newRow("bounds within 0 and 1") << QByteArray("2\n0.25\n0.5\n0.75\n") << true << 2
                                           << QList<float>{0.25f, 0.5f, 0.75f} << 0.0f << 1.0f;

    QTest::newRow("count 3.9") << QByteArray("3.9\n1\n2\n3\n4\n5\n") << true << 3 << QList<float>{1, 2, 3, 4}
                               << 0.0f << 4.0f;
    QTest::newRow("count -0.9") << QByteArray("-0.9\n6\n7\n") << true << 0 << QList<float>{6} << 0.0f << 6.0f;
    QTest::newRow("count -2") << QByteArray("-2\n6\n7\n") << true << -2 << QList<float>{} << 0.0f << 1.0f;
    QTest::newRow("count 0") << QByteArray("0\n6\n7\n") << true << 0 << QList<float>{6} << 0.0f << 6.0f;
    QTest::newRow("count is a word") << QByteArray("Gold\n6\n7\n") << true << 0 << QList<float>{6} << 0.0f << 6.0f;
    QList<float> rampe;
    for (int i = 0; i <= 200; ++i)
        rampe << float(i + 100);
    const QByteArray rampenZeilen = lines(rampe) + "999\n";
    QTest::newRow("count 200.7") << "200.7\n" + rampenZeilen << true << 200 << rampe << 0.0f << 300.0f;
    QTest::newRow("count 2e2") << "2e2\n" + rampenZeilen << true << 200 << rampe << 0.0f << 300.0f;
    QList<float> saettigung{1, 2};
    while (saettigung.size() < spektrumKapazitaet)
        saettigung << 0.0f;
    QTest::newRow("count 1e12 saturates") << QByteArray("1e12\n1\n2\n") << true << spektrumKapazitaet - 1
                                          << saettigung << 0.0f << 2.0f;

    QTest::newRow("sample lines") << QByteArray("6\n  7\n12.5 word\n1e3\n1,5\nletters\n\n   \n") << true << 6
                                  << QList<float>{7, 12.5f, 1000, 1, 0, 0, 0} << 0.0f << 1000.0f;
    QTest::newRow("sample lines, CR LF") << QByteArray("6\r\n  7\r\n12.5 word\r\n1e3\r\n1,5\r\nletters\r\n\r\n   \r\n")
                                         << true << 6 << QList<float>{7, 12.5f, 1000, 1, 0, 0, 0} << 0.0f << 1000.0f;
    // Windows' text mode would end the file there.
    QTest::newRow("Ctrl-Z is a line without a number") << QByteArray("2\n5\n\x1a\n7\n") << true << 2
                                                       << QList<float>{5, 0, 7} << 0.0f << 7.0f;
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" "3\n10\n20\n") << true << 0 << QList<float>{10}
                                     << 0.0f << 10.0f;
    QTest::newRow("no final line feed") << QByteArray("2\n5\n6\n7") << true << 2 << QList<float>{5, 6, 7} << 0.0f
                                        << 7.0f;
    QTest::newRow("file ends early") << QByteArray("4\n1\n2\n") << true << 4 << QList<float>{1, 2, 0, 0, 0} << 0.0f
                                     << 2.0f;
    QTest::newRow("carriage returns alone") << QByteArray("3\r10\r20.5\r15\r12\r") << true << 3
                                            << QList<float>{0, 0, 0, 0} << 0.0f << 1.0f;
    QTest::newRow("negative zero does not replace a bound") << QByteArray("1\n-0\n1\n") << true << 1
                                                            << QList<float>{-0.0f, 1} << 0.0f << 1.0f;
    QTest::newRow("extra lines") << QByteArray("1\n4\n5\n6\n7\n") << true << 1 << QList<float>{4, 5} << 0.0f << 5.0f;

    // 252 blanks and three or four digits: 255 and 256 characters before the line feed.
    const QByteArray blanks(252, ' ');
    QTest::newRow("line of 255 characters") << "2\n" + blanks + "123\n8\n9\n" << true << 2
                                            << QList<float>{123, 8, 9} << 0.0f << 123.0f;
    QTest::newRow("line of 256 characters") << "2\n" + blanks + "1234\n8\n9\n" << true << 2
                                            << QList<float>{123, 0, 0} << 0.0f << 123.0f;
    // The CR is a character of the line, as on Linux, which Windows' text mode would drop.
    QTest::newRow("line of 255 characters and a CR") << "2\r\n" + blanks + "123\r\n8\r\n9\r\n" << true << 2
                                                     << QList<float>{123, 0, 0} << 0.0f << 123.0f;

    QTest::newRow("beyond the float range") << QByteArray("2\n1e39\n-1e39\n5\n") << true << 2
                                            << QList<float>{FLT_MAX, -FLT_MAX, 5} << -FLT_MAX << FLT_MAX;
    QTest::newRow("empty file") << QByteArray() << true << 0 << QList<float>{0} << 0.0f << 1.0f;
    QTest::newRow("missing file") << QByteArray() << false << 0 << QList<float>{0} << 0.0f << 1.0f;
}

void tst_Daten::readFile()
{
    QFETCH(QByteArray, inhalt);
    QFETCH(bool, vorhanden);
    QFETCH(int, dimX);
    QFETCH(QList<float>, samples);
    QFETCH(float, minY);
    QFETCH(float, maxY);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray pfad = QFile::encodeName(dir.filePath(QStringLiteral("fehlt.zel")));
    if (vorhanden) {
        pfad = writeFixture(dir, "probe.zel", inhalt);
        QVERIFY(!pfad.isEmpty());
    }

    auto d = filledWith(-7777.0f);
    // Bounds no read gives, so that each must be written.
    d->minX = 5.0f;
    d->maxX = -5.0f;
    d->minY = 7.0f;
    d->maxY = -7.0f;
    readSpectrumFile(d.get(), pfad.constData());

    QVERIFY(!dataStream.is_open());
    QCOMPARE(d->dimX, dimX);
    QCOMPARE(d->minX, 0.0f);
    QCOMPARE(d->maxX, 20.0f);
    VERIFY_SAME_FLOAT("minY", d->minY, minY);
    VERIFY_SAME_FLOAT("maxY", d->maxY, maxY);
    for (int i = 0; i < samples.size(); ++i)
        VERIFY_SAME_FLOAT(i, d->daten[i], samples.at(i));
    for (int i = int(samples.size()); i < spektrumKapazitaet; ++i)
        VERIFY_SAME_FLOAT(i, d->daten[i], -7777.0f);
}

void tst_Daten::readTwiceAndAfterMissing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Ends before its last samples, so the first read leaves the end-of-file flag behind.
    const QByteArray kurz = writeFixture(dir, "kurz.zel", "5\n1\n2\n");
    const QByteArray fuenf = writeFixture(dir, "fuenf.zel", "3\n10\n20.5\n15\n12\n");
    QVERIFY(!kurz.isEmpty() && !fuenf.isEmpty());

    auto d = filledWith(3.0f);
    readSpectrumFile(d.get(), kurz.constData());
    const SpektrumDaten erster = *d;
    VERIFY_SAME_FLOAT(1, d->daten[1], 2.0f);
    VERIFY_SAME_FLOAT(2, d->daten[2], 0.0f);
    readSpectrumFile(d.get(), kurz.constData());
    QVERIFY(sameDataSet(*d, erster));
    QVERIFY(!dataStream.is_open());

    readSpectrumFile(d.get(), QFile::encodeName(dir.filePath(QStringLiteral("fehlt.zel"))).constData());
    QCOMPARE(d->dimX, 0);
    VERIFY_SAME_FLOAT(0, d->daten[0], 0.0f);
    QVERIFY(!dataStream.is_open());

    readSpectrumFile(d.get(), fuenf.constData());
    QCOMPARE(d->dimX, 3);
    const float erwartet[] = {10, 20.5f, 15, 12};
    for (int i = 0; i <= 3; ++i)
        VERIFY_SAME_FLOAT(i, d->daten[i], erwartet[i]);
    QCOMPARE(d->maxY, 20.5f);
}

void tst_Daten::readAfterTestSpectrum()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QList<float> datei;
    for (int i = 0; i <= 50; ++i)
        datei << float(i - 10) * 0.5f;
    const QByteArray pfad = writeFixture(dir, "fuenfzig.zel", "50\n" + lines(datei));
    QVERIFY(!pfad.isEmpty());

    auto d = std::make_unique<SpektrumDaten>();
    fillTestSpectrum(d.get());
    const QList<float> test = expectedTestValues();
    readSpectrumFile(d.get(), pfad.constData());

    QCOMPARE(d->dimX, 50);
    QCOMPARE(d->minY, -5.0f);
    QCOMPARE(d->maxY, 20.0f);
    for (int i = 0; i <= 50; ++i)
        VERIFY_SAME_FLOAT(i, d->daten[i], datei.at(i));
    for (int i = 51; i <= 200; ++i)
        VERIFY_SAME_FLOAT(i, d->daten[i], test.at(i));
}

void tst_Daten::readBeyondCapacity()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray inhalt = "5000\n";
    for (int i = 0; i < 5010; ++i)
        inhalt += QByteArray::number(i + 1) + '\n';
    const QByteArray pfad = writeFixture(dir, "gross.zel", inhalt);
    QVERIFY(!pfad.isEmpty());

    auto g = std::make_unique<GuardedSpektrum>();
    readSpectrumFile(&g->daten, pfad.constData());

    QVERIFY(g->guardIntact());
    QVERIFY(!dataStream.is_open());
    QCOMPARE(g->daten.dimX, spektrumKapazitaet - 1);
    for (int i = 0; i < spektrumKapazitaet; ++i)
        VERIFY_SAME_FLOAT(i, g->daten.daten[i], float(i + 1));
    QCOMPARE(g->daten.maxY, float(spektrumKapazitaet));
}

// The reader's stream is made on the first read and kept, so a comma locale installed
// after an earlier read would never reach it. The check runs where no read came before:
// in a copy of this program that runs only this case.
void tst_Daten::readUnderCommaLocale()
{
    if (!qEnvironmentVariableIsSet(freshProcess)) {
        QProcess kopie;
        QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
        umgebung.insert(QString::fromLatin1(freshProcess), QStringLiteral("1"));
        // On Windows QtTest writes its text to the debugger rather than to an output that
        // is no console's, unless told that someone reads it, as this test does.
        umgebung.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
        kopie.setProcessEnvironment(umgebung);
        kopie.setProcessChannelMode(QProcess::MergedChannels);
        kopie.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("readUnderCommaLocale"), QStringLiteral("-o"), QStringLiteral("-,txt")});
        QVERIFY2(kopie.waitForFinished(60000), qPrintable(kopie.errorString()));
        const QByteArray ausgabe = kopie.readAll();
        QVERIFY2(kopie.exitStatus() == QProcess::NormalExit && kopie.exitCode() == 0, ausgabe.constData());
        QVERIFY2(ausgabe.contains("PASS   : tst_Daten::readUnderCommaLocale()"), ausgabe.constData());
        return;
    }

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray pfad = writeFixture(dir, "komma.zel", "2\n20.5\n1,5\n3\n");
    QVERIFY(!pfad.isEmpty());

    auto d = std::make_unique<SpektrumDaten>();
    {
        const CommaLocale komma;
        if (!komma.realCLocale())
            qInfo("no German C locale installed; only the C++ global locale has the comma");
        // The locale must really be in force, or this test proves nothing.
        std::ostringstream probe;
        probe << 1.5;
        QCOMPARE(QString::fromStdString(probe.str()), QStringLiteral("1,5"));
        readSpectrumFile(d.get(), pfad.constData());
    }
    QCOMPARE(d->dimX, 2);
    VERIFY_SAME_FLOAT(0, d->daten[0], 20.5f);
    VERIFY_SAME_FLOAT(1, d->daten[1], 1.0f);
    VERIFY_SAME_FLOAT(2, d->daten[2], 3.0f);
}

// A FIFO chosen as a file must not hang the program: it reads as a missing file.
void tst_Daten::readFifo()
{
#ifdef Q_OS_WIN
    QSKIP("Windows has no FIFOs in its file system");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("rohr.zel")));
    QVERIFY(mkfifo(fifo.constData(), 0600) == 0);

    auto d = filledWith(3.0f);
    std::atomic<bool> fertig{false};
    std::thread leser([&] {
        readSpectrumFile(d.get(), fifo.constData());
        fertig = true;
    });
    for (int i = 0; i < 200 && !fertig; ++i)
        QThread::msleep(10);
    const bool returned = fertig;
    if (!returned) {
        // Release a reader blocked in open, so the test fails instead of hanging.
        const int schreiber = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        if (schreiber >= 0)
            ::close(schreiber);
    }
    leser.join();
    QVERIFY2(returned, "reading a FIFO blocked");
    QCOMPARE(d->dimX, 0);
    VERIFY_SAME_FLOAT(0, d->daten[0], 0.0f);
    QCOMPARE(d->minY, 0.0f);
    QCOMPARE(d->maxY, 1.0f);
    QVERIFY(!dataStream.is_open());
#endif
}

void tst_Daten::sampleFile()
{
    auto d = std::make_unique<SpektrumDaten>();
    readSpectrumFile(d.get(), KURVAN_DATA_DIR "/AU_00.ZEL");
    QCOMPARE(d->dimX, 200);
    // Whole counts in the hundreds, none missing.
    for (int i = 0; i <= 200; ++i) {
        const float v = d->daten[i];
        QVERIFY2(v >= 100.0f && v < 1000.0f && v == std::trunc(v), outside(i, v, 100, 999).constData());
    }
    QVERIFY(d->maxY < 1000.0f);
}

// The expected values smooth_data derives, against figures worked out by hand, so that
// the derivation cannot drift from them.
void tst_Daten::smoothExpectations_data()
{
    QTest::addColumn<QList<float>>("erwartet");
    QTest::addColumn<int>("index");
    QTest::addColumn<float>("wert");
    QTest::addColumn<float>("toleranz");

    QTest::newRow("constant 7, sample 5") << constantWithEdge(7.0f, 6) << 5 << 6.896154f << 1e-6f;
    QTest::newRow("constant 7, edge") << constantWithEdge(7.0f, 6) << 1 << 6.7f << 0.0f;
    QTest::newRow("constant 2.5, sample 5") << constantWithEdge(2.5f, 1) << 5 << float(53.75L / 26) << 0.0f;
    QTest::newRow("constant 2.5, edge") << constantWithEdge(2.5f, 1) << 1 << 1.25f << 0.0f;
    QTest::newRow("constant -2.5, sample 5") << constantWithEdge(-2.5f, -1) << 5 << float(-53.75L / 26) << 0.0f;
    QTest::newRow("constant -2.5, edge") << constantWithEdge(-2.5f, -1) << 1 << -1.25f << 0.0f;
    QTest::newRow("ramp, N = 11, sample 5") << smoothedRampEleven() << 5 << 4.561538f << 1e-6f;
    QTest::newRow("ramp, N = 11, sample 10") << smoothedRampEleven() << 10 << 9.0f << 0.0f;
    const std::vector<float> rampeVonHand = smoothedByHand({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    const QList<float> rampe(rampeVonHand.begin(), rampeVonHand.end());
    QTest::newRow("ramp, N = 11, sample 5, smoothed by hand") << rampe << 5 << 4.561538f << 1e-6f;
    QTest::newRow("ramp, N = 11, sample 1, smoothed by hand") << rampe << 1 << 1.1f << 0.0f;
    QTest::newRow("ramp, N = 11, sample 7, smoothed by hand") << rampe << 7 << 8.7f << 0.0f;
}

void tst_Daten::smoothExpectations()
{
    QFETCH(QList<float>, erwartet);
    QFETCH(int, index);
    QFETCH(float, wert);
    QFETCH(float, toleranz);

    const float v = erwartet.at(index);
    if (toleranz == 0.0f)
        VERIFY_SAME_FLOAT(index, v, wert);
    else
        QVERIFY2(std::fabs(v - wert) < toleranz, outside(index, v, wert - toleranz, wert + toleranz).constData());
}

void tst_Daten::smooth_data()
{
    // NaN in `erwartet` stands for a sample that must lie strictly between `unten` and `oben`.
    QTest::addColumn<QList<float>>("eingabe");
    QTest::addColumn<QList<float>>("erwartet");
    QTest::addColumn<float>("unten");
    QTest::addColumn<float>("oben");

    const auto konstant = [](int n, float v) { return QList<float>(n + 1, v); };

    QTest::newRow("constant 100") << konstant(20, 100) << konstant(20, 100) << 0.0f << 0.0f;
    QTest::newRow("constant 1e9, nine-fold sum beyond 32 bits") << konstant(20, 1e9f) << konstant(20, 1e9f)
                                                                 << 0.0f << 0.0f;

    QTest::newRow("constant 7") << konstant(20, 7.0f) << constantWithEdge(7.0f, 6) << 6.7f << 7.0f;
    QTest::newRow("constant 2.5") << konstant(20, 2.5f) << constantWithEdge(2.5f, 1) << 1.25f << 2.5f;
    QTest::newRow("constant -2.5") << konstant(20, -2.5f) << constantWithEdge(-2.5f, -1) << -2.5f << -1.25f;

    QTest::newRow("ramp, N = 10")
        << ramp(10)
        << QList<float>{0, kante(1, 1), kante(2, 1), kante(3, 1), kante(4, 1), 5,
                        kante(6, 7), kante(7, 7), kante(8, 7), kante(9, 7), 10}
        << 0.0f << 0.0f;
    QTest::newRow("ramp, N = 11") << ramp(11) << smoothedRampEleven() << 0.0f << 0.0f;

    QList<float> impuls(21, 0.0f);
    impuls[10] = 26;
    QList<float> eImpuls(21, 0.0f);
    eImpuls[5] = 1;
    eImpuls[6] = float(30.0L / 26);
    for (int i = 7; i <= 14; ++i)
        eImpuls[i] = NAN;
    QTest::newRow("single impulse") << impuls << eImpuls << 0.0f << 26.0f;

    // Only sample 5 is compared: its window holds 0, 1, 2, 1, 1, 0, 0, h, -h, 0, 0 after the
    // edge treatment (A = 1), so the sum as written is 4 + 2 * ((3 + h) - h) + 1: 11 where
    // the machine's long double holds 3 beside h = 2^e, else 5. long double has 64 bits on
    // amd64 and i386 (x87), 113 on arm64, s390x and riscv64 (binary128) and 53 on armhf
    // (double), where 3 is kept up to e = digits - 2; ppc64el's pair of doubles keeps it at
    // any e, whatever its 106 digits say. So the machine is asked (dreiNebenH).
    const int stellen = std::numeric_limits<long double>::digits;
    for (const int exponent : {60, 70, 120}) {
        const bool behalten = dreiNebenH(exponent);
        QList<float> ein(16, 0.0f);
        ein[2] = 10;
        ein[7] = std::ldexp(1.0f, exponent);
        ein[8] = -ein[7];
        QList<float> aus(16, 0.0f);
        aus[1] = 1;
        aus[2] = 2;
        aus[3] = aus[4] = 1;
        aus[5] = alsFloat(float((behalten ? 11.0L : 5.0L) / 26));
        for (int i = 6; i <= 9; ++i)
            aus[i] = NAN;
        QTest::addRow("3 beside 2^%d, %s in %d-bit long double", exponent, behalten ? "kept" : "lost", stellen)
            << ein << aus << -float(INFINITY) << float(INFINITY);
    }

    // 83.99f / 10 + 37 is 45.3990021 in float, each step rounded; in double or in x87's
    // extended precision the quotient keeps more bits and the sum rounds to 45.3989983.
    QTest::newRow("edge treatment in single precision")
        << QList<float>{5, 83.99f, 40, 40, 40, 0, 0, 0, 0, 0}
        << QList<float>{5, 45.3990021f, 41, 41, 41, 0, 0, 0, 0, 0} << 0.0f << 0.0f;

    // Edge sums of 50 and 11: A or B is exactly 9, or 1.98 truncated to 1, so that a sum or
    // a factor off by one moves it.
    QTest::newRow("edge sums 50 and 11")
        << QList<float>{10, 10, 10, 10, 10, 7, 1, 2, 3, 2, 3}
        << QList<float>{10, 10, 10, 10, 10, 7, kante(1, 1), kante(2, 1), kante(3, 1), kante(2, 1), 3}
        << 0.0f << 0.0f;
    QTest::newRow("edge sums 11 and 50")
        << QList<float>{3, 2, 3, 2, 1, 7, 10, 10, 10, 10, 10}
        << QList<float>{3, kante(2, 1), kante(3, 1), kante(2, 1), kante(1, 1), 7, 10, 10, 10, 10, 10}
        << 0.0f << 0.0f;
    QTest::newRow("N = 8, overlapping edges")
        << QList<float>{10, 20, 30, 40, 50, 60, 70, 80, 90}
        << QList<float>{10, 29, 30, 31, kante(32, 63), 69, 70, 71, 90} << 0.0f << 0.0f;
    QTest::newRow("N = 4, every sample changes")
        << QList<float>{10, 20, 30, 40, 50}
        << QList<float>{28, kante(29, 27), 30, kante(31, 27), 32} << 0.0f << 0.0f;
}

void tst_Daten::smooth()
{
    QFETCH(QList<float>, eingabe);
    QFETCH(QList<float>, erwartet);
    QFETCH(float, unten);
    QFETCH(float, oben);
    QCOMPARE(erwartet.size(), eingabe.size());

    auto d = filledWith(-4242.0f);
    d->dimX = int(eingabe.size()) - 1;
    d->minX = 1.5f;
    d->maxX = 2.5f;
    d->minY = -3.25f;
    d->maxY = 4.5f;
    std::copy(eingabe.cbegin(), eingabe.cend(), d->daten);
    smoothSpectrum(d.get());

    for (int i = 0; i < erwartet.size(); ++i) {
        if (std::isnan(erwartet.at(i)))
            QVERIFY2(d->daten[i] > unten && d->daten[i] < oben, outside(i, d->daten[i], unten, oben).constData());
        else
            VERIFY_SAME_FLOAT(i, d->daten[i], erwartet.at(i));
    }
    // Bounds, count and the samples above N stay as they were.
    QCOMPARE(d->dimX, int(eingabe.size()) - 1);
    VERIFY_SAME_FLOAT("minX", d->minX, 1.5f);
    VERIFY_SAME_FLOAT("maxX", d->maxX, 2.5f);
    VERIFY_SAME_FLOAT("minY", d->minY, -3.25f);
    VERIFY_SAME_FLOAT("maxY", d->maxY, 4.5f);
    for (int i = int(eingabe.size()); i < spektrumKapazitaet; ++i)
        VERIFY_SAME_FLOAT(i, d->daten[i], -4242.0f);
}

void tst_Daten::smoothChangedSamples_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QList<int>>("unveraendert");

    QTest::newRow("N = 20") << 20 << QList<int>{0, 15, 20};
    QTest::newRow("N = 11") << 11 << QList<int>{0, 6, 11};
    QTest::newRow("N = 10") << 10 << QList<int>{0, 5, 10};
    QTest::newRow("N = 9") << 9 << QList<int>{0, 9};
    QTest::newRow("N = 8") << 8 << QList<int>{0, 8};
    QTest::newRow("N = 5") << 5 << QList<int>{0, 5};
    QTest::newRow("N = 4") << 4 << QList<int>{};
}

void tst_Daten::smoothChangedSamples()
{
    QFETCH(int, n);
    QFETCH(QList<int>, unveraendert);

    // Distinct, uneven values, so that no changed sample can come out as it was by chance.
    auto d = filledWith(-4242.0f);
    d->dimX = n;
    for (int i = 0; i <= n; ++i)
        d->daten[i] = 500.0f + float((i * 37) % 23) * 11.5f + float(i) * 0.125f;
    const SpektrumDaten vorher = *d;
    smoothSpectrum(d.get());

    for (int i = 0; i < spektrumKapazitaet; ++i) {
        const bool sollBleiben = i > n || unveraendert.contains(i);
        QVERIFY2(sameFloat(d->daten[i], vorher.daten[i]) == sollBleiben,
                 (mismatch(label(i), d->daten[i], vorher.daten[i]) + (sollBleiben ? " (should stay)" : " (should change)"))
                     .constData());
    }
}

void tst_Daten::smoothTwice()
{
    auto d = std::make_unique<SpektrumDaten>();
    fillTestSpectrum(d.get());
    smoothSpectrum(d.get());
    // A fresh data set holding the smoothed samples: the second pass must start from these.
    auto kopie = std::make_unique<SpektrumDaten>(*d);
    smoothSpectrum(d.get());
    QVERIFY(!sameDataSet(*d, *kopie));
    smoothSpectrum(kopie.get());
    QVERIFY(sameDataSet(*d, *kopie));
}

void tst_Daten::smoothFewChannels_data()
{
    QTest::addColumn<int>("n");
    for (int n : {INT_MIN, -5, -1, 0, 1, 2, 3})
        QTest::addRow("N = %d", n) << n;
}

void tst_Daten::smoothFewChannels()
{
    QFETCH(int, n);
    auto d = std::make_unique<SpektrumDaten>();
    for (int i = 0; i < spektrumKapazitaet; ++i)
        d->daten[i] = float(i % 17) * 3.5f + 1.0f;
    d->dimX = n;
    d->maxY = 60.0f;
    const SpektrumDaten vorher = *d;
    smoothSpectrum(d.get());
    QVERIFY(sameDataSet(*d, vorher));
}

void tst_Daten::smoothExtremeEdges_data()
{
    // Samples 0 and 20 hold `randwert`, all others 10. `mitte`: NaN means the main filter must
    // give NaN, an infinity that infinity, any finite value just a finite result.
    QTest::addColumn<float>("randwert");
    QTest::addColumn<float>("kante");
    QTest::addColumn<float>("mitte");

    // The edge sums with one saturated sample and four of 10.
    const int hoch = int(9 * (INT_MAX + 40LL) / 50);
    const int tief = int(9 * (INT_MIN + 40LL) / 50);
    QTest::newRow("NaN counts as 0") << float(NAN) << kante(10, 7) << float(NAN);
    QTest::newRow("+inf") << float(INFINITY) << kante(10, hoch) << float(INFINITY);
    QTest::newRow("-inf") << -float(INFINITY) << kante(10, tief) << -float(INFINITY);
    QTest::newRow("1e30 counts as INT_MAX") << 1e30f << kante(10, hoch) << 0.0f;
    QTest::newRow("-1e30 counts as INT_MIN") << -1e30f << kante(10, tief) << 0.0f;
}

void tst_Daten::smoothExtremeEdges()
{
    QFETCH(float, randwert);
    QFETCH(float, kante);
    QFETCH(float, mitte);

    auto d = std::make_unique<SpektrumDaten>();
    d->dimX = 20;
    std::fill(d->daten, d->daten + 21, 10.0f);
    d->daten[0] = d->daten[20] = randwert;
    smoothSpectrum(d.get());

    VERIFY_SAME_FLOAT(0, d->daten[0], randwert);
    VERIFY_SAME_FLOAT(20, d->daten[20], randwert);
    VERIFY_SAME_FLOAT(15, d->daten[15], 10.0f);
    for (int k = 1; k <= 4; ++k) {
        VERIFY_SAME_FLOAT(k, d->daten[k], kante);
        VERIFY_SAME_FLOAT(20 - k, d->daten[20 - k], kante);
    }
    for (int i = 5; i <= 14; ++i) {
        const float v = d->daten[i];
        if (std::isnan(mitte))
            QVERIFY2(std::isnan(v), mismatch(label(i), v, mitte).constData());
        else if (std::isinf(mitte))
            VERIFY_SAME_FLOAT(i, v, mitte);
        else
            QVERIFY2(std::isfinite(v), (label(i) + " is not finite").constData());
    }
}

void tst_Daten::smoothBeyondCapacity_data()
{
    QTest::addColumn<int>("n");
    QTest::newRow("N = 3999, the largest data set") << spektrumKapazitaet - 1;
    QTest::newRow("N = 4000, the capacity") << spektrumKapazitaet;
    QTest::newRow("N = 5000") << 5000;
    QTest::newRow("N = INT_MAX") << INT_MAX;
}

// A count at or beyond the capacity smooths the 3999 channels that fit, all of them.
void tst_Daten::smoothBeyondCapacity()
{
    QFETCH(int, n);
    const std::vector<float> vorher = uneven(spektrumKapazitaet);
    const std::vector<float> erwartet = smoothedByHand(vorher);
    auto g = std::make_unique<GuardedSpektrum>();
    std::copy(vorher.begin(), vorher.end(), g->daten.daten);
    g->daten.dimX = n;
    smoothSpectrum(&g->daten);
    QVERIFY(g->guardIntact());
    QCOMPARE(g->daten.dimX, n);
    for (int i = 0; i < spektrumKapazitaet; ++i)
        VERIFY_SAME_FLOAT(i, g->daten.daten[i], erwartet[size_t(i)]);
}

// Spectra as they come from the apparatus (tests/spectra/make_spectra.py), read from their
// files and smoothed three times in a row. Every sample after every pass must have the bits
// recorded in <name>.smoothed, written on amd64 with KURVAN_WRITE_SMOOTHED=1; amd64, i386,
// arm64, ppc64el, s390x and riscv64 agree to the bit. Where long double is only double (armhf) a main-filter sum can be
// rounded where x87 keeps it exact: there each differing sample is named with its distance
// in units in the last place, and a few of those are accepted.
void tst_Daten::smoothRealisticSpectra_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("counts, 200 channels") << "counts_200";
    QTest::newRow("counts, 3999 channels") << "counts_3999";
    QTest::newRow("normalised, 11 channels") << "normalised_11";
    QTest::newRow("normalised, 1000 channels") << "normalised_1000";
    QTest::newRow("background subtracted, 50 channels") << "background_50";
    QTest::newRow("background subtracted, 2047 channels") << "background_2047";
}

void tst_Daten::smoothRealisticSpectra()
{
    QFETCH(QString, name);
    constexpr int durchgaenge = 3;
    constexpr long long erlaubteUlp = 4;
    const bool bitgenau = std::numeric_limits<long double>::digits >= 64;

    const QString basis = QStringLiteral(KURVAN_SPECTRA_DIR "/") + name;
    auto d = std::make_unique<SpektrumDaten>();
    readSpectrumFile(d.get(), QFile::encodeName(basis + ".zel").constData());
    const int n = d->dimX;
    QVERIFY2(n >= 11, qPrintable(basis + ".zel has fewer than 11 channels"));

    // bits[p][i]: sample i after pass p + 1.
    std::vector<std::vector<quint32>> bits(durchgaenge, std::vector<quint32>(size_t(n + 1)));
    for (auto &durchgang : bits) {
        smoothSpectrum(d.get());
        std::memcpy(durchgang.data(), d->daten, durchgang.size() * sizeof(quint32));
    }

    QFile erwartet(basis + ".smoothed");
    if (qEnvironmentVariableIsSet("KURVAN_WRITE_SMOOTHED")) {
        QVERIFY(erwartet.open(QIODevice::WriteOnly));
        for (size_t i = 0; i <= size_t(n); ++i) {
            QByteArrayList woerter;
            for (const auto &durchgang : bits)
                woerter << QByteArray::number(durchgang[i], 16).rightJustified(8, '0');
            erwartet.write(woerter.join(' ') + '\n');
        }
        QSKIP("wrote the expected values");
    }
    QVERIFY2(erwartet.open(QIODevice::ReadOnly), qPrintable(erwartet.fileName() + " is missing"));
    const QList<QByteArray> soll = erwartet.readAll().trimmed().split('\n');
    QCOMPARE(soll.size(), n + 1);

    // Distance in units in the last place; +0 and -0 are the same.
    const auto ordnung = [](quint32 b) -> long long {
        return (b & 0x80000000u) ? -static_cast<long long>(b & 0x7fffffffu) : static_cast<long long>(b);
    };
    QByteArrayList abweichungen;
    long long groesste = 0;
    for (int i = 0; i <= n; ++i) {
        const QList<QByteArray> woerter = soll.at(i).split(' ');
        QCOMPARE(woerter.size(), durchgaenge);
        for (int p = 0; p < durchgaenge; ++p) {
            bool ok = false;
            const quint32 s = woerter.at(p).toUInt(&ok, 16);
            QVERIFY(ok);
            const quint32 ist = bits[size_t(p)][size_t(i)];
            if (ist == s)
                continue;
            float istWert;
            float sollWert;
            std::memcpy(&istWert, &ist, sizeof ist);
            std::memcpy(&sollWert, &s, sizeof s);
            const long long ulp = std::llabs(ordnung(ist) - ordnung(s));
            groesste = std::max(groesste, ulp);
            abweichungen << "pass " + QByteArray::number(p + 1) + ", " + mismatch(label(i), istWert, sollWert)
                                + " (" + QByteArray::number(ulp) + " ulp)";
        }
    }
    if (bitgenau) {
        QVERIFY2(abweichungen.isEmpty(), (QByteArray::number(abweichungen.size()) + " samples differ, first: "
                                          + abweichungen.mid(0, 5).join("; "))
                                             .constData());
    } else {
        for (const QByteArray &a : std::as_const(abweichungen))
            qInfo("%s: %s", qPrintable(name), a.constData());
        qInfo("%s: %lld of %d samples differ from the extended-precision result, by at most %lld ulp",
              qPrintable(name), static_cast<long long>(abweichungen.size()), durchgaenge * (n + 1), groesste);
        QVERIFY2(groesste <= erlaubteUlp, "a sample differs by more than a few units in the last place");
    }
}

void tst_Daten::placeholdersChangeNothing()
{
    auto d = std::make_unique<SpektrumDaten>();
    fillTestSpectrum(d.get());
    smoothSpectrum(d.get());
    const SpektrumDaten vorher = *d;
    removeSpikes(d.get());
    QVERIFY(sameDataSet(*d, vorher));
    subtractShirley(d.get());
    QVERIFY(sameDataSet(*d, vorher));
}

QTEST_GUILESS_MAIN(tst_Daten)
#include "tst_daten.moc"
