#pragma once
// Fills a data location with generated users and taxpayers, fast: one transaction and a
// prepared insert per table.

#include <QString>

namespace pajak::bench {

enum class KeyOrder { Random, Sequential };

// Creates `directory` (if needed) and both table files in it (they must not exist yet), with
// `users` users and `taxpayers` taxpayers. Taxpayer NPWPs are 16-digit, zero-padded even
// numbers 2, 4, ..., 2 * taxpayers, inserted in random or in key order; odd numbers are free
// for later stores. Throws pajak::EDBEngineError on failure.
void generate(const QString& directory, qint64 users, qint64 taxpayers, KeyOrder order = KeyOrder::Random);

// The same on a wide location (names 60, amounts 15 digits): every taxpayer's amount has 15
// digits, and with `longNames` every tenth taxpayer's name 41 to 60 characters.
void generateWide(const QString& directory, qint64 users, qint64 taxpayers, bool longNames, KeyOrder order = KeyOrder::Random);

// The NPWP text of number `n`.
QString npwp(qint64 n);

} // namespace pajak::bench
