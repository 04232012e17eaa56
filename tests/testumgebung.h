#ifndef TESTUMGEBUNG_H
#define TESTUMGEBUNG_H

// What the test programs set for themselves, so that each gives the same result
// through CTest and run on its own, on a headless machine or in a desktop session.

#include <QApplication>
#include <QString>
#include <QTest>

namespace testumgebung {

// What a desktop session sets that decides where Qt opens a window and how it
// scales, themes and draws it; a test names the platform it needs itself.
inline constexpr const char *sessionVariables[] = {
    "QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR",
    "QT_SCREEN_SCALE_FACTORS", "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_FONT_DPI",
    "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING", "QT_USE_PHYSICAL_DPI",
    "QT_DEVICE_PIXEL_RATIO", "QT_IM_MODULE", "XMODIFIERS", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE",
    "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
    "DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"};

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

// For a check that depends on the glyphs of the test font: it cannot hold with another one.
#define KURVAN_REQUIRE_TEST_FONT()                                                                 \
    do {                                                                                           \
        if (!testumgebung::testFontLoaded())                                                       \
            QSKIP(qPrintable(testumgebung::testFontMissing()));                                    \
    } while (false)

#endif
