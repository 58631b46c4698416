<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The program's own messages in Indonesian: the data layer's and the data tool's texts,
     written in English in the source and marked with pajak::text("..."), context "pajak".
     A source must match the code to the character; placeholders (%1, %2) stay as they are.
     scripts/check-translations.sh lists the texts that have none yet. -->
<TS version="2.1" language="id_ID" sourcelanguage="en">
<context>
    <name>pajak</name>
    <message>
        <source> (run: pajak-data check)</source>
        <translation> (jalankan: pajak-data check)</translation>
    </message>
    <message>
        <source> and </source>
        <translation> dan </translation>
    </message>
    <message>
        <source>%1 '%2' (%3, record %4) is already in table %5</source>
        <translation>%1 '%2' (%3, data ke-%4) sudah ada di tabel %5</translation>
    </message>
    <message>
        <source>%1 '%2' is in %3 twice (the second time in record %4)</source>
        <translation>%1 '%2' ada dua kali di %3 (yang kedua pada data ke-%4)</translation>
    </message>
    <message>
        <source>%1 (alias '%2')</source>
        <translation>%1 (alias '%2')</translation>
    </message>
    <message>
        <source>%1 (refused: %2)</source>
        <translation>%1 (ditolak: %2)</translation>
    </message>
    <message>
        <source>%1 (usage: pajak-data %2)</source>
        <translation>%1 (cara pakai: pajak-data %2)</translation>
    </message>
    <message>
        <source>%1 exists and is not a directory</source>
        <translation>%1 sudah ada dan bukan direktori</translation>
    </message>
    <message>
        <source>%1 is not a directory</source>
        <translation>%1 bukan direktori</translation>
    </message>
    <message>
        <source>%1 is the data location itself, not a backup</source>
        <translation>%1 adalah lokasi data itu sendiri, bukan cadangan</translation>
    </message>
    <message>
        <source>%1 is the data location itself; back up into another directory</source>
        <translation>%1 adalah lokasi data itu sendiri; cadangkan ke direktori lain</translation>
    </message>
    <message>
        <source>%1 is the data location of alias '%2' itself; move the old files into a directory of their own and import them from there</source>
        <translation>%1 adalah lokasi data alias '%2' itu sendiri; pindahkan berkas lama ke direktori tersendiri lalu impor dari sana</translation>
    </message>
    <message>
        <source>%1 is the data location of alias '%2'; back up into a directory of its own</source>
        <translation>%1 adalah lokasi data alias '%2'; cadangkan ke direktori tersendiri</translation>
    </message>
    <message>
        <source>%1 of %2 records</source>
        <translation>%1 dari %2 data</translation>
    </message>
    <message>
        <source>%1 records</source>
        <translation>%1 data</translation>
    </message>
    <message>
        <source>%1, line %2: %3; nothing was changed</source>
        <translation>%1, baris %2: %3; tidak ada yang diubah</translation>
    </message>
    <message>
        <source>%1, line %2: '%3' is not an NPWP of 15 digits; nothing was changed</source>
        <translation>%1, baris %2: '%3' bukan NPWP 15 digit; tidak ada yang diubah</translation>
    </message>
    <message>
        <source>%1, line %2: a quote is not closed; nothing was changed</source>
        <translation>%1, baris %2: tanda kutip tidak ditutup; tidak ada yang diubah</translation>
    </message>
    <message>
        <source>%1, line %2: expected one NPWP; nothing was changed</source>
        <translation>%1, baris %2: seharusnya satu NPWP; tidak ada yang diubah</translation>
    </message>
    <message>
        <source>%1, line %2: expected two fields, the old NPWP and the new one; nothing was changed</source>
        <translation>%1, baris %2: seharusnya dua kolom, NPWP lama dan yang baru; tidak ada yang diubah</translation>
    </message>
    <message>
        <source>%1, record with %2 '%3': %4; nothing was copied</source>
        <translation>%1, data dengan %2 '%3': %4; tidak ada yang disalin</translation>
    </message>
    <message>
        <source>%1, the location of alias '%2', is not a directory</source>
        <translation>%1, lokasi alias '%2', bukan direktori</translation>
    </message>
    <message>
        <source>%1: %2 of %3 records</source>
        <translation>%1: %2 dari %3 data</translation>
    </message>
    <message>
        <source>%1: %2 of %3 records (%4%)</source>
        <translation>%1: %2 dari %3 data (%4%)</translation>
    </message>
    <message>
        <source>%1: %2 pages, %3 records</source>
        <translation>%1: %2 halaman, %3 data</translation>
    </message>
    <message>
        <source>%1: %2 records to copy</source>
        <translation>%1: %2 data akan disalin</translation>
    </message>
    <message>
        <source>%1: %2 records, ok</source>
        <translation>%1: %2 data, baik</translation>
    </message>
    <message>
        <source>%1: %2 records, ok (on %3)</source>
        <translation>%1: %2 data, baik (di %3)</translation>
    </message>
    <message>
        <source>%1: already current, not changed</source>
        <translation>%1: sudah mutakhir, tidak diubah</translation>
    </message>
    <message>
        <source>%1: Cannot perform this operation on a closed dataset</source>
        <translation>%1: Operasi ini tidak dapat dilakukan pada dataset yang tertutup</translation>
    </message>
    <message>
        <source>%1: disk full</source>
        <translation>%1: disk penuh</translation>
    </message>
    <message>
        <source>%1: exported %2 records to %3</source>
        <translation>%1: %2 data diekspor ke %3</translation>
    </message>
    <message>
        <source>%1: Field '%2' is %3 characters long; in table %4 it holds %5</source>
        <translation>%1: Kolom '%2' panjangnya %3 karakter; di tabel %4 kolom itu memuat %5</translation>
    </message>
    <message>
        <source>%1: Field '%2' not found</source>
        <translation>%1: Kolom '%2' tidak ditemukan</translation>
    </message>
    <message>
        <source>%1: has %2 fields, table %3 has %4</source>
        <translation>%1: memiliki %2 kolom, tabel %3 memiliki %4</translation>
    </message>
    <message>
        <source>%1: imported %2 records from %3</source>
        <translation>%1: %2 data diimpor dari %3</translation>
    </message>
    <message>
        <source>%1: name index added</source>
        <translation>%1: indeks nama ditambahkan</translation>
    </message>
    <message>
        <source>%1: name index added, %2 records indexed</source>
        <translation>%1: indeks nama ditambahkan, %2 data diindeks</translation>
    </message>
    <message>
        <source>%1: name index already present, not changed</source>
        <translation>%1: indeks nama sudah ada, tidak diubah</translation>
    </message>
    <message>
        <source>%1: no old table file in %2, nothing imported</source>
        <translation>%1: tidak ada berkas tabel lama di %2, tidak ada yang diimpor</translation>
    </message>
    <message>
        <source>%1: the name index is out of step with the records (%2 indexed, %3 records); run pajak-data upgrade</source>
        <translation>%1: indeks nama tidak selaras dengan data (%2 diindeks, %3 data); jalankan pajak-data upgrade</translation>
    </message>
    <message>
        <source>%1: the name index is out of step with the records (%2); run pajak-data upgrade</source>
        <translation>%1: indeks nama tidak selaras dengan data (%2); jalankan pajak-data upgrade</translation>
    </message>
    <message>
        <source>%1: the table is locked by another program</source>
        <translation>%1: tabel dikunci oleh program lain</translation>
    </message>
    <message>
        <source>%1: Type mismatch for field '%2', expecting: String actual: %3</source>
        <translation>%1: Jenis kolom '%2' tidak cocok, seharusnya: String, sebenarnya: %3</translation>
    </message>
    <message>
        <source>%1: unknown option '%2' (a name beginning with '-' is written ./%2)</source>
        <translation>%1: opsi '%2' tidak dikenal (nama yang diawali '-' ditulis ./%2)</translation>
    </message>
    <message>
        <source>%1: widened %2, %3 records kept</source>
        <translation>%1: %2 dilebarkan, %3 data dipertahankan</translation>
    </message>
    <message>
        <source>'%1' failed</source>
        <translation>'%1' gagal</translation>
    </message>
    <message>
        <source>'%1' from %2 to %3</source>
        <translation>'%1' dari %2 menjadi %3</translation>
    </message>
    <message>
        <source>(invalid location)</source>
        <translation>(lokasi tidak sah)</translation>
    </message>
    <message>
        <source>... and %1 more</source>
        <translation>... dan %1 lagi</translation>
    </message>
    <message>
        <source>... and more than %1 more</source>
        <translation>... dan lebih dari %1 lagi</translation>
    </message>
    <message>
        <source>100 or more</source>
        <translation>100 atau lebih</translation>
    </message>
    <message>
        <source>: Cannot perform this operation on a closed dataset</source>
        <translation>: Operasi ini tidak dapat dilakukan pada dataset yang tertutup</translation>
    </message>
    <message>
        <source>: Cannot perform this operation on an open dataset</source>
        <translation>: Operasi ini tidak dapat dilakukan pada dataset yang terbuka</translation>
    </message>
    <message>
        <source>: disk full</source>
        <translation>: disk penuh</translation>
    </message>
    <message>
        <source>: Field '%1' is not in the field list</source>
        <translation>: Kolom '%1' tidak ada dalam daftar kolom</translation>
    </message>
    <message>
        <source>: Field '%1' not found</source>
        <translation>: Kolom '%1' tidak ditemukan</translation>
    </message>
    <message>
        <source>: List index out of bounds (%1)</source>
        <translation>: Indeks daftar di luar batas (%1)</translation>
    </message>
    <message>
        <source>: No table file given (TableName is empty)</source>
        <translation>: Tidak ada berkas tabel yang diberikan (TableName kosong)</translation>
    </message>
    <message>
        <source>: the table is locked by another program</source>
        <translation>: tabel dikunci oleh program lain</translation>
    </message>
    <message>
        <source>; nothing of the unfinished change was stored</source>
        <translation>; tidak ada bagian dari perubahan yang belum selesai itu yang tersimpan</translation>
    </message>
    <message>
        <source>; the record was not stored</source>
        <translation>; data tidak tersimpan</translation>
    </message>
    <message>
        <source>A bulk load for %1 needs an open transaction</source>
        <translation>Pemuatan massal untuk %1 memerlukan transaksi yang terbuka</translation>
    </message>
    <message>
        <source>a part of the path is not a directory</source>
        <translation>sebagian dari jalurnya bukan direktori</translation>
    </message>
    <message>
        <source>a taxpayer with the new NPWP '%1' is already stored</source>
        <translation>wajib pajak dengan NPWP baru '%1' sudah tersimpan</translation>
    </message>
    <message>
        <source>A text is too long for its field in table %1: %2</source>
        <translation>Sebuah teks terlalu panjang untuk kolomnya di tabel %1: %2</translation>
    </message>
    <message>
        <source>A transaction is already open for %1</source>
        <translation>Sebuah transaksi sudah terbuka untuk %1</translation>
    </message>
    <message>
        <source>A value in table %1 is wider than its field on the server (%2); nothing was copied</source>
        <translation>Sebuah nilai di tabel %1 lebih lebar daripada kolomnya di server (%2); tidak ada yang disalin</translation>
    </message>
    <message>
        <source>Added the change notification to table %1</source>
        <translation>Pemberitahuan perubahan ditambahkan ke tabel %1</translation>
    </message>
    <message>
        <source>Alias %1 -&gt; %2</source>
        <translation>Alias %1 -&gt; %2</translation>
    </message>
    <message>
        <source>alias %1 already points to %2; kept it (change it with: pajak-data alias set %1 %3)</source>
        <translation>alias %1 sudah menunjuk ke %2; dipertahankan (ubah dengan: pajak-data alias set %1 %3)</translation>
    </message>
    <message>
        <source>alias %1 already points to %2; kept it (change it with: pajak-data alias set %1 DIR)</source>
        <translation>alias %1 sudah menunjuk ke %2; dipertahankan (ubah dengan: pajak-data alias set %1 DIR)</translation>
    </message>
    <message>
        <source>alias %1 already points to %2; kept it (change it with: pajak-data alias set %1 URI)</source>
        <translation>alias %1 sudah menunjuk ke %2; dipertahankan (ubah dengan: pajak-data alias set %1 URI)</translation>
    </message>
    <message>
        <source>alias %1 points to the database server %2: back it up with the server's own tool, for example: pg_dump --format=custom --file=pajak.dump "URI" (see the README, "Several desks")</source>
        <translation>alias %1 menunjuk ke server basis data %2: cadangkan dengan alat server itu sendiri, misalnya: pg_dump --format=custom --file=pajak.dump "URI" (lihat README, "Several desks")</translation>
    </message>
    <message>
        <source>alias %1 points to the database server %2: restore a server backup with pg_restore, for example: pg_restore --dbname="URI" --clean --if-exists pajak.dump (see the README, "Several desks")</source>
        <translation>alias %1 menunjuk ke server basis data %2: pulihkan cadangan server dengan pg_restore, misalnya: pg_restore --dbname="URI" --clean --if-exists pajak.dump (lihat README, "Several desks")</translation>
    </message>
    <message>
        <source>alias %1 uses driver '%2'; kept it, but only 'sqlite' is supported</source>
        <translation>alias %1 memakai driver '%2'; dipertahankan, tetapi hanya 'sqlite' yang didukung</translation>
    </message>
    <message>
        <source>Alias '%1' is not defined (looked in %2)</source>
        <translation>Alias '%1' belum ditetapkan (dicari di %2)</translation>
    </message>
    <message>
        <source>alias '%1' is not defined (looked in %2)</source>
        <translation>alias '%1' belum ditetapkan (dicari di %2)</translation>
    </message>
    <message>
        <source>Alias '%1' names no directory (%2)</source>
        <translation>Alias '%1' tidak menyebut direktori (%2)</translation>
    </message>
    <message>
        <source>Alias '%1' names no server (%2)</source>
        <translation>Alias '%1' tidak menyebut server (%2)</translation>
    </message>
    <message>
        <source>Alias '%1' points to a database server, not a directory (%2)</source>
        <translation>Alias '%1' menunjuk ke server basis data, bukan ke direktori (%2)</translation>
    </message>
    <message>
        <source>Alias '%1' uses driver '%2'; only 'sqlite' and 'postgresql' are supported (%3)</source>
        <translation>Alias '%1' memakai driver '%2'; hanya 'sqlite' dan 'postgresql' yang didukung (%3)</translation>
    </message>
    <message>
        <source>alias needs: list | show NAME | set NAME DIR | remove NAME</source>
        <translation>alias memerlukan: list | show NAME | set NAME DIR | remove NAME</translation>
    </message>
    <message>
        <source>Aliases %1 and %2 are the same location; nothing to copy</source>
        <translation>Alias %1 dan %2 adalah lokasi yang sama; tidak ada yang perlu disalin</translation>
    </message>
    <message>
        <source>An alias name cannot be empty</source>
        <translation>Nama alias tidak boleh kosong</translation>
    </message>
    <message>
        <source>An alias needs a directory; an empty one is not allowed</source>
        <translation>Alias memerlukan direktori; direktori kosong tidak diperbolehkan</translation>
    </message>
    <message>
        <source>Backed up %1 (%2) to %3</source>
        <translation>%1 (%2) dicadangkan ke %3</translation>
    </message>
    <message>
        <source>default</source>
        <translation>bawaan</translation>
    </message>
    <message>
        <source>KEY: line1 line2 line3 line4 head paper; the paper: A4, F4 or Letter</source>
        <translation>KEY: line1 line2 line3 line4 head paper; kertasnya: A4, F4 atau Letter</translation>
    </message>
    <message>
        <source>Restored %1 (%2) from %3</source>
        <translation>%1 (%2) dipulihkan dari %3</translation>
    </message>
    <message>
        <source>set</source>
        <translation>diatur</translation>
    </message>
    <message>
        <source>The data location %1 lies on a network file system (%2): table files there can be damaged when two desks store at once. Keep the table files on this computer's own disk, or set up a database server for several desks (pajak-data init postgresql://SERVER/DATABASE; see "Several desks" in the README)</source>
        <translation>Lokasi data %1 berada di sistem berkas jaringan (%2): berkas tabel di sana dapat rusak bila dua meja menyimpan bersamaan. Simpan berkas tabel di disk komputer ini sendiri, atau siapkan server basis data untuk beberapa meja (pajak-data init postgresql://SERVER/DATABASE; lihat "Several desks" di README)</translation>
    </message>
    <message>
        <source>the server closed the connection: it may have been stopped or restarted</source>
        <translation>server menutup sambungan: server mungkin dihentikan atau dijalankan ulang</translation>
    </message>
    <message>
        <source>the server did not answer in time: it, or the network to it, is down or slow</source>
        <translation>server tidak menjawab pada waktunya: server atau jaringan ke sana mati atau lambat</translation>
    </message>
    <message>
        <source>the server refused the connection: it is not running, or not at this address and port</source>
        <translation>server menolak sambungan: server tidak berjalan, atau tidak berada di alamat dan port ini</translation>
    </message>
    <message>
        <source>the server refused the password of this desk's user (kept in the user's password file, ~/.pgpass)</source>
        <translation>server menolak kata sandi pengguna meja ini (disimpan di berkas kata sandi pengguna, ~/.pgpass)</translation>
    </message>
    <message>
        <source>the server's name is not known here: check the name in the data location and the network</source>
        <translation>nama server tidak dikenal di sini: periksa nama di lokasi data dan jaringannya</translation>
    </message>
    <message>
        <source>usage: pajak-data %1</source>
        <translation>cara pakai: pajak-data %1</translation>
    </message>
    <message>
        <source>When</source>
        <translation>Waktu</translation>
    </message>
    <message>
        <source>Who</source>
        <translation>Oleh</translation>
    </message>
    <message>
        <source>Table</source>
        <translation>Tabel</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>Kunci</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>Jenis</translation>
    </message>
    <message>
        <source>Field</source>
        <translation>Kolom</translation>
    </message>
    <message>
        <source>Before</source>
        <translation>Sebelum</translation>
    </message>
    <message>
        <source>After</source>
        <translation>Sesudah</translation>
    </message>
    <message>
        <source>Backup directory %1 does not exist</source>
        <translation>Direktori cadangan %1 tidak ada</translation>
    </message>
    <message>
        <source>backup needs one directory</source>
        <translation>backup memerlukan satu direktori</translation>
    </message>
    <message>
        <source>block %1 cannot be read</source>
        <translation>blok %1 tidak dapat dibaca</translation>
    </message>
    <message>
        <source>block %1 has an impossible record count</source>
        <translation>blok %1 memiliki jumlah data yang mustahil</translation>
    </message>
    <message>
        <source>Brought the change log %1 on %2 up to date: desks' stores no longer wait for each other</source>
        <translation>Log perubahan %1 di %2 dimutakhirkan: penyimpanan dari meja-meja tidak lagi saling menunggu</translation>
    </message>
    <message>
        <source>Brought the change trigger of table %1 up to date</source>
        <translation>Pemicu perubahan tabel %1 dimutakhirkan</translation>
    </message>
    <message>
        <source>Brought the change trigger on %1 up to date</source>
        <translation>Pemicu perubahan di %1 dimutakhirkan</translation>
    </message>
    <message>
        <source>Cannot add the name index to table file %1: %2 (%3)</source>
        <translation>Tidak dapat menambahkan indeks nama ke berkas tabel %1: %2 (%3)</translation>
    </message>
    <message>
        <source>cannot be opened</source>
        <translation>tidak dapat dibuka</translation>
    </message>
    <message>
        <source>cannot be read</source>
        <translation>tidak dapat dibaca</translation>
    </message>
    <message>
        <source>cannot be read: %1</source>
        <translation>tidak dapat dibaca: %1</translation>
    </message>
    <message>
        <source>cannot be written</source>
        <translation>tidak dapat ditulis</translation>
    </message>
    <message>
        <source>Cannot begin storing</source>
        <translation>Tidak dapat mulai menyimpan</translation>
    </message>
    <message>
        <source>Cannot close %1: %2</source>
        <translation>Tidak dapat menutup %1: %2</translation>
    </message>
    <message>
        <source>cannot commit</source>
        <translation>tidak dapat menyelesaikan penyimpanan</translation>
    </message>
    <message>
        <source>Cannot connect to the database server %1 for %2: %3</source>
        <translation>Tidak dapat terhubung ke server basis data %1 untuk %2: %3</translation>
    </message>
    <message>
        <source>Cannot connect to the database server %1 for %2: it did not answer a moment ago (%3); try again shortly</source>
        <translation>Tidak dapat terhubung ke server basis data %1 untuk %2: server tidak menjawab beberapa saat lalu (%3); coba lagi sebentar lagi</translation>
    </message>
    <message>
        <source>Cannot copy into %1: %2</source>
        <translation>Tidak dapat menyalin ke %1: %2</translation>
    </message>
    <message>
        <source>cannot count the records: %1</source>
        <translation>data tidak dapat dihitung: %1</translation>
    </message>
    <message>
        <source>Cannot create %1: %2</source>
        <translation>Tidak dapat membuat %1: %2</translation>
    </message>
    <message>
        <source>Cannot create directory %1</source>
        <translation>Tidak dapat membuat direktori %1</translation>
    </message>
    <message>
        <source>Cannot create directory %1: %2</source>
        <translation>Tidak dapat membuat direktori %1: %2</translation>
    </message>
    <message>
        <source>Cannot create table file %1: %2</source>
        <translation>Tidak dapat membuat berkas tabel %1: %2</translation>
    </message>
    <message>
        <source>Cannot create the configuration directory %1</source>
        <translation>Tidak dapat membuat direktori konfigurasi %1</translation>
    </message>
    <message>
        <source>cannot create the index</source>
        <translation>tidak dapat membuat indeks</translation>
    </message>
    <message>
        <source>cannot drop the old index</source>
        <translation>tidak dapat menghapus indeks lama</translation>
    </message>
    <message>
        <source>Cannot flush %1 to disk: %2</source>
        <translation>Tidak dapat menuliskan %1 ke disk: %2</translation>
    </message>
    <message>
        <source>Cannot hash the password: out of memory</source>
        <translation>Tidak dapat membuat hash kata sandi: memori habis</translation>
    </message>
    <message>
        <source>cannot index the records</source>
        <translation>tidak dapat mengindeks data</translation>
    </message>
    <message>
        <source>Cannot initialise libsodium</source>
        <translation>Tidak dapat menyiapkan libsodium</translation>
    </message>
    <message>
        <source>Cannot keep %1, record %2 in a temporary table</source>
        <translation>Tidak dapat menyimpan sementara %1, data ke-%2 di tabel sementara</translation>
    </message>
    <message>
        <source>cannot lock it</source>
        <translation>tidak dapat menguncinya</translation>
    </message>
    <message>
        <source>Cannot make a temporary directory: %1</source>
        <translation>Tidak dapat membuat direktori sementara: %1</translation>
    </message>
    <message>
        <source>Cannot make a temporary table</source>
        <translation>Tidak dapat membuat tabel sementara</translation>
    </message>
    <message>
        <source>Cannot open %1</source>
        <translation>Tidak dapat membuka %1</translation>
    </message>
    <message>
        <source>Cannot open %1: %2</source>
        <translation>Tidak dapat membuka %1: %2</translation>
    </message>
    <message>
        <source>cannot open it</source>
        <translation>tidak dapat membukanya</translation>
    </message>
    <message>
        <source>Cannot open old table file %1: %2</source>
        <translation>Tidak dapat membuka berkas tabel lama %1: %2</translation>
    </message>
    <message>
        <source>Cannot open old table file %1: out of memory</source>
        <translation>Tidak dapat membuka berkas tabel lama %1: memori habis</translation>
    </message>
    <message>
        <source>Cannot open table %1 on %2: %3</source>
        <translation>Tidak dapat membuka tabel %1 di %2: %3</translation>
    </message>
    <message>
        <source>Cannot open table file %1</source>
        <translation>Tidak dapat membuka berkas tabel %1</translation>
    </message>
    <message>
        <source>Cannot open table file %1: %2</source>
        <translation>Tidak dapat membuka berkas tabel %1: %2</translation>
    </message>
    <message>
        <source>Cannot open table file %1: disk full</source>
        <translation>Tidak dapat membuka berkas tabel %1: disk penuh</translation>
    </message>
    <message>
        <source>Cannot open table file %1: the file system is read-only</source>
        <translation>Tidak dapat membuka berkas tabel %1: sistem berkas hanya-baca</translation>
    </message>
    <message>
        <source>Cannot perform this operation on a closed dataset</source>
        <translation>Operasi ini tidak dapat dilakukan pada dataset yang tertutup</translation>
    </message>
    <message>
        <source>Cannot prepare a statement for %1: %2</source>
        <translation>Tidak dapat menyiapkan perintah untuk %1: %2</translation>
    </message>
    <message>
        <source>Cannot print: the output device cannot be opened</source>
        <translation>Tidak dapat mencetak: perangkat keluaran tidak dapat dibuka</translation>
    </message>
    <message>
        <source>Cannot reach directory %1 of alias '%2': %3</source>
        <translation>Tidak dapat menjangkau direktori %1 dari alias '%2': %3</translation>
    </message>
    <message>
        <source>Cannot reach table file %1: %2</source>
        <translation>Tidak dapat menjangkau berkas tabel %1: %2</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>Tidak dapat membaca %1: %2</translation>
    </message>
    <message>
        <source>cannot read it</source>
        <translation>tidak dapat membacanya</translation>
    </message>
    <message>
        <source>cannot read its structure</source>
        <translation>tidak dapat membaca strukturnya</translation>
    </message>
    <message>
        <source>Cannot read old table file %1: %2</source>
        <translation>Tidak dapat membaca berkas tabel lama %1: %2</translation>
    </message>
    <message>
        <source>Cannot read table %1</source>
        <translation>Tidak dapat membaca tabel %1</translation>
    </message>
    <message>
        <source>Cannot read table %1: %2</source>
        <translation>Tidak dapat membaca tabel %1: %2</translation>
    </message>
    <message>
        <source>Cannot read table file %1</source>
        <translation>Tidak dapat membaca berkas tabel %1</translation>
    </message>
    <message>
        <source>Cannot read table file %1: %2</source>
        <translation>Tidak dapat membaca berkas tabel %1: %2</translation>
    </message>
    <message>
        <source>Cannot read the alias file %1</source>
        <translation>Tidak dapat membaca berkas alias %1</translation>
    </message>
    <message>
        <source>Cannot read the alias file %1: %2</source>
        <translation>Tidak dapat membaca berkas alias %1: %2</translation>
    </message>
    <message>
        <source>Cannot read the alias file %1: it is a directory</source>
        <translation>Tidak dapat membaca berkas alias %1: itu sebuah direktori</translation>
    </message>
    <message>
        <source>Cannot read the alias file %1: it is not a file</source>
        <translation>Tidak dapat membaca berkas alias %1: itu bukan berkas</translation>
    </message>
    <message>
        <source>Cannot read the alias file %1: it is not a text file</source>
        <translation>Tidak dapat membaca berkas alias %1: itu bukan berkas teks</translation>
    </message>
    <message>
        <source>Cannot read the alias file %1: it is too large to be an alias file</source>
        <translation>Tidak dapat membaca berkas alias %1: terlalu besar untuk sebuah berkas alias</translation>
    </message>
    <message>
        <source>Cannot read the alias file %1: line %2 is neither [NAME] nor KEY=VALUE</source>
        <translation>Tidak dapat membaca berkas alias %1: baris %2 bukan [NAMA] dan bukan KUNCI=NILAI</translation>
    </message>
    <message>
        <source>cannot read the records</source>
        <translation>tidak dapat membaca data</translation>
    </message>
    <message>
        <source>Cannot remove %1: %2</source>
        <translation>Tidak dapat menghapus %1: %2</translation>
    </message>
    <message>
        <source>Cannot remove alias '%1' from %2</source>
        <translation>Tidak dapat menghapus alias '%1' dari %2</translation>
    </message>
    <message>
        <source>Cannot rename %1 to %2: %3</source>
        <translation>Tidak dapat mengganti nama %1 menjadi %2: %3</translation>
    </message>
    <message>
        <source>Cannot restore</source>
        <translation>Tidak dapat memulihkan</translation>
    </message>
    <message>
        <source>Cannot set up table file %1</source>
        <translation>Tidak dapat menyiapkan berkas tabel %1</translation>
    </message>
    <message>
        <source>Cannot store %1 into table %2: %3</source>
        <translation>Tidak dapat menyimpan %1 ke tabel %2: %3</translation>
    </message>
    <message>
        <source>Cannot store %1, record %2 into table %3</source>
        <translation>Tidak dapat menyimpan %1, data ke-%2 ke tabel %3</translation>
    </message>
    <message>
        <source>Cannot store into table %1</source>
        <translation>Tidak dapat menyimpan ke tabel %1</translation>
    </message>
    <message>
        <source>Cannot store into table file %1</source>
        <translation>Tidak dapat menyimpan ke berkas tabel %1</translation>
    </message>
    <message>
        <source>Cannot store the record in table %1: %2</source>
        <translation>Tidak dapat menyimpan data di tabel %1: %2</translation>
    </message>
    <message>
        <source>Cannot store the record in table %1: the data location %2 is on a read-only medium</source>
        <translation>Tidak dapat menyimpan data di tabel %1: lokasi data %2 berada di media hanya-baca</translation>
    </message>
    <message>
        <source>Cannot store the records</source>
        <translation>Tidak dapat menyimpan data</translation>
    </message>
    <message>
        <source>Cannot store the records in table %1</source>
        <translation>Tidak dapat menyimpan data di tabel %1</translation>
    </message>
    <message>
        <source>Cannot upgrade table file %1: %2 (%3)</source>
        <translation>Tidak dapat memperbarui berkas tabel %1: %2 (%3)</translation>
    </message>
    <message>
        <source>Cannot write %1</source>
        <translation>Tidak dapat menulis %1</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>Tidak dapat menulis %1: %2</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>tidak dapat menulis %1: %2</translation>
    </message>
    <message>
        <source>Cannot write %1: directory %2 does not exist</source>
        <translation>Tidak dapat menulis %1: direktori %2 tidak ada</translation>
    </message>
    <message>
        <source>cannot write %1: directory %2 does not exist</source>
        <translation>tidak dapat menulis %1: direktori %2 tidak ada</translation>
    </message>
    <message>
        <source>Cannot write %1: it is a directory</source>
        <translation>Tidak dapat menulis %1: itu sebuah direktori</translation>
    </message>
    <message>
        <source>Cannot write %1: out of memory</source>
        <translation>Tidak dapat menulis %1: memori habis</translation>
    </message>
    <message>
        <source>Cannot write %1: table %2 has %3 records, more than a sheet's %4 rows hold</source>
        <translation>Tidak dapat menulis %1: tabel %2 memiliki %3 data, lebih banyak daripada %4 baris yang muat dalam satu lembar kerja</translation>
    </message>
    <message>
        <source>Cannot write %1: the name must end in .csv or .xlsx</source>
        <translation>Tidak dapat menulis %1: nama berkas harus berakhiran .csv atau .xlsx</translation>
    </message>
    <message>
        <source>Cannot write alias '%1' to %2%3</source>
        <translation>Tidak dapat menulis alias '%1' ke %2%3</translation>
    </message>
    <message>
        <source>Cannot write table %1: input/output error (%2)</source>
        <translation>Tidak dapat menulis tabel %1: kesalahan masukan/keluaran (%2)</translation>
    </message>
    <message>
        <source>Cannot write table file %1</source>
        <translation>Tidak dapat menulis berkas tabel %1</translation>
    </message>
    <message>
        <source>changed</source>
        <translation>diubah</translation>
    </message>
    <message>
        <source>check takes no arguments</source>
        <translation>check tidak menerima argumen</translation>
    </message>
    <message>
        <source>check-password needs one USERNAME</source>
        <translation>check-password memerlukan satu USERNAME</translation>
    </message>
    <message>
        <source>contains a bidirectional override</source>
        <translation>mengandung karakter pembalik arah teks</translation>
    </message>
    <message>
        <source>contains a control character</source>
        <translation>mengandung karakter kendali</translation>
    </message>
    <message>
        <source>Copied both tables from %1 (%2) to %3 (%4)</source>
        <translation>Kedua tabel disalin dari %1 (%2) ke %3 (%4)</translation>
    </message>
    <message>
        <source>copy needs: copy FROM TO (two aliases)</source>
        <translation>copy memerlukan: copy FROM TO (dua alias)</translation>
    </message>
    <message>
        <source>Created directory %1</source>
        <translation>Direktori %1 dibuat</translation>
    </message>
    <message>
        <source>Created table %1 on %2</source>
        <translation>Tabel %1 dibuat di %2</translation>
    </message>
    <message>
        <source>Created table %1 on %2 (the office's letterhead)</source>
        <translation>Tabel %1 dibuat di %2 (kop surat kantor)</translation>
    </message>
    <message>
        <source>Created table file %1</source>
        <translation>Berkas tabel %1 dibuat</translation>
    </message>
    <message>
        <source>Created the change log %1 on %2</source>
        <translation>Log perubahan %1 dibuat di %2</translation>
    </message>
    <message>
        <source>damaged: the integrity check found %1 problems</source>
        <translation>rusak: pemeriksaan integritas menemukan %1 masalah</translation>
    </message>
    <message>
        <source>damaged: the integrity check found 1 problem</source>
        <translation>rusak: pemeriksaan integritas menemukan 1 masalah</translation>
    </message>
    <message>
        <source>Dataset not in edit or insert mode</source>
        <translation>Dataset tidak dalam mode ubah atau tambah</translation>
    </message>
    <message>
        <source>Defined alias %1 -&gt; %2 (in %3)</source>
        <translation>Alias %1 -&gt; %2 ditetapkan (di %3)</translation>
    </message>
    <message>
        <source>deleted</source>
        <translation>dihapus</translation>
    </message>
    <message>
        <source>Directory %1 of alias '%2' does not exist</source>
        <translation>Direktori %1 dari alias '%2' tidak ada</translation>
    </message>
    <message>
        <source>disk full</source>
        <translation>disk penuh</translation>
    </message>
    <message>
        <source>Disk full on the database server: cannot store the record in table %1</source>
        <translation>Disk server basis data penuh: data tidak dapat disimpan di tabel %1</translation>
    </message>
    <message>
        <source>Disk full: cannot store the record in table %1</source>
        <translation>Disk penuh: data tidak dapat disimpan di tabel %1</translation>
    </message>
    <message>
        <source>export needs a table and a file</source>
        <translation>export memerlukan sebuah tabel dan sebuah berkas</translation>
    </message>
    <message>
        <source>export: the file name must end in .csv or .xlsx</source>
        <translation>export: nama berkas harus berakhiran .csv atau .xlsx</translation>
    </message>
    <message>
        <source>export: unknown table '%1'</source>
        <translation>export: tabel '%1' tidak dikenal</translation>
    </message>
    <message>
        <source>Exporting %1</source>
        <translation>Mengekspor %1</translation>
    </message>
    <message>
        <source>field %1 has no valid type</source>
        <translation>kolom %1 tidak memiliki jenis yang sah</translation>
    </message>
    <message>
        <source>field %1 is '%2', expected '%3'</source>
        <translation>kolom %1 adalah '%2', seharusnya '%3'</translation>
    </message>
    <message>
        <source>field %1 is '%2', expected '%3'; run pajak-data check</source>
        <translation>kolom %1 adalah '%2', seharusnya '%3'; jalankan pajak-data check</translation>
    </message>
    <message>
        <source>Field '%1' contains a control character</source>
        <translation>Kolom '%1' mengandung karakter kendali</translation>
    </message>
    <message>
        <source>Field '%1' contains a text direction control character</source>
        <translation>Kolom '%1' mengandung karakter pengatur arah teks</translation>
    </message>
    <message>
        <source>field '%1' has width %2, expected %3</source>
        <translation>kolom '%1' lebarnya %2, seharusnya %3</translation>
    </message>
    <message>
        <source>field '%1' has width %2, which no upgrade knows</source>
        <translation>kolom '%1' lebarnya %2, yang tidak dikenal oleh pembaruan mana pun</translation>
    </message>
    <message>
        <source>field '%1' is %2 wide, the older width (expected %3)</source>
        <translation>kolom '%1' lebarnya %2, lebar versi lama (seharusnya %3)</translation>
    </message>
    <message>
        <source>field '%1' is %2 wide, the older width; widen it to %3 with: pajak-data upgrade</source>
        <translation>kolom '%1' lebarnya %2, lebar versi lama; lebarkan menjadi %3 dengan: pajak-data upgrade</translation>
    </message>
    <message>
        <source>field '%1' is missing</source>
        <translation>kolom '%1' tidak ada</translation>
    </message>
    <message>
        <source>field '%1' is of type %2, expected String</source>
        <translation>kolom '%1' berjenis %2, seharusnya String</translation>
    </message>
    <message>
        <source>Field '%1' must hold 15 or 16 digits (spaces, dots and dashes aside)</source>
        <translation>Kolom '%1' harus berisi 15 atau 16 digit (tidak termasuk spasi, titik dan tanda hubung)</translation>
    </message>
    <message>
        <source>Field '%1' must hold whole rupiah in digits, at most %2 of them (no sign, no decimal comma)</source>
        <translation>Kolom '%1' harus berisi rupiah utuh dalam digit, paling banyak %2 digit (tanpa tanda, tanpa koma desimal)</translation>
    </message>
    <message>
        <source>Field '%1' must not be empty</source>
        <translation>Kolom '%1' tidak boleh kosong</translation>
    </message>
    <message>
        <source>Field '%1' not found</source>
        <translation>Kolom '%1' tidak ditemukan</translation>
    </message>
    <message>
        <source>Field '%1' not found: the report has no data set</source>
        <translation>Kolom '%1' tidak ditemukan: laporan tidak memiliki dataset</translation>
    </message>
    <message>
        <source>field '%1' of old table file %2 is of type %3, not Alpha (text)</source>
        <translation>kolom '%1' dari berkas tabel lama %2 berjenis %3, bukan Alpha (teks)</translation>
    </message>
    <message>
        <source>file %1</source>
        <translation>berkas %1</translation>
    </message>
    <message>
        <source>File %1 is a table file of the old format (Paradox), not of this program: move the old files out of the data location into a directory of their own, run pajak-data init, then pajak-data import DIR with that directory</source>
        <translation>Berkas %1 adalah berkas tabel format lama (Paradox), bukan milik program ini: pindahkan berkas lama dari lokasi data ke direktori tersendiri, jalankan pajak-data init, lalu pajak-data import DIR dengan direktori itu</translation>
    </message>
    <message>
        <source>File %1 is not a table file of the old format (Paradox): %2</source>
        <translation>Berkas %1 bukan berkas tabel format lama (Paradox): %2</translation>
    </message>
    <message>
        <source>File %1 is not a table file: it holds no table named '%2'</source>
        <translation>Berkas %1 bukan berkas tabel: tidak memuat tabel bernama '%2'</translation>
    </message>
    <message>
        <source>File %1 is not a table file: it is not an SQLite database</source>
        <translation>Berkas %1 bukan berkas tabel: bukan basis data SQLite</translation>
    </message>
    <message>
        <source>find needs one TEXT</source>
        <translation>find memerlukan satu TEXT</translation>
    </message>
    <message>
        <source>find: nothing to find in '%1'</source>
        <translation>find: tidak ada yang dapat dicari dalam '%1'</translation>
    </message>
    <message>
        <source>find: the text holds a control character</source>
        <translation>find: teks mengandung karakter kendali</translation>
    </message>
    <message>
        <source>has %1 fields, expected %2</source>
        <translation>memiliki %1 kolom, seharusnya %2</translation>
    </message>
    <message>
        <source>import needs a directory of old table files or one spreadsheet file</source>
        <translation>import memerlukan satu direktori berkas tabel lama atau satu berkas spreadsheet</translation>
    </message>
    <message>
        <source>import refused, nothing was changed: </source>
        <translation>impor ditolak, tidak ada yang diubah: </translation>
    </message>
    <message>
        <source>%1 has %2 bad rows</source>
        <translation>%1 memuat %2 baris yang salah</translation>
    </message>
    <message>
        <source>%1 holds nothing, not even a header row</source>
        <translation>%1 tidak berisi apa pun, baris judul pun tidak</translation>
    </message>
    <message>
        <source>%1: %2 records (%3%)</source>
        <translation>%1: %2 record (%3%)</translation>
    </message>
    <message>
        <source>%1: checked %2: %3 records would be added, %4 changed and %5 left unchanged; nothing was written</source>
        <translation>%1: %2 diperiksa: %3 record akan ditambahkan, %4 diubah dan %5 tetap; tidak ada yang ditulis</translation>
    </message>
    <message>
        <source>%1: checked %2: %3 records would be imported; nothing was written</source>
        <translation>%1: %2 diperiksa: %3 record akan diimpor; tidak ada yang ditulis</translation>
    </message>
    <message>
        <source>%1: from %2: %3 records added, %4 changed, %5 left unchanged</source>
        <translation>%1: dari %2: %3 record ditambahkan, %4 diubah, %5 tetap</translation>
    </message>
    <message>
        <source>--sheet needs the sheet's name</source>
        <translation>--sheet memerlukan nama sheet</translation>
    </message>
    <message>
        <source>Reading %1</source>
        <translation>Membaca %1</translation>
    </message>
    <message>
        <source>import needs a file (.xlsx, .ods, .xls or .csv)</source>
        <translation>import memerlukan satu file (.xlsx, .ods, .xls atau .csv)</translation>
    </message>
    <message>
        <source>import takes one file</source>
        <translation>import hanya menerima satu file</translation>
    </message>
    <message>
        <source>line %1: %2 '%3' is in the sheet twice</source>
        <translation>baris %1: %2 '%3' ada dua kali di sheet</translation>
    </message>
    <message>
        <source>line %1: %2 '%3' is stored already in table %4; give --update to change the stored record</source>
        <translation>baris %1: %2 '%3' sudah tersimpan di tabel %4; beri --update untuk mengubah record yang tersimpan</translation>
    </message>
    <message>
        <source>the import's reading of %1</source>
        <translation>pembacaan %1 untuk impor</translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation>opsi %1 tidak dikenal</translation>
    </message>
    <message>
        <source> (it holds '%1')</source>
        <translation> (isinya '%1')</translation>
    </message>
    <message>
        <source>%1 does not exist</source>
        <translation>%1 tidak ada</translation>
    </message>
    <message>
        <source>%1 has no sheet '%2'; its sheets are %3</source>
        <translation>%1 tidak memiliki sheet '%2'; sheet-nya %3</translation>
    </message>
    <message>
        <source>%1 holds no sheet</source>
        <translation>%1 tidak memuat sheet apa pun</translation>
    </message>
    <message>
        <source>%1 is a CSV file: it has no sheets to choose from</source>
        <translation>%1 adalah file CSV: tidak ada sheet untuk dipilih</translation>
    </message>
    <message>
        <source>%1 is damaged: %2 (in %3)</source>
        <translation>%1 rusak: %2 (di %3)</translation>
    </message>
    <message>
        <source>%1 is damaged: a cell named '%2'</source>
        <translation>%1 rusak: ada sel bernama '%2'</translation>
    </message>
    <message>
        <source>%1 is damaged: a cell names shared text %2, which is not there</source>
        <translation>%1 rusak: sebuah sel menunjuk teks bersama %2, yang tidak ada</translation>
    </message>
    <message>
        <source>%1 is damaged: a row numbered '%2'</source>
        <translation>%1 rusak: ada baris bernomor '%2'</translation>
    </message>
    <message>
        <source>%1 is damaged: a row with more than %2 cells</source>
        <translation>%1 rusak: ada baris dengan lebih dari %2 sel</translation>
    </message>
    <message>
        <source>%1 is damaged: cell %2 cannot be read</source>
        <translation>%1 rusak: sel %2 tidak dapat dibaca</translation>
    </message>
    <message>
        <source>%1 is damaged: sheet '%2' cannot be read</source>
        <translation>%1 rusak: sheet '%2' tidak dapat dibaca</translation>
    </message>
    <message>
        <source>%1 is damaged: sheet '%2' has no content (it may be a chart sheet)</source>
        <translation>%1 rusak: sheet '%2' tidak berisi data (mungkin sheet grafik)</translation>
    </message>
    <message>
        <source>%1 is damaged: sheet '%2' is missing</source>
        <translation>%1 rusak: sheet '%2' tidak ada</translation>
    </message>
    <message>
        <source>%1 is headed '%2', which is no field of table %3; its values would be lost</source>
        <translation>%1 berjudul '%2', yang bukan kolom tabel %3; isinya akan hilang</translation>
    </message>
    <message>
        <source>%1 is locked by a password; save it without one and import it again</source>
        <translation>%1 dikunci dengan password; simpan tanpa password lalu impor lagi</translation>
    </message>
    <message>
        <source>%1 is not a spreadsheet (.xlsx, .ods, .xls) nor a .csv file</source>
        <translation>%1 bukan spreadsheet (.xlsx, .ods, .xls) maupun file .csv</translation>
    </message>
    <message>
        <source>%1 is not an %2 (perhaps it is locked by a password, or is another kind of file under that name)</source>
        <translation>%1 bukan %2 (mungkin dikunci dengan password, atau file jenis lain dengan nama itu)</translation>
    </message>
    <message>
        <source>%1 is not an ODS spreadsheet: it has no content part</source>
        <translation>%1 bukan spreadsheet ODS: tidak ada bagian isinya</translation>
    </message>
    <message>
        <source>%1 is not an XLS workbook that can be read (perhaps it is locked by a password, or is another kind of file under that name)</source>
        <translation>%1 bukan workbook XLS yang dapat dibaca (mungkin dikunci dengan password, atau file jenis lain dengan nama itu)</translation>
    </message>
    <message>
        <source>%1 is not an XLSX workbook: it has no workbook part</source>
        <translation>%1 bukan workbook XLSX: tidak ada bagian workbook-nya</translation>
    </message>
    <message>
        <source>%1, sheet '%2'</source>
        <translation>%1, sheet '%2'</translation>
    </message>
    <message>
        <source>%1; fields separated by %2</source>
        <translation>%1; kolom dipisah dengan %2</translation>
    </message>
    <message>
        <source>Cannot read %1: this system has no Windows-1252 decoder</source>
        <translation>Tidak dapat membaca %1: sistem ini tidak memiliki pembaca Windows-1252</translation>
    </message>
    <message>
        <source>Field '%1' holds a date or time (%2), not a text or an amount</source>
        <translation>Kolom '%1' berisi tanggal atau waktu (%2), bukan teks atau jumlah</translation>
    </message>
    <message>
        <source>Field '%1' holds a formula's error (%2)</source>
        <translation>Kolom '%1' berisi galat rumus (%2)</translation>
    </message>
    <message>
        <source>Field '%1' holds a truth value (%2)</source>
        <translation>Kolom '%1' berisi nilai logika (%2)</translation>
    </message>
    <message>
        <source>Field '%1' holds the number %2, which is not whole rupiah</source>
        <translation>Kolom '%1' berisi angka %2, yang bukan rupiah bulat</translation>
    </message>
    <message>
        <source>Field '%1' is %2 characters long; in table %3 it holds %4</source>
        <translation>Kolom '%1' panjangnya %2 karakter; di tabel %3 kolom itu memuat %4</translation>
    </message>
    <message>
        <source>NPWP stored as a number: its leading zeros are lost; make the NPWP column text</source>
        <translation>NPWP tersimpan sebagai angka: nol di depannya hilang; jadikan kolom NPWP teks</translation>
    </message>
    <message>
        <source>ODS spreadsheet</source>
        <translation>spreadsheet ODS</translation>
    </message>
    <message>
        <source>XLSX workbook</source>
        <translation>workbook XLSX</translation>
    </message>
    <message>
        <source>a field longer than %1 characters (is a quotation mark left open?)</source>
        <translation>ada kolom lebih panjang dari %1 karakter (ada tanda kutip yang tidak ditutup?)</translation>
    </message>
    <message>
        <source>cell %1 holds more than %2 characters</source>
        <translation>sel %1 berisi lebih dari %2 karakter</translation>
    </message>
    <message>
        <source>%1 is damaged: its shared texts hold more than %2 characters (in %3)</source>
        <translation>%1 rusak: teks bersamanya berisi lebih dari %2 karakter (di %3)</translation>
    </message>
    <message>
        <source>the part is longer than %1 bytes</source>
        <translation>bagian itu lebih panjang dari %1 byte</translation>
    </message>
    <message>
        <source>a text or a tag longer than %1 bytes</source>
        <translation>teks atau tag lebih panjang dari %1 byte</translation>
    </message>
    <message>
        <source>a formula without a stored result</source>
        <translation>rumus tanpa hasil tersimpan</translation>
    </message>
    <message>
        <source>a quotation mark inside a field that does not start with one</source>
        <translation>ada tanda kutip di dalam kolom yang tidak diawali tanda kutip</translation>
    </message>
    <message>
        <source>a quotation mark opened in line %1 is never closed</source>
        <translation>tanda kutip yang dibuka di baris %1 tidak pernah ditutup</translation>
    </message>
    <message>
        <source>cell %1 holds '%2' under no heading; it would be lost</source>
        <translation>sel %1 berisi '%2' tanpa judul kolom; isinya akan hilang</translation>
    </message>
    <message>
        <source>cell %1: </source>
        <translation>sel %1: </translation>
    </message>
    <message>
        <source>column %1</source>
        <translation>kolom %1</translation>
    </message>
    <message>
        <source>field %1 holds '%2' under no heading; it would be lost</source>
        <translation>kolom ke-%1 berisi '%2' tanpa judul kolom; isinya akan hilang</translation>
    </message>
    <message>
        <source>field %1 of the header</source>
        <translation>kolom ke-%1 pada baris judul</translation>
    </message>
    <message>
        <source>line %1 names both NPWP and Username: a sheet holds either taxpayers or users</source>
        <translation>baris %1 memuat NPWP dan Username sekaligus: satu sheet berisi wajib pajak atau user, tidak keduanya</translation>
    </message>
    <message>
        <source>line %1, the header, names neither NPWP (for taxpayers) nor Username (for users); it names %2</source>
        <translation>baris %1, baris judul, tidak memuat NPWP (untuk wajib pajak) maupun Username (untuk user); isinya %2</translation>
    </message>
    <message>
        <source>line %1: %2</source>
        <translation>baris %1: %2</translation>
    </message>
    <message>
        <source>not UTF-8, read as Windows-1252</source>
        <translation>bukan UTF-8, dibaca sebagai Windows-1252</translation>
    </message>
    <message>
        <source>nothing</source>
        <translation>tidak ada</translation>
    </message>
    <message>
        <source>read as UTF-8</source>
        <translation>dibaca sebagai UTF-8</translation>
    </message>
    <message>
        <source>read as UTF-8 (with a byte order mark)</source>
        <translation>dibaca sebagai UTF-8 (dengan penanda urutan byte)</translation>
    </message>
    <message>
        <source>tab</source>
        <translation>tab</translation>
    </message>
    <message>
        <source>text after the closing quotation mark of a field</source>
        <translation>ada teks sesudah tanda kutip penutup sebuah kolom</translation>
    </message>
    <message>
        <source>the header (line %1) has no column for %2 of table %3</source>
        <translation>baris judul (baris %1) tidak memiliki kolom untuk %2 dari tabel %3</translation>
    </message>
    <message>
        <source>the part is missing</source>
        <translation>bagiannya tidak ada</translation>
    </message>
    <message>
        <source>two columns are headed for field '%1' of table %2</source>
        <translation>dua kolom berjudul untuk kolom '%1' dari tabel %2</translation>
    </message>
    <message>
        <source>Importing %1</source>
        <translation>Mengimpor %1</translation>
    </message>
    <message>
        <source>init takes at most one directory</source>
        <translation>init menerima paling banyak satu direktori</translation>
    </message>
    <message>
        <source>input/output error</source>
        <translation>kesalahan masukan/keluaran</translation>
    </message>
    <message>
        <source>Interrupted; nothing was changed</source>
        <translation>Terputus; tidak ada yang diubah</translation>
    </message>
    <message>
        <source>Invalid alias name '%1': it may not contain / \ [ ] or =</source>
        <translation>Nama alias '%1' tidak sah: tidak boleh mengandung / \ [ ] atau =</translation>
    </message>
    <message>
        <source>Invalid alias name: it contains a control character</source>
        <translation>Nama alias tidak sah: mengandung karakter kendali</translation>
    </message>
    <message>
        <source>Invalid directory: it contains a control character</source>
        <translation>Direktori tidak sah: mengandung karakter kendali</translation>
    </message>
    <message>
        <source>is a table file of the old format (Paradox), not a backup; back up into a directory of its own</source>
        <translation>adalah berkas tabel format lama (Paradox), bukan cadangan; cadangkan ke direktori tersendiri</translation>
    </message>
    <message>
        <source>is longer than %1 characters</source>
        <translation>lebih panjang dari %1 karakter</translation>
    </message>
    <message>
        <source>is not a file</source>
        <translation>bukan berkas</translation>
    </message>
    <message>
        <source>is not a table file; back up into a directory of its own</source>
        <translation>bukan berkas tabel; cadangkan ke direktori tersendiri</translation>
    </message>
    <message>
        <source>is not stored</source>
        <translation>tidak tersimpan</translation>
    </message>
    <message>
        <source>is open in a program (Pajak or another): it is a table in use, not a backup</source>
        <translation>sedang dibuka oleh sebuah program (Pajak atau lainnya): itu tabel yang sedang dipakai, bukan cadangan</translation>
    </message>
    <message>
        <source>it already holds a table named '%1'</source>
        <translation>sudah memuat tabel bernama '%1'</translation>
    </message>
    <message>
        <source>it closed the connection</source>
        <translation>server menutup koneksi</translation>
    </message>
    <message>
        <source>it has %1 fields, expected %2; run pajak-data check</source>
        <translation>memiliki %1 kolom, seharusnya %2; jalankan pajak-data check</translation>
    </message>
    <message>
        <source>it is %1 bytes long, its header needs %2 (the file was cut short)</source>
        <translation>panjangnya %1 byte, headernya memerlukan %2 (berkas terpotong)</translation>
    </message>
    <message>
        <source>it is a directory</source>
        <translation>itu sebuah direktori</translation>
    </message>
    <message>
        <source>it is cut off inside its header</source>
        <translation>terpotong di dalam headernya</translation>
    </message>
    <message>
        <source>it is not a data table</source>
        <translation>bukan tabel data</translation>
    </message>
    <message>
        <source>it is shorter than a header</source>
        <translation>lebih pendek daripada sebuah header</translation>
    </message>
    <message>
        <source>its block size is not one of the format's</source>
        <translation>ukuran bloknya bukan salah satu ukuran format itu</translation>
    </message>
    <message>
        <source>its blocks hold %1 records, its header says %2</source>
        <translation>bloknya memuat %1 data, headernya menyebut %2</translation>
    </message>
    <message>
        <source>its blocks hold more records than its header says (%1)</source>
        <translation>bloknya memuat lebih banyak data daripada yang disebut headernya (%1)</translation>
    </message>
    <message>
        <source>its chain of blocks is broken</source>
        <translation>rantai bloknya putus</translation>
    </message>
    <message>
        <source>its chain of blocks leads out of the file</source>
        <translation>rantai bloknya mengarah ke luar berkas</translation>
    </message>
    <message>
        <source>its chain of blocks runs in a circle</source>
        <translation>rantai bloknya berputar melingkar</translation>
    </message>
    <message>
        <source>its code page %1 is not a single-byte code page</source>
        <translation>code page %1 miliknya bukan code page satu byte</translation>
    </message>
    <message>
        <source>its code page %1 is not known to this system</source>
        <translation>code page %1 miliknya tidak dikenal oleh sistem ini</translation>
    </message>
    <message>
        <source>its encrypted blocks do not form a table</source>
        <translation>blok terenkripsinya tidak membentuk tabel</translation>
    </message>
    <message>
        <source>its encryption field is damaged</source>
        <translation>kolom enkripsinya rusak</translation>
    </message>
    <message>
        <source>its field count is out of range</source>
        <translation>jumlah kolomnya di luar batas</translation>
    </message>
    <message>
        <source>its first block is out of range</source>
        <translation>blok pertamanya di luar batas</translation>
    </message>
    <message>
        <source>its header cannot be read</source>
        <translation>headernya tidak dapat dibaca</translation>
    </message>
    <message>
        <source>its header counts more records than its blocks hold</source>
        <translation>headernya menghitung lebih banyak data daripada yang dimuat bloknya</translation>
    </message>
    <message>
        <source>its header is inconsistent</source>
        <translation>headernya tidak konsisten</translation>
    </message>
    <message>
        <source>its header is too short for its fields</source>
        <translation>headernya terlalu pendek untuk kolom-kolomnya</translation>
    </message>
    <message>
        <source>its header says it is encrypted, but its blocks are not</source>
        <translation>headernya menyebut berkas terenkripsi, tetapi bloknya tidak</translation>
    </message>
    <message>
        <source>its record size does not match its fields</source>
        <translation>ukuran datanya tidak sesuai dengan kolom-kolomnya</translation>
    </message>
    <message>
        <source>its records do not fit its blocks</source>
        <translation>datanya tidak muat dalam bloknya</translation>
    </message>
    <message>
        <source>its version is not one of the format's</source>
        <translation>versinya bukan salah satu versi format itu</translation>
    </message>
    <message>
        <source>Kept alias %1 -&gt; %2</source>
        <translation>Alias %1 -&gt; %2 dipertahankan</translation>
    </message>
    <message>
        <source>Kept directory %1</source>
        <translation>Direktori %1 dipertahankan</translation>
    </message>
    <message>
        <source>Kept table %1 on %2 (not changed)</source>
        <translation>Tabel %1 di %2 dipertahankan (tidak diubah)</translation>
    </message>
    <message>
        <source>Kept table file %1 (not changed)</source>
        <translation>Berkas tabel %1 dipertahankan (tidak diubah)</translation>
    </message>
    <message>
        <source>Key violation: a record with %1 '%2' is in the source twice (%3); nothing was copied</source>
        <translation>Pelanggaran kunci: data dengan %1 '%2' ada dua kali di sumber (%3); tidak ada yang disalin</translation>
    </message>
    <message>
        <source>Key violation: a record with %1 already exists in table %2</source>
        <translation>Pelanggaran kunci: data dengan %1 sudah ada di tabel %2</translation>
    </message>
    <message>
        <source>Key violation: a record with the same key already exists in table %1</source>
        <translation>Pelanggaran kunci: data dengan kunci yang sama sudah ada di tabel %1</translation>
    </message>
    <message>
        <source>Key violation: the source holds a %1 twice (table %2); nothing was copied</source>
        <translation>Pelanggaran kunci: sumber memuat %1 yang sama dua kali (tabel %2); tidak ada yang disalin</translation>
    </message>
    <message>
        <source>Letterhead %1 back to: %2</source>
        <translation>Kop surat %1 kembali ke: %2</translation>
    </message>
    <message>
        <source>Letterhead %1 set to: %2</source>
        <translation>Kop surat %1 diatur menjadi: %2</translation>
    </message>
    <message>
        <source>Lost the connection to the database server %1 (%2) for %3</source>
        <translation>Koneksi ke server basis data %1 terputus (%2) untuk %3</translation>
    </message>
    <message>
        <source>Lost the connection to the database server %1 while committing for %2: the change may not have been stored; look before storing it again</source>
        <translation>Koneksi ke server basis data %1 terputus saat menyimpan untuk %2: perubahan mungkin belum tersimpan; periksa dahulu sebelum menyimpannya lagi</translation>
    </message>
    <message>
        <source>needs show, set KEY TEXT or unset KEY</source>
        <translation>memerlukan show, set KEY TEXT atau unset KEY</translation>
    </message>
    <message>
        <source>No alias given (DatabaseName is empty)</source>
        <translation>Tidak ada alias yang diberikan (DatabaseName kosong)</translation>
    </message>
    <message>
        <source>no aliases defined in %1</source>
        <translation>belum ada alias yang ditetapkan di %1</translation>
    </message>
    <message>
        <source>no answer within %1 s</source>
        <translation>tidak ada jawaban dalam %1 detik</translation>
    </message>
    <message>
        <source>no command given</source>
        <translation>tidak ada perintah yang diberikan</translation>
    </message>
    <message>
        <source>No name index for finding on table %1 (%2); add it with: pajak-data upgrade</source>
        <translation>Tidak ada indeks nama untuk pencarian di tabel %1 (%2); tambahkan dengan: pajak-data upgrade</translation>
    </message>
    <message>
        <source>no name index for finding; add it with: pajak-data upgrade</source>
        <translation>tidak ada indeks nama untuk pencarian; tambahkan dengan: pajak-data upgrade</translation>
    </message>
    <message>
        <source>no old table file (%1) in %2</source>
        <translation>tidak ada berkas tabel lama (%1) di %2</translation>
    </message>
    <message>
        <source>no such file or directory</source>
        <translation>berkas atau direktori tidak ada</translation>
    </message>
    <message>
        <source>no taxpayer has the old NPWP '%1'</source>
        <translation>tidak ada wajib pajak dengan NPWP lama '%1'</translation>
    </message>
    <message>
        <source>Not a valid server location: %1</source>
        <translation>Bukan lokasi server yang sah: %1</translation>
    </message>
    <message>
        <source>Not backed up: %1 (run: pajak-data check)</source>
        <translation>Tidak dicadangkan: %1 (jalankan: pajak-data check)</translation>
    </message>
    <message>
        <source>Not found: %1</source>
        <translation>Tidak ditemukan: %1</translation>
    </message>
    <message>
        <source>Not restored: %1</source>
        <translation>Tidak dipulihkan: %1</translation>
    </message>
    <message>
        <source>Not restored: the backup holds an object SQLite cannot make again: %1</source>
        <translation>Tidak dipulihkan: cadangan memuat objek yang tidak dapat dibuat ulang oleh SQLite: %1</translation>
    </message>
    <message>
        <source>note: directory %1 does not exist yet</source>
        <translation>catatan: direktori %1 belum ada</translation>
    </message>
    <message>
        <source>npwp16 needs one FILE</source>
        <translation>npwp16 memerlukan satu FILE</translation>
    </message>
    <message>
        <source>old table file %1 has a field '%2' that table %3 has not; its values would be lost</source>
        <translation>berkas tabel lama %1 memiliki kolom '%2' yang tidak dimiliki tabel %3; nilainya akan hilang</translation>
    </message>
    <message>
        <source>old table file %1 has no field '%2'</source>
        <translation>berkas tabel lama %1 tidak memiliki kolom '%2'</translation>
    </message>
    <message>
        <source>Old table file %1 is damaged: %2</source>
        <translation>Berkas tabel lama %1 rusak: %2</translation>
    </message>
    <message>
        <source>Old table file %1 is not a file</source>
        <translation>Berkas tabel lama %1 bukan berkas</translation>
    </message>
    <message>
        <source>other desks' stores are not announced (no change trigger); add it with: pajak-data init</source>
        <translation>penyimpanan dari meja lain tidak diumumkan (tidak ada pemicu perubahan); tambahkan dengan: pajak-data init</translation>
    </message>
    <message>
        <source>other desks' stores are not announced (no change trigger); add it with: pajak-data init URI</source>
        <translation>penyimpanan dari meja lain tidak diumumkan (tidak ada pemicu perubahan); tambahkan dengan: pajak-data init URI</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>memori habis</translation>
    </message>
    <message>
        <source>Password: </source>
        <translation>Kata sandi: </translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>akses ditolak</translation>
    </message>
    <message>
        <source>Permission denied: cannot create the journal of table file %1 in directory %2</source>
        <translation>Akses ditolak: jurnal berkas tabel %1 tidak dapat dibuat di direktori %2</translation>
    </message>
    <message>
        <source>Permission denied: cannot open %1, the journal of table file %2</source>
        <translation>Akses ditolak: %1, jurnal berkas tabel %2, tidak dapat dibuka</translation>
    </message>
    <message>
        <source>Permission denied: cannot open table file %1</source>
        <translation>Akses ditolak: berkas tabel %1 tidak dapat dibuka</translation>
    </message>
    <message>
        <source>Permission denied: cannot read table file %1</source>
        <translation>Akses ditolak: berkas tabel %1 tidak dapat dibaca</translation>
    </message>
    <message>
        <source>Permission denied: directory %1 of alias '%2' cannot be reached</source>
        <translation>Akses ditolak: direktori %1 dari alias '%2' tidak dapat dijangkau</translation>
    </message>
    <message>
        <source>Permission denied: directory %1 of alias '%2' cannot be searched</source>
        <translation>Akses ditolak: direktori %1 dari alias '%2' tidak dapat ditelusuri</translation>
    </message>
    <message>
        <source>Permission denied: the role may not add records to table %1 on %2</source>
        <translation>Akses ditolak: peran ini tidak boleh menambah data ke tabel %1 di %2</translation>
    </message>
    <message>
        <source>Permission denied: the role may not add records to table %1 on %2; nothing was copied</source>
        <translation>Akses ditolak: peran ini tidak boleh menambah data ke tabel %1 di %2; tidak ada yang disalin</translation>
    </message>
    <message>
        <source>Permission denied: the role may not change records of table %1 on %2</source>
        <translation>Akses ditolak: peran ini tidak boleh mengubah data tabel %1 di %2</translation>
    </message>
    <message>
        <source>permission denied: the role may not read the table (%1)</source>
        <translation>akses ditolak: peran ini tidak boleh membaca tabel (%1)</translation>
    </message>
    <message>
        <source>Permission denied: the server does not let this user store into table %1</source>
        <translation>Akses ditolak: server tidak mengizinkan pengguna ini menyimpan ke tabel %1</translation>
    </message>
    <message>
        <source>Permission denied: the server refuses this user table %1</source>
        <translation>Akses ditolak: server menolak akses pengguna ini ke tabel %1</translation>
    </message>
    <message>
        <source>Permission denied: the server refuses to show table %1 to this user (alias '%2')</source>
        <translation>Akses ditolak: server menolak menampilkan tabel %1 kepada pengguna ini (alias '%2')</translation>
    </message>
    <message>
        <source>primary key is (%1), expected (%2)</source>
        <translation>kunci primernya (%1), seharusnya (%2)</translation>
    </message>
    <message>
        <source>record %1 cannot be read</source>
        <translation>data ke-%1 tidak dapat dibaca</translation>
    </message>
    <message>
        <source>record %1, field '%2' holds byte 0x%3, which code page %4 does not define</source>
        <translation>data ke-%1, kolom '%2' memuat byte 0x%3, yang tidak ditetapkan oleh code page %4</translation>
    </message>
    <message>
        <source>Record was %1 by another user since it was read (table %2)</source>
        <translation>Data telah %1 oleh pengguna lain sejak dibaca (tabel %2)</translation>
    </message>
    <message>
        <source>Record was changed by another user since it was read (table %1)</source>
        <translation>Data telah diubah oleh pengguna lain sejak dibaca (tabel %1)</translation>
    </message>
    <message>
        <source>Record was deleted by another user since it was read (table %1)</source>
        <translation>Data telah dihapus oleh pengguna lain sejak dibaca (tabel %1)</translation>
    </message>
    <message>
        <source>refused to back up into %1: %2 there </source>
        <translation>menolak mencadangkan ke %1: %2 di sana </translation>
    </message>
    <message>
        <source>refused to back up into %1: it holds more than a backup (%2); back up into a directory of its own</source>
        <translation>menolak mencadangkan ke %1: direktori itu memuat lebih dari sebuah cadangan (%2); cadangkan ke direktori tersendiri</translation>
    </message>
    <message>
        <source>refused to back up into %1: it is the top of a mounted medium; back up into a directory on it (for one, %2)</source>
        <translation>menolak mencadangkan ke %1: itu puncak sebuah media yang dipasang; cadangkan ke sebuah direktori di dalamnya (misalnya %2)</translation>
    </message>
    <message>
        <source>refused to write %1: it exists and cannot be read (%2)</source>
        <translation>menolak menulis %1: berkas itu sudah ada dan tidak dapat dibaca (%2)</translation>
    </message>
    <message>
        <source>refused to write %1: it exists and is not a regular file</source>
        <translation>menolak menulis %1: berkas itu sudah ada dan bukan berkas biasa</translation>
    </message>
    <message>
        <source>refused to write %1: it exists and is not a report written by Pajak</source>
        <translation>menolak menulis %1: berkas itu sudah ada dan bukan laporan yang ditulis oleh Pajak</translation>
    </message>
    <message>
        <source>refused to write %1: it is inside the data location of alias %2 (%3)</source>
        <translation>menolak menulis %1: berkas itu berada di dalam lokasi data alias %2 (%3)</translation>
    </message>
    <message>
        <source>refused to write %1: it is not writable (permission denied)</source>
        <translation>menolak menulis %1: berkas itu tidak dapat ditulisi (akses ditolak)</translation>
    </message>
    <message>
        <source>Removed %1 of an earlier backup: the location has no settings</source>
        <translation>%1 dari cadangan sebelumnya dihapus: lokasi ini tidak memiliki pengaturan</translation>
    </message>
    <message>
        <source>Removed alias %1</source>
        <translation>Alias %1 dihapus</translation>
    </message>
    <message>
        <source>report needs one output file</source>
        <translation>report memerlukan satu berkas keluaran</translation>
    </message>
    <message>
        <source>restore needs one directory</source>
        <translation>restore memerlukan satu direktori</translation>
    </message>
    <message>
        <source>Set the data location up with: pajak-data init</source>
        <translation>Siapkan lokasi data dengan: pajak-data init</translation>
    </message>
    <message>
        <source>Settings %1: setting '%2' %3</source>
        <translation>Pengaturan %1: pengaturan '%2' %3</translation>
    </message>
    <message>
        <source>Settings file %1 %2%3</source>
        <translation>Berkas pengaturan %1 %2%3</translation>
    </message>
    <message>
        <source>Settings file %1 cannot be created: %2</source>
        <translation>Berkas pengaturan %1 tidak dapat dibuat: %2</translation>
    </message>
    <message>
        <source>table %1</source>
        <translation>tabel %1</translation>
    </message>
    <message>
        <source>Table %1 has no name index for finding; run pajak-data upgrade</source>
        <translation>Tabel %1 tidak memiliki indeks nama untuk pencarian; jalankan pajak-data upgrade</translation>
    </message>
    <message>
        <source>Table %1 has no text key to find by</source>
        <translation>Tabel %1 tidak memiliki kunci teks untuk pencarian</translation>
    </message>
    <message>
        <source>Table %1 is damaged: %2</source>
        <translation>Tabel %1 rusak: %2</translation>
    </message>
    <message>
        <source>Table %1 is locked by another program</source>
        <translation>Tabel %1 dikunci oleh program lain</translation>
    </message>
    <message>
        <source>Table %1 is locked by another program (%2)</source>
        <translation>Tabel %1 dikunci oleh program lain (%2)</translation>
    </message>
    <message>
        <source>Table %1 is locked by another user</source>
        <translation>Tabel %1 dikunci oleh pengguna lain</translation>
    </message>
    <message>
        <source>Table %1 is locked by another user on %2; try again when their work is done</source>
        <translation>Tabel %1 dikunci oleh pengguna lain di %2; coba lagi setelah pekerjaannya selesai</translation>
    </message>
    <message>
        <source>Table %1 is read-only: cannot store the record</source>
        <translation>Tabel %1 hanya-baca: data tidak dapat disimpan</translation>
    </message>
    <message>
        <source>Table %1 is read-only: the server accepts no changes</source>
        <translation>Tabel %1 hanya-baca: server tidak menerima perubahan</translation>
    </message>
    <message>
        <source>Table %1 not found on %2</source>
        <translation>Tabel %1 tidak ditemukan di %2</translation>
    </message>
    <message>
        <source>Table %1 not found on %2 (create it with: pajak-data init URI)</source>
        <translation>Tabel %1 tidak ditemukan di %2 (buat dengan: pajak-data init URI)</translation>
    </message>
    <message>
        <source>Table %1 not found on %2 (create it with: pajak-data init)</source>
        <translation>Tabel %1 tidak ditemukan di %2 (buat dengan: pajak-data init)</translation>
    </message>
    <message>
        <source>Table %1 not found on the database server %2 (alias '%3')</source>
        <translation>Tabel %1 tidak ditemukan di server basis data %2 (alias '%3')</translation>
    </message>
    <message>
        <source>Table %1 on %2 has no primary key; such tables are not supported</source>
        <translation>Tabel %1 di %2 tidak memiliki kunci primer; tabel seperti itu tidak didukung</translation>
    </message>
    <message>
        <source>Table '%1' in %2 has no rowid; such tables are not supported</source>
        <translation>Tabel '%1' di %2 tidak memiliki rowid; tabel seperti itu tidak didukung</translation>
    </message>
    <message>
        <source>Table file %1 already exists</source>
        <translation>Berkas tabel %1 sudah ada</translation>
    </message>
    <message>
        <source>Table file %1 is damaged: %2</source>
        <translation>Berkas tabel %1 rusak: %2</translation>
    </message>
    <message>
        <source>Table file %1 is not a file</source>
        <translation>Berkas tabel %1 bukan berkas</translation>
    </message>
    <message>
        <source>Table file %1 is open in a program (Pajak or another); close it first</source>
        <translation>Berkas tabel %1 sedang dibuka oleh sebuah program (Pajak atau lainnya); tutup dahulu</translation>
    </message>
    <message>
        <source>Table file %1 kept changing while it was copied; try again</source>
        <translation>Berkas tabel %1 terus berubah selama disalin; coba lagi</translation>
    </message>
    <message>
        <source>Table file %1 not found</source>
        <translation>Berkas tabel %1 tidak ditemukan</translation>
    </message>
    <message>
        <source>Table file %1 not found (create it with: pajak-data init)</source>
        <translation>Berkas tabel %1 tidak ditemukan (buat dengan: pajak-data init)</translation>
    </message>
    <message>
        <source>Table file %1 not found (see where each alias points with: pajak-data alias list)</source>
        <translation>Berkas tabel %1 tidak ditemukan (lihat ke mana setiap alias menunjuk dengan: pajak-data alias list)</translation>
    </message>
    <message>
        <source>Table file %1 not found in %2</source>
        <translation>Berkas tabel %1 tidak ditemukan di %2</translation>
    </message>
    <message>
        <source>Table file %1 not found in %2 (alias '%3')</source>
        <translation>Berkas tabel %1 tidak ditemukan di %2 (alias '%3')</translation>
    </message>
    <message>
        <source>Table file %1 was removed, moved or replaced while open: the record %2; close the program and start it again (its windows keep the file they opened)</source>
        <translation>Berkas tabel %1 dihapus, dipindahkan atau diganti saat sedang dibuka: data %2; tutup program lalu jalankan lagi (jendelanya tetap memakai berkas yang dibukanya)</translation>
    </message>
    <message>
        <source>table tSetting on %1</source>
        <translation>tabel tSetting di %1</translation>
    </message>
    <message>
        <source>The alias file %1 gives %2 of alias '%3' twice: on line %4 and again on line %5</source>
        <translation>Berkas alias %1 menyebut %2 dari alias '%3' dua kali: pada baris %4 dan lagi pada baris %5</translation>
    </message>
    <message>
        <source>The backup in %1 has no %2</source>
        <translation>Cadangan di %1 tidak memiliki %2</translation>
    </message>
    <message>
        <source>the change log is of an earlier kind: each desk's store waits for the one before; bring it up to date with: pajak-data init</source>
        <translation>log perubahan berjenis lama: penyimpanan setiap meja menunggu yang sebelumnya; mutakhirkan dengan: pajak-data init</translation>
    </message>
    <message>
        <source>The connection for %1 is waiting for a store to be answered; try again in a moment</source>
        <translation>Koneksi untuk %1 sedang menunggu jawaban atas penyimpanan; coba lagi sebentar lagi</translation>
    </message>
    <message>
        <source>the copy holds %1 records, the table %2</source>
        <translation>salinan memuat %1 data, tabelnya %2</translation>
    </message>
    <message>
        <source>the copy's source</source>
        <translation>sumber salinan</translation>
    </message>
    <message>
        <source>the copy's target</source>
        <translation>tujuan salinan</translation>
    </message>
    <message>
        <source>The database name of the server location is a connection string libpq cannot read: %1</source>
        <translation>Nama basis data pada lokasi server adalah string koneksi yang tidak dapat dibaca libpq: %1</translation>
    </message>
    <message>
        <source>The database name of the server location is nested too deep to be read</source>
        <translation>Nama basis data pada lokasi server bersarang terlalu dalam untuk dibaca</translation>
    </message>
    <message>
        <source>The database on %1 has no schema to create the tables in (search_path)</source>
        <translation>Basis data di %1 tidak memiliki skema untuk membuat tabel (search_path)</translation>
    </message>
    <message>
        <source>The database server's client library (%1) cannot be loaded: %2</source>
        <translation>Pustaka klien server basis data (%1) tidak dapat dimuat: %2</translation>
    </message>
    <message>
        <source>The database server took too long to answer for table %1</source>
        <translation>Server basis data terlalu lama menjawab untuk tabel %1</translation>
    </message>
    <message>
        <source>The database server took too long to store the record in table %1; it was not stored</source>
        <translation>Server basis data terlalu lama menyimpan data di tabel %1; data tidak tersimpan</translation>
    </message>
    <message>
        <source>the export of %1</source>
        <translation>ekspor %1</translation>
    </message>
    <message>
        <source>the file cannot be opened</source>
        <translation>berkas tidak dapat dibuka</translation>
    </message>
    <message>
        <source>the file system is read-only</source>
        <translation>sistem berkas hanya-baca</translation>
    </message>
    <message>
        <source>the import</source>
        <translation>impor</translation>
    </message>
    <message>
        <source>the name index %1 is not valid; make it again with: pajak-data upgrade</source>
        <translation>indeks nama %1 tidak sah; buat ulang dengan: pajak-data upgrade</translation>
    </message>
    <message>
        <source>the name indexes</source>
        <translation>indeks nama</translation>
    </message>
    <message>
        <source>the name is too long</source>
        <translation>namanya terlalu panjang</translation>
    </message>
    <message>
        <source>the new NPWP '%1' has %2 digits; field NPWP of this location holds %3 (widen it with: pajak-data upgrade)</source>
        <translation>NPWP baru '%1' memiliki %2 digit; kolom NPWP di lokasi ini memuat %3 (lebarkan dengan: pajak-data upgrade)</translation>
    </message>
    <message>
        <source>the new NPWP '%1' is in the file twice</source>
        <translation>NPWP baru '%1' ada dua kali di berkas</translation>
    </message>
    <message>
        <source>the new NPWP '%1': %2</source>
        <translation>NPWP baru '%1': %2</translation>
    </message>
    <message>
        <source>the NPWP change</source>
        <translation>perubahan NPWP</translation>
    </message>
    <message>
        <source>the old NPWP '%1' is in the file twice</source>
        <translation>NPWP lama '%1' ada dua kali di berkas</translation>
    </message>
    <message>
        <source>the paper '%1' is none of A4, F4, Letter</source>
        <translation>kertas '%1' bukan A4, F4, atau Letter</translation>
    </message>
    <message>
        <source>The path of data location %1 is too long: its table files need %2 bytes of path, SQLite takes at most %3; choose a shorter directory</source>
        <translation>Jalur lokasi data %1 terlalu panjang: berkas tabelnya memerlukan jalur %2 byte, SQLite menerima paling banyak %3; pilih direktori yang lebih pendek</translation>
    </message>
    <message>
        <source>the rebuilt table fails its integrity check</source>
        <translation>tabel yang dibangun ulang tidak lolos pemeriksaan integritas</translation>
    </message>
    <message>
        <source>The report's paper setting '%1' is none of A4, F4, Letter (set it with: pajak-data letterhead set paper A4|F4|Letter)</source>
        <translation>Pengaturan kertas laporan '%1' bukan A4, F4, atau Letter (atur dengan: pajak-data letterhead set paper A4|F4|Letter)</translation>
    </message>
    <message>
        <source>The server location holds a password; aliases never keep one. Remove it from the URI and put it in libpq's password file instead (~/.pgpass, or the file PGPASSFILE names, mode 0600)</source>
        <translation>Lokasi server memuat kata sandi; alias tidak pernah menyimpannya. Hapus dari URI dan simpan di berkas kata sandi libpq (~/.pgpass, atau berkas yang disebut PGPASSFILE, mode 0600)</translation>
    </message>
    <message>
        <source>The server location holds the password of the TLS client key (sslpassword); aliases never keep one. Remove it from the URI and keep the key without a password, readable only by the desk's user (mode 0600)</source>
        <translation>Lokasi server memuat kata sandi kunci klien TLS (sslpassword); alias tidak pernah menyimpannya. Hapus dari URI dan simpan kunci tanpa kata sandi, hanya dapat dibaca oleh pengguna meja ini (mode 0600)</translation>
    </message>
    <message>
        <source>The server location names no database (postgresql://host/dbname?user=...)</source>
        <translation>Lokasi server tidak menyebut basis data (postgresql://host/dbname?user=...)</translation>
    </message>
    <message>
        <source>the table file is read-only</source>
        <translation>berkas tabel hanya-baca</translation>
    </message>
    <message>
        <source>the table is locked by another program</source>
        <translation>tabel dikunci oleh program lain</translation>
    </message>
    <message>
        <source>The target already holds records in %1; copy only into an empty location</source>
        <translation>Tujuan sudah memuat data di %1; salin hanya ke lokasi yang kosong</translation>
    </message>
    <message>
        <source>The target already holds records in table %1 on %2; copy only into an empty location</source>
        <translation>Tujuan sudah memuat data di tabel %1 di %2; salin hanya ke lokasi yang kosong</translation>
    </message>
    <message>
        <source>the text for %1 %2</source>
        <translation>teks untuk %1 %2</translation>
    </message>
    <message>
        <source>The text of setting '%1' %2</source>
        <translation>Teks pengaturan '%1' %2</translation>
    </message>
    <message>
        <source>the user name or the password does not match</source>
        <translation>nama pengguna atau kata sandi tidak cocok</translation>
    </message>
    <message>
        <source>this user may not read the change log %1: lists read the whole key order again after every store of another desk; grant it with: GRANT SELECT ON %1 TO %2</source>
        <translation>pengguna ini tidak boleh membaca log perubahan %1: daftar membaca ulang seluruh urutan kunci setiap kali meja lain menyimpan; berikan izinnya dengan: GRANT SELECT ON %1 TO %2</translation>
    </message>
    <message>
        <source>tWajibPajak.db: changed the NPWP of %1 records</source>
        <translation>tWajibPajak.db: NPWP dari %1 data diubah</translation>
    </message>
    <message>
        <source>type %1</source>
        <translation>jenis %1</translation>
    </message>
    <message>
        <source>Type mismatch for field '%1', expecting: %2 actual: %3</source>
        <translation>Jenis kolom '%1' tidak cocok, seharusnya: %2, sebenarnya: %3</translation>
    </message>
    <message>
        <source>Type mismatch for field '%1', expecting: String actual: %2</source>
        <translation>Jenis kolom '%1' tidak cocok, seharusnya: String, sebenarnya: %2</translation>
    </message>
    <message>
        <source>unknown command '%1'</source>
        <translation>perintah '%1' tidak dikenal</translation>
    </message>
    <message>
        <source>unknown key '%1'</source>
        <translation>kunci '%1' tidak dikenal</translation>
    </message>
    <message>
        <source>upgrade takes no arguments</source>
        <translation>upgrade tidak menerima argumen</translation>
    </message>
    <message>
        <source>Warning: %1: %2 records stored earlier fail a rule (%3); the first %4 by %5: %6</source>
        <translation>Peringatan: %1: %2 data yang tersimpan sebelumnya melanggar aturan (%3); %4 yang pertama menurut %5: %6</translation>
    </message>
    <message>
        <source>went into the old file, not into the data location</source>
        <translation>masuk ke berkas lama, bukan ke lokasi data</translation>
    </message>
    <message>
        <source>    %1: %2 records</source>
        <translation>    %1: %2 data</translation>
    </message>
    <message>
        <source>%1 record history entries written by another program are not sealed yet; the next store of Pajak seals them</source>
        <translation>%1 entri riwayat data yang ditulis program lain belum disegel; penyimpanan Pajak berikutnya menyegelnya</translation>
    </message>
    <message>
        <source>%1: record history added (every change from now on)</source>
        <translation>%1: riwayat data ditambahkan (setiap perubahan mulai sekarang)</translation>
    </message>
    <message>
        <source>%1: record history already present, not changed</source>
        <translation>%1: riwayat data sudah ada, tidak diubah</translation>
    </message>
    <message>
        <source>(another program)</source>
        <translation>(program lain)</translation>
    </message>
    <message>
        <source>Brought the record history %1 on %2 up to date</source>
        <translation>Riwayat data %1 di %2 diperbarui</translation>
    </message>
    <message>
        <source>Created the record history %1 on %2</source>
        <translation>Riwayat data %1 dibuat di %2</translation>
    </message>
    <message>
        <source>Kept the record history %1 on %2</source>
        <translation>Riwayat data %1 di %2 dipertahankan</translation>
    </message>
    <message>
        <source>No history entries</source>
        <translation>Tidak ada entri riwayat</translation>
    </message>
    <message>
        <source>Table file %1 keeps no record history yet; add it with: pajak-data upgrade</source>
        <translation>Berkas tabel %1 belum menyimpan riwayat data; tambahkan dengan: pajak-data upgrade</translation>
    </message>
    <message>
        <source>The data location %1 keeps no record history yet; add it with: pajak-data upgrade</source>
        <translation>Lokasi data %1 belum menyimpan riwayat data; tambahkan dengan: pajak-data upgrade</translation>
    </message>
    <message>
        <source>added</source>
        <translation>ditambahkan</translation>
    </message>
    <message>
        <source>bulk command</source>
        <translation>perintah massal</translation>
    </message>
    <message>
        <source>copy</source>
        <translation>salin</translation>
    </message>
    <message>
        <source>export history needs a file</source>
        <translation>export history memerlukan sebuah berkas</translation>
    </message>
    <message>
        <source>history takes one key</source>
        <translation>history menerima satu kunci</translation>
    </message>
    <message>
        <source>history: '%1' is not a date (YYYY-MM-DD)</source>
        <translation>history: '%1' bukan tanggal (TTTT-BB-HH)</translation>
    </message>
    <message>
        <source>history: --since needs a date (YYYY-MM-DD)</source>
        <translation>history: --since memerlukan tanggal (TTTT-BB-HH)</translation>
    </message>
    <message>
        <source>history: exported %1 lines to %2</source>
        <translation>history: %1 baris diekspor ke %2</translation>
    </message>
    <message>
        <source>import from %1</source>
        <translation>impor dari %1</translation>
    </message>
    <message>
        <source>restore from %1</source>
        <translation>pemulihan dari %1</translation>
    </message>
    <message>
        <source>keeps no record history; add it with: pajak-data upgrade</source>
        <translation>tidak menyimpan riwayat data; tambahkan dengan: pajak-data upgrade</translation>
    </message>
    <message>
        <source>npwp16: NPWP changed</source>
        <translation>npwp16: NPWP diubah</translation>
    </message>
    <message>
        <source>removed</source>
        <translation>dihapus</translation>
    </message>
    <message>
        <source>the history</source>
        <translation>riwayat</translation>
    </message>
    <message>
        <source>the record history was changed: its entry %1 does not follow from the entries before it</source>
        <translation>riwayat data telah diubah: entri %1 tidak sesuai dengan entri sebelumnya</translation>
    </message>
    <message>
        <source>this user may not read the record history to check it; check as the schema's owner</source>
        <translation>pengguna ini tidak boleh membaca riwayat data untuk memeriksanya; periksa sebagai pemilik skema</translation>
    </message>
    <message>
        <source>upgrade: widened %1</source>
        <translation>upgrade: %1 diperlebar</translation>
    </message>
    <message>
        <source>Reached the database server %1, the primary</source>
        <translation>Terhubung ke server basis data %1, server utama (primary)</translation>
    </message>
    <message>
        <source>Reached the database server %1, the primary; standbys streaming from it: %2</source>
        <translation>Terhubung ke server basis data %1, server utama (primary); server cadangan (standby) yang mengikutinya: %2</translation>
    </message>
    <message>
        <source>Warning: reached the database server %1, a standby: it takes no stores; name the primary in the location, or add target_session_attrs=read-write to it</source>
        <translation>Peringatan: terhubung ke server basis data %1, sebuah server cadangan (standby): server ini tidak menerima penyimpanan; sebutkan server utama di lokasi, atau tambahkan target_session_attrs=read-write padanya</translation>
    </message>
    <message>
        <source>Warning: synchronous_commit is %1 for this role and database: a store reported as stored may be lost at a failover; set it to on</source>
        <translation>Peringatan: synchronous_commit bernilai %1 untuk peran dan basis data ini: data yang dilaporkan tersimpan dapat hilang saat failover; setel menjadi on</translation>
    </message>
    <message>
        <source>Warning: synchronous_standby_names is empty while standbys stream from the primary (%1): they follow it asynchronously, and a store reported as stored may be lost at a failover; name them there</source>
        <translation>Peringatan: synchronous_standby_names kosong sementara ada server cadangan yang mengikuti server utama (%1): semuanya mengikuti secara asinkron, dan data yang dilaporkan tersimpan dapat hilang saat failover; sebutkan namanya di sana</translation>
    </message>
    <message>
        <source>Warning: synchronous_standby_names names standbys, yet none is connected to the primary: every store waits until one is</source>
        <translation>Peringatan: synchronous_standby_names menyebut server cadangan, tetapi tidak ada yang terhubung ke server utama: setiap penyimpanan menunggu sampai ada yang terhubung</translation>
    </message>
    <message>
        <source>Warning: the location names one server while standbys stream from it (%1): after a failover the desks cannot reach the promoted one; name them all (host=primary,standby) with target_session_attrs=read-write</source>
        <translation>Peringatan: lokasi hanya menyebut satu server padahal ada server cadangan yang mengikutinya (%1): setelah failover, meja-meja tidak dapat mencapai server yang dipromosikan; sebutkan semuanya (host=primary,standby) dengan target_session_attrs=read-write</translation>
    </message>
    <!-- Sign-in -->
    <message>
        <source>Sign-in: on</source>
        <translation>Masuk dengan user: aktif</translation>
    </message>
    <message>
        <source>Sign-in: off</source>
        <translation>Masuk dengan user: tidak aktif</translation>
    </message>
    <message>
        <source>Sign-in is on: the program asks for a user name and password before its main window</source>
        <translation>Masuk dengan user aktif: program meminta username dan password sebelum jendela utamanya</translation>
    </message>
    <message>
        <source>Sign-in is off: the program starts without asking who is at the desk</source>
        <translation>Masuk dengan user tidak aktif: program dimulai tanpa menanyakan siapa yang memakainya</translation>
    </message>
    <message>
        <source>Users: %1, who can sign in: %2</source>
        <translation>User: %1, yang dapat masuk: %2</translation>
    </message>
    <message>
        <source>Users without a password, who cannot sign in: %1</source>
        <translation>User tanpa password, yang tidak dapat masuk: %1</translation>
    </message>
    <message>
        <source>Users with a clear-text password of older data, who cannot sign in until it is set anew: %1</source>
        <translation>User dengan password teks biasa dari data lama, yang tidak dapat masuk sebelum passwordnya diisi kembali: %1</translation>
    </message>
    <message>
        <source>signin needs on, off or show</source>
        <translation>signin memerlukan on, off atau show</translation>
    </message>
    <message>
        <source>signin on: refused: no user in tUser has a password (users: %1); give one a password first in Pengolahan Data User</source>
        <translation>signin on: ditolak: tidak ada user di tUser yang memiliki password (user: %1); isi dulu password salah satunya di Pengolahan Data User</translation>
    </message>
    <message>
        <source>%1 cannot sign in until given a password in Pengolahan Data User</source>
        <translation>%1 belum dapat masuk sampai diberi password di Pengolahan Data User</translation>
    </message>
    <message>
        <source>%1 is an admin: adds users and changes every user's record in Pengolahan Data User</source>
        <translation>%1 adalah admin: menambah user dan mengubah data setiap user di Pengolahan Data User</translation>
    </message>
    <message>
        <source>%1 is no longer an admin</source>
        <translation>%1 bukan admin lagi</translation>
    </message>
    <message>
        <source>Admins: %1</source>
        <translation>Admin: %1</translation>
    </message>
    <message>
        <source>Waiting after wrong tries: %1</source>
        <translation>Menunggu setelah percobaan salah: %1</translation>
    </message>
    <message>
        <source>none</source>
        <translation>tidak ada</translation>
    </message>
    <message>
        <source>signin admin add: refused: there is no user %1 in tUser</source>
        <translation>signin admin add: ditolak: tidak ada user %1 di tUser</translation>
    </message>
    <message>
        <source>signin admin needs add USER or remove USER</source>
        <translation>signin admin memerlukan add USER atau remove USER</translation>
    </message>
    <message>
        <source>signin admin remove: %1 is not an admin</source>
        <translation>signin admin remove: %1 bukan admin</translation>
    </message>
    <message>
        <source>signin admin remove: refused: %1 is the last admin with a password while sign-in is on; name another first, or turn sign-in off</source>
        <translation>signin admin remove: ditolak: %1 adalah admin terakhir yang memiliki password selama login aktif; tunjuk admin lain dulu, atau matikan login</translation>
    </message>
    <message>
        <source>signin needs on, off, show or admin</source>
        <translation>signin memerlukan on, off, show atau admin</translation>
    </message>
    <message>
        <source>signin on: refused: no admin with a password, who could keep the users once sign-in is on; name one first: pajak-data signin admin add USER</source>
        <translation>signin on: ditolak: tidak ada admin yang memiliki password untuk mengelola user selama login aktif; tunjuk satu dulu: pajak-data signin admin add USER</translation>
    </message>
    <message>
        <source> and %1 more</source>
        <translation> dan %1 lainnya</translation>
    </message>
    <message>
        <source>%1: name index made again, folding letter case as table files do</source>
        <translation>%1: indeks nama dibuat ulang, menyamakan huruf besar dan kecil seperti pada file tabel</translation>
    </message>
    <message>
        <source>%1: record history brought up to date (its entry numbers are never given again)</source>
        <translation>%1: riwayat data diperbarui (nomor entrinya tidak pernah diberikan lagi)</translation>
    </message>
    <message>
        <source>Users who cannot sign in: %1 of %2 (without a password, or with a clear-text one of older data)</source>
        <translation>User yang tidak dapat masuk: %1 dari %2 (tanpa password, atau dengan password teks biasa dari data lama)</translation>
    </message>
    <message>
        <source>a row was left in pajak_who by another program, which keeps the record history from being written; the next store of Pajak removes it</source>
        <translation>sebuah baris ditinggalkan di pajak_who oleh program lain, yang menghalangi penulisan riwayat data; penyimpanan Pajak berikutnya menghapusnya</translation>
    </message>
    <message>
        <source>records not as their record history leaves them (entries removed or changed): %1</source>
        <translation>data yang tidak sesuai dengan riwayatnya (entri dihapus atau diubah): %1</translation>
    </message>
    <message>
        <source>records without any record history entry: %1</source>
        <translation>data tanpa satu pun entri riwayat: %1</translation>
    </message>
    <message>
        <source>the change trigger's functions search the tables' schema, where a role allowed to create objects could plant look-alikes of built-ins; bring them up to date with: pajak-data upgrade</source>
        <translation>fungsi trigger perubahan mencari di skema tabel, tempat role yang boleh membuat objek dapat menanam tiruan fungsi bawaan; perbarui dengan: pajak-data upgrade</translation>
    </message>
    <message>
        <source>the name index folds ASCII letters only ("CAFÉ" does not find "Café"); make it again with: pajak-data upgrade</source>
        <translation>indeks nama hanya menyamakan huruf ASCII ("CAFÉ" tidak menemukan "Café"); buat ulang dengan: pajak-data upgrade</translation>
    </message>
    <message>
        <source>the record history numbers its entries as an earlier version did; bring it up to date with: pajak-data upgrade</source>
        <translation>riwayat data menomori entrinya seperti versi sebelumnya; perbarui dengan: pajak-data upgrade</translation>
    </message>
    <message>
        <source>the record history was changed: an entry of %1 was unsealed after entries sealed since; Pajak does not seal it</source>
        <translation>riwayat data telah diubah: sebuah entri %1 dibuka segelnya setelah ada entri yang disegel kemudian; Pajak tidak menyegelnya</translation>
    </message>
    <message>
        <source>upgrade: record history begun</source>
        <translation>upgrade: riwayat data dimulai</translation>
    </message>
    <message>
        <source>waited %1 s after %2 wrong tries</source>
        <translation>menunggu %1 detik setelah %2 percobaan salah</translation>
    </message>
    <message>
        <source>%1: wide already, not changed</source>
        <translation>%1: sudah lebar, tidak diubah</translation>
    </message>
    <message>
        <source>%1: widened %2; every record kept as it was</source>
        <translation>%1: dilebarkan %2; semua data tetap seperti semula</translation>
    </message>
    <message>
        <source>Cannot widen table file %1</source>
        <translation>Berkas tabel %1 tidak dapat dilebarkan</translation>
    </message>
    <message>
        <source>Cannot widen table file %1: field '%2' declares no width; run pajak-data check</source>
        <translation>Berkas tabel %1 tidak dapat dilebarkan: kolom '%2' tidak menyatakan lebar; jalankan pajak-data check</translation>
    </message>
    <message>
        <source>Cannot widen table file %1: field '%2' reads back as %3</source>
        <translation>Berkas tabel %1 tidak dapat dilebarkan: kolom '%2' terbaca kembali sebagai %3</translation>
    </message>
    <message>
        <source>Cannot widen table file %1: the declaration of field '%2' is not the program's; run pajak-data check</source>
        <translation>Berkas tabel %1 tidak dapat dilebarkan: deklarasi kolom '%2' bukan buatan program ini; jalankan pajak-data check</translation>
    </message>
    <message>
        <source>Cannot widen the tables</source>
        <translation>Tabel tidak dapat dilebarkan</translation>
    </message>
    <message>
        <source>Field '%1' holds '%2', longer than its width of %3 characters there</source>
        <translation>Kolom '%1' berisi '%2', lebih panjang dari lebarnya di sana, %3 karakter</translation>
    </message>
    <message>
        <source>Table %1 not found on the database server %2</source>
        <translation>Tabel %1 tidak ditemukan di server basis data %2</translation>
    </message>
    <message>
        <source>Table file %1 holds no table %2</source>
        <translation>Berkas tabel %1 tidak berisi tabel %2</translation>
    </message>
    <message>
        <source>Widening the tables...</source>
        <translation>Melebarkan tabel...</translation>
    </message>
    <message>
        <source>Widths: Nama %1, Nama Wajib Pajak %2, Jumlah Pajak %3 digits, passwords typed up to %4 characters (%5)</source>
        <translation>Lebar: Nama %1, Nama Wajib Pajak %2, Jumlah Pajak %3 digit, password diketik paling banyak %4 karakter (%5)</translation>
    </message>
    <message>
        <source>as designed</source>
        <translation>sesuai rancangan</translation>
    </message>
    <message>
        <source>the upgrade</source>
        <translation>upgrade</translation>
    </message>
    <message>
        <source>upgrade takes no arguments but --wide</source>
        <translation>upgrade tidak menerima argumen selain --wide</translation>
    </message>
    <message>
        <source>wide</source>
        <translation>lebar</translation>
    </message>
    <message>
        <source>the widths</source>
        <translation>lebar kolom</translation>
    </message>
    <message>
        <source>The tables kept have the designed widths; widen them with: pajak-data upgrade --wide</source>
        <translation>Tabel yang dipertahankan memiliki lebar sesuai rancangan; lebarkan dengan: pajak-data upgrade --wide</translation>
    </message>
</context>
</TS>
