// SPDX-FileCopyrightText: 2026 The Kurvan developers
// SPDX-License-Identifier: MIT

#ifndef TESTUMGEBUNG_H
#define TESTUMGEBUNG_H

// What the test programs set for themselves, so that each gives the same result
// through CTest and run on its own, on a headless machine or in a desktop session.

#include <QApplication>
#include <QByteArrayList>
#include <QString>
#include <QTest>

namespace testumgebung {

// What a desktop session sets that decides where Qt opens a window and how it
// scales, themes and draws it; a test names the platform it needs itself. The
// names come from tests/session_variables.txt, which the scripts read too.
QByteArrayList sessionVariables();

// Before the application exists: the offscreen platform, none of the session's
// settings, and Qt's own dialogs, which the tests drive.
void prepareWidgetTest();

// Once it exists: the font the text checks were written for, from its file.
void setTestFont();
bool testFontLoaded();
QString testFontMissing();

} // namespace testumgebung

// QTEST_MAIN, with the test's own platform set first and its font once the application exists.
#define KURVAN_TEST_MAIN(TestObject)                                                               \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        testumgebung::prepareWidgetTest();                                                         \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        testumgebung::setTestFont();                                                               \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

// Before a check that depends on the glyphs of the test font: it cannot hold with another
// one. Configuring finds the font's file, so a font that does not load fails the check
// rather than skip it; checks that need no text come before this.
#define KURVAN_REQUIRE_TEST_FONT()                                                                 \
    do {                                                                                           \
        if (!testumgebung::testFontLoaded())                                                       \
            QFAIL(qPrintable(testumgebung::testFontMissing()));                                    \
    } while (false)

#endif
