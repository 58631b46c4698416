#pragma once
// Makes every Qt warning fail the running test. Qt reports many faults only as a warning
// and goes on: a handler bound by name in a window's definition that no longer exists, a
// connection to a missing signal, a widget used wrongly. Call in init(), before anything
// that may warn is made. What the offscreen platform says it cannot do ("This plugin does
// not support ...") is the test platform's limit, not a fault, and is let through.

#include <QRegularExpression>
#include <QTest>

inline void failOnQtWarnings() { QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!This plugin does not support )"))); }
