// sample_old_tables DIR: writes the old program's two table files (Paradox, through pxlib's own
// writer) into DIR, holding a small office's users and taxpayers. The guide's examples import
// them, and scripts/screenshots.sh makes its sample location from them, so that the pictures
// show the same records every time.

// pxlib's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct Field {
    const char* name;
    int width;
};

using Record = std::vector<std::string>;

void note(pxdoc_t*, int, const char* message, void*) { std::fprintf(stderr, "sample_old_tables: pxlib: %s\n", message); }

bool write(const std::string& path, const std::vector<Field>& fields, const std::vector<Record>& records)
{
    pxdoc_t* px = PX_new3(note, nullptr, nullptr, nullptr, nullptr);
    if (!px) return false;
    // pxlib frees the field list with its own allocator when the file closes.
    auto* list = static_cast<pxfield_t*>(px->malloc(px, sizeof(pxfield_t) * fields.size(), "sample"));
    int recordSize = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        const size_t length = std::strlen(fields[i].name) + 1;
        list[i].px_fname = static_cast<char*>(px->malloc(px, length, "sample"));
        std::memcpy(list[i].px_fname, fields[i].name, length);
        list[i].px_ftype = pxfAlpha;
        list[i].px_flen = fields[i].width;
        list[i].px_fdc = 0;
        recordSize += fields[i].width;
    }
    if (PX_create_file(px, list, int(fields.size()), path.c_str(), pxfFileTypNonIndexDB) != 0) {
        PX_delete(px);
        return false;
    }
    PX_set_value(px, "codepage", 1252.0f);
    std::vector<char> record(static_cast<size_t>(recordSize), '\0');
    bool ok = true;
    for (const Record& r : records) {
        std::fill(record.begin(), record.end(), '\0');
        int at = 0;
        for (size_t i = 0; i < fields.size(); ++i) {
            std::string value = r[i];
            PX_put_data_alpha(px, record.data() + at, fields[i].width, value.data());
            at += fields[i].width;
        }
        ok = ok && PX_put_record(px, record.data()) >= 0;
    }
    PX_close(px);
    PX_delete(px);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sample_old_tables DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    mkdir(dir.c_str(), 0700);
    // The old program's passwords were kept as typed; the import hashes them.
    const std::vector<Record> users = {
        {"Administrator", "admin", "kantor01"},
        {"Budi Santoso", "budi", "rahasia1"},
        {"Sri Wahyuni", "sri", "mawar22"},
    };
    const std::vector<Record> taxpayers = {
        {"012345678901000", "PT SINAR JAYA", "1250000"},  {"013456789012000", "CV MAJU MAPAN", "875000"},
        {"021987654321000", "TOKO SEJAHTERA", "150000"},  {"031122334455000", "PT BANGUN KARYA", "4500000"},
        {"045566778899000", "UD SRI REJEKI", "560000"},    {"052233445566000", "RM PADANG RAYA", "320000"},
        {"063344556677000", "KOPERASI MAWAR", "95000"},    {"074455667788000", "APOTEK SEHAT", "610000"},
        {"085566778899000", "BENGKEL JAYA", "275000"},     {"096677889900000", "PT DUTA NIAGA", "2300000"},
        {"101234567890000", "CV KARYA ABADI", "1100000"},  {"112345678901000", "HOTEL MELATI", "3750000"},
    };
    if (!write(dir + "/tUser.db", {{"Nama", 15}, {"Username", 10}, {"Password", 10}}, users)
        || !write(dir + "/tWajibPajak.db", {{"NPWP", 15}, {"Nama Wajib Pajak", 15}, {"Jumlah Pajak", 7}}, taxpayers)) {
        std::fprintf(stderr, "sample_old_tables: cannot write the tables into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
