// SPDX-FileCopyrightText: 2026 The Kurvan developers
// SPDX-License-Identifier: MIT

#include "testumgebung.h"

#include <QtTest>

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>

#include <sys/prctl.h>

// Runs the real kurvan on an X server of this test's own and drives it from outside
// with xdotool, as a user at the keyboard would.
class tst_E2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void quit_data();
    void quit();
    void windowGeometry();

private:
    void startServer();
    bool xdotool(const QStringList &arguments, QByteArray *output = nullptr, int limitMs = 20000);
    QByteArray startKurvan(QProcess &process);
    bool quitKurvan(const QString &keys = QStringLiteral("alt+q"));
    QByteArray kurvanOutput();

    QTemporaryDir m_workDir;
    QProcess m_server;
    // For kurvan and xdotool: this test's server, none of the session's settings.
    QProcessEnvironment m_environment;
    QProcess m_kurvan;
    QByteArray m_windowId;
    // What the last failed xdotool run said.
    QByteArray m_searchReport;
    // Another kurvan that stays on the display through every case.
    QProcess m_other;
};

namespace {

// The program under test: the one built here, or the one KURVAN_E2E_BINARY names
// (the package check starts the unpacked package's).
QString kurvanBinary()
{
    return qEnvironmentVariable("KURVAN_E2E_BINARY", QStringLiteral(KURVAN_BINARY));
}

// A process started here ends with this test, even when the test is killed.
void endWithTest(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

} // namespace

void tst_E2E::initTestCase()
{
    QVERIFY(m_workDir.isValid());
    QVERIFY2(QFileInfo(kurvanBinary()).isExecutable(), qPrintable(kurvanBinary()));
    qInfo("kurvan: %s", qPrintable(kurvanBinary()));
    // Configuring found both; one gone since then fails the test rather than skip it.
    for (const char *tool : {KURVAN_XVFB, KURVAN_XDOTOOL})
        QVERIFY2(QFileInfo(tool).isExecutable(),
                 qPrintable(QStringLiteral("needs %1 (Debian packages xvfb and xdotool)").arg(tool)));
    startServer();
    if (QTest::currentTestFailed())
        return;

    // The screen xdotool sees is the one started here, not a session's.
    QByteArray screen;
    QVERIFY(xdotool({"getdisplaygeometry"}, &screen));
    QCOMPARE(screen.trimmed(), QByteArray("1024 768"));

    // Another kurvan of the same title stays open through every case, so that each
    // case must tell the window of the process it started from others on the display.
    QVERIFY2(!startKurvan(m_other).isEmpty(), m_searchReport.constData());
}

// Xvfb picks a free display and names it on the descriptor given with -displayfd.
void tst_E2E::startServer()
{
    m_server.setProgram(QStringLiteral(KURVAN_XVFB));
    // Without -noreset the server resets each time its last client leaves, as the
    // kurvan of a case ends, and refuses whoever connects meanwhile.
    m_server.setArguments({"-displayfd", "1", "-screen", "0", "1024x768x24", "-noreset", "-nolisten", "tcp"});
    endWithTest(m_server);
    m_server.start();
    QVERIFY2(m_server.waitForStarted(), qPrintable(m_server.errorString()));
    QByteArray display;
    const QDeadlineTimer deadline(30000);
    while (!display.endsWith('\n') && m_server.state() == QProcess::Running && !deadline.hasExpired()) {
        m_server.waitForReadyRead(100);
        display += m_server.readAllStandardOutput();
    }
    QVERIFY2(display.endsWith('\n'), "Xvfb named no display:\n" + m_server.readAllStandardError());

    m_environment = QProcessEnvironment::systemEnvironment();
    for (const QByteArray &name : testumgebung::sessionVariables())
        m_environment.remove(QString::fromLatin1(name));
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_environment.insert(QStringLiteral("DISPLAY"), ':' + QString::fromLatin1(display.trimmed()));
    // The sanitizer settings of the unit tests, unless the environment names its own.
    const std::pair<const char *, const char *> sanitizers[] = {{"ASAN_OPTIONS", KURVAN_E2E_ASAN_OPTIONS},
                                                                {"LSAN_OPTIONS", KURVAN_LSAN_OPTIONS},
                                                                {"UBSAN_OPTIONS", KURVAN_UBSAN_OPTIONS}};
    for (const auto &[name, value] : sanitizers) {
        if (!m_environment.contains(QString::fromLatin1(name)))
            m_environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    }
}

void tst_E2E::cleanupTestCase()
{
    if (m_other.state() != QProcess::NotRunning) {
        m_other.kill();
        m_other.waitForFinished();
    }
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
}

// Runs xdotool; a run that fails or does not end within the limit counts as failed,
// and what it said is kept for the report.
bool tst_E2E::xdotool(const QStringList &arguments, QByteArray *output, int limitMs)
{
    QProcess process;
    process.setProcessEnvironment(m_environment);
    endWithTest(process);
    process.start(QStringLiteral(KURVAN_XDOTOOL), arguments);
    if (!process.waitForStarted())
        return false;
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok) {
        m_searchReport = "xdotool " + arguments.join(' ').toLocal8Bit() + " ended with "
                         + QByteArray::number(process.exitCode()) + ":\n" + process.readAllStandardError();
    }
    return ok;
}

