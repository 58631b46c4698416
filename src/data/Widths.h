#pragma once
// The widths of the fields an office may widen, as one value: a location's own (recorded in
// it), which the dialogs, the register's rules, the grids, the report and the exchange all
// take from here. A location is made with the designed widths unless it is made or upgraded
// wide. NPWP and Username keep their widths on every location.

#include <QString>

namespace pajak {

struct Widths {
    int userName = 15;     // tUser's Nama
    int taxpayerName = 15; // Nama Wajib Pajak
    int amount = 7;        // Jumlah Pajak, in digits
    int password = 10;     // the password as typed (what is stored is its hash)

    static Widths designed() { return {}; }
    // Full legal names and amounts up to Rp 999.999.999.999.999.
    static Widths wide() { return {40, 60, 15, 64}; }
    bool isWide() const { return !(*this == designed()); }

    // The width of the register's field `fieldName` ("Nama Wajib Pajak") under these widths;
    // 0 for a field whose width is not one of these.
    int of(const QString& fieldName) const
    {
        if (fieldName == QLatin1String("Nama")) return userName;
        if (fieldName == QLatin1String("Nama Wajib Pajak")) return taxpayerName;
        if (fieldName == QLatin1String("Jumlah Pajak")) return amount;
        if (fieldName == QLatin1String("Password")) return password;
        return 0;
    }

    // Takes column `column`'s declared width `declared` when it is that field's wide one: only
    // the designed and the wide widths are a location's (the password then follows the
    // names: passwordFor).
    void takeDeclared(const QString& column, int declared)
    {
        if (column == QLatin1String("Nama") && declared == wide().userName) userName = declared;
        if (column == QLatin1String("Nama Wajib Pajak") && declared == wide().taxpayerName) taxpayerName = declared;
        if (column == QLatin1String("Jumlah Pajak") && declared == wide().amount) amount = declared;
    }

    // The typed password's width on a location whose users' names are `userName` wide: the
    // hash column is as wide on every location, so the names tell.
    static int passwordFor(int userName);

    friend bool operator==(const Widths&, const Widths&) = default;
};

// The widths of the location alias `alias` names, as its tables declare them: the designed
// ones for a location made as designed, and when the location cannot be read (opening its
// views then says why). A wide location's typed password is 64 characters, its hash stored
// as on any location. Read once per alias and process: a location is widened while no
// program has it open.
Widths widthsOf(const QString& alias);
// Forgets what widthsOf() read (after this process widened a location).
void forgetWidths();

} // namespace pajak
