// SPDX-FileCopyrightText: 2026 The Kurvan developers
// SPDX-License-Identifier: MIT

// A leak of our own, for the test that LeakSanitizer still reports one: the
// suppressions in lsan.supp excuse only what system libraries keep until exit,
// never an object that Kurvan's code allocates and loses, a QObject included.
#include <QCoreApplication>
#include <QObject>

namespace {
// Out of line, so that no register or stack slot of main still points at it.
[[gnu::noinline]] void loseObject()
{
    auto *orphan = new QObject;
    orphan->setObjectName(QStringLiteral("lost"));
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    loseObject();
    return 0;
}
