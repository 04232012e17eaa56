// SPDX-FileCopyrightText: 2026 The Kurvan developers
// SPDX-License-Identifier: MIT

#include "testumgebung.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace {
bool fontLoaded = false;
}

QByteArrayList testumgebung::sessionVariables()
{
    return QByteArray(KURVAN_SESSION_VARIABLES).split(' ');
}

void testumgebung::prepareWidgetTest()
{
    for (const QByteArray &name : sessionVariables())
        qunsetenv(name.constData());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

void testumgebung::setTestFont()
{
    const QStringList families =
        QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(QStringLiteral(KURVAN_TEST_FONT)));
    if (families.isEmpty())
        return;
    // The size Qt gives widgets when nothing else is set, as the checks were written.
    QFont font(families.first(), 9);
    // Grey glyph edges and slight hinting, whatever the desktop's fontconfig asks for.
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    QApplication::setFont(font);
    fontLoaded = QFontInfo(QApplication::font()).family() == families.first();
}

bool testumgebung::testFontLoaded()
{
    return fontLoaded;
}

QString testumgebung::testFontMissing()
{
    return QStringLiteral("needs the font " KURVAN_TEST_FONT " (Debian package fonts-dejavu-core)");
}

// The sanitizers' settings, the same under CTest and when a test is run on its own;
// the environment still overrides them.
extern "C" const char *__asan_default_options()
{
    return KURVAN_ASAN_OPTIONS;
}

extern "C" const char *__lsan_default_options()
{
    return KURVAN_LSAN_OPTIONS;
}

extern "C" const char *__ubsan_default_options()
{
    return KURVAN_UBSAN_OPTIONS;
}