void tst_E2E::cleanup()
{
    if (m_kurvan.state() != QProcess::NotRunning) {
        m_kurvan.kill();
        m_kurvan.waitForFinished();
    }
    m_windowId.clear();
    m_searchReport.clear();
}

// Starts kurvan and waits for its main window to be mapped, or for kurvan to end;
// returns the window's id, or nothing.
QByteArray tst_E2E::startKurvan(QProcess &process)
{
    process.setProcessEnvironment(m_environment);
    endWithTest(process);
    process.setWorkingDirectory(m_workDir.path());
    process.start(kurvanBinary(), {});
    if (!process.waitForStarted())
        return {};

    // The window of this process, among whatever else the display holds: a window of
    // the last case that the server has not yet dropped, or the other kurvan. A
    // search fails now and then when a window vanishes while xdotool walks the
    // tree (BadWindow), so it is tried again until the deadline.
    const QStringList search = {"search", "--all", "--onlyvisible", "--pid", QString::number(process.processId()),
                                "--name", "^Auswerten von ZEL Daten$"};
    const QDeadlineTimer deadline(30000);
    while (process.state() == QProcess::Running && !deadline.hasExpired()) {
        QByteArray ids;
        if (xdotool(search, &ids, 10000)) {
            const QList<QByteArray> found = ids.trimmed().split('\n');
            if (found.size() == 1)
                return found.first().trimmed();
            m_searchReport = "xdotool found more than one window: " + ids;
        }
        QTest::qWait(100);
    }
    return {};
}

// The keys go to the focused window as from the keyboard.
bool tst_E2E::quitKurvan(const QString &keys)
{
    return xdotool({"windowfocus", "--sync", QString::fromLatin1(m_windowId)}) && xdotool({"key", keys})
           && m_kurvan.waitForFinished(20000);
}

QByteArray tst_E2E::kurvanOutput()
{
    return "kurvan " + QByteArray(m_kurvan.state() == QProcess::NotRunning ? "ended" : "runs") + ", exit code "
           + QByteArray::number(m_kurvan.exitCode()) + ", standard error:\n" + m_kurvan.readAllStandardError().right(4000)
           + "\nlast xdotool failure: " + m_searchReport;
}

void tst_E2E::quit_data()
{
    QTest::addColumn<QString>("keys");
    // Alt+Q is the mnemonic of the panel's "&Quit"; Ctrl+Q closes the window through Exit.
    QTest::newRow("Alt+Q, the Quit button") << "alt+q";
    QTest::newRow("Ctrl+Q, Exit") << "ctrl+q";
}

void tst_E2E::quit()
{
    QFETCH(QString, keys);
    m_windowId = startKurvan(m_kurvan);
    if (m_windowId.isEmpty())
        QFAIL(kurvanOutput().constData());
    QCOMPARE(m_kurvan.state(), QProcess::Running);

    if (!quitKurvan(keys))
        QFAIL(kurvanOutput().constData());
    QCOMPARE(m_kurvan.exitStatus(), QProcess::NormalExit);
    // A sanitizer report, a leak included, would end the process with another status.
    if (m_kurvan.exitCode() != 0)
        QFAIL(kurvanOutput().constData());
}

void tst_E2E::windowGeometry()
{
    m_windowId = startKurvan(m_kurvan);
    if (m_windowId.isEmpty())
        QFAIL(kurvanOutput().constData());
    QByteArray geometry;
    QVERIFY(xdotool({"getwindowgeometry", QString::fromLatin1(m_windowId)}, &geometry));
    const QString text = QString::fromLatin1(geometry);
    QVERIFY2(QRegularExpression("Geometry: 600x400\\b").match(text).hasMatch(), geometry);
    // No window manager moves it, so it stands where the program put it.
    QVERIFY2(QRegularExpression("Position: 50,50\\b").match(text).hasMatch(), geometry);

    if (!quitKurvan())
        QFAIL(kurvanOutput().constData());
    QCOMPARE(m_kurvan.exitStatus(), QProcess::NormalExit);
    if (m_kurvan.exitCode() != 0)
        QFAIL(kurvanOutput().constData());
}

QTEST_GUILESS_MAIN(tst_E2E)
#include "tst_e2e.moc"
