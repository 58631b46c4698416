#include "data/files/NetworkShare.h"

#include "data/Exception.h"
#include "data/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/vfs.h>

namespace pajak::files {

namespace {

// f_type values of the network file systems (linux/magic.h and the file systems' own).
struct Known {
    quint64 type;
    const char* name;
};
constexpr Known kNetwork[] = {
    {0x6969, "NFS"},        {0x517B, "SMB/CIFS"}, {0xFF534D42, "SMB/CIFS"}, {0xFE534D42, "SMB/CIFS"},
    {0x5346414F, "AFS"},    {0x6B414653, "AFS"},  {0x73757245, "Coda"},     {0x00C36400, "CephFS"},
    {0x0BD00BD0, "Lustre"}, {0x01021997, "9P"},   {0x564C, "NCP"},          {0x47504653, "GPFS"},
};
constexpr quint64 kFuse = 0x65735546;
// FUSE file systems that reach another machine; a local one (a USB disk through ntfs-3g) is not.
constexpr const char* kNetworkFuse[] = {"sshfs", "gvfsd-fuse", "rclone", "s3fs", "glusterfs", "davfs", "curlftpfs", "smbnetfs"};

// The kind of the FUSE mount holding `path`: the mount table's longest mount point above it.
QString fuseKindOf(const QString& path)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly)) return {};
    QString best, kind;
    for (const QByteArray& line : table.readAll().split('\n')) {
        // ID PARENT MAJ:MIN ROOT MOUNTPOINT OPTIONS... - FSTYPE SOURCE SUPEROPTIONS
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 0 || dash + 1 >= fields.size()) continue;
        // The mount table writes a blank in a path as \040.
        QString point = QString::fromUtf8(fields[4]).replace(QStringLiteral("\\040"), QStringLiteral(" "));
        const bool above = path == point || point == QLatin1String("/") || path.startsWith(point + QLatin1Char('/'));
        if (!above || point.size() < best.size()) continue;
        best = point;
        const QString type = QString::fromUtf8(fields[dash + 1]);
        kind = type.startsWith(QLatin1String("fuse.")) ? type.mid(5) : QString();
    }
    return kind;
}

FileSystem probeFileSystem(const QString& path)
{
    struct statfs info {};
    if (statfs(QFile::encodeName(path).constData(), &info) != 0) return {};
    FileSystem fs;
    fs.type = quint64(static_cast<unsigned long>(info.f_type)) & 0xFFFFFFFFu;
    if (fs.type == kFuse) fs.fuseKind = fuseKindOf(QFileInfo(path).canonicalFilePath());
    return fs;
}

std::function<FileSystem(const QString&)>& probeSlot()
{
    static std::function<FileSystem(const QString&)> probe;
    return probe;
}

} // namespace

void setFileSystemProbe(std::function<FileSystem(const QString& path)> probe) { probeSlot() = std::move(probe); }

QString networkFileSystem(const QString& directory)
{
    // A location about to be made lies where its nearest existing parent lies.
    QString path = QDir::cleanPath(QDir::current().absoluteFilePath(directory));
    while (!QFileInfo::exists(path) && path != QLatin1String("/")) path = QFileInfo(path).path();
    const FileSystem fs = probeSlot() ? probeSlot()(path) : probeFileSystem(path);
    for (const Known& k : kNetwork)
        if (fs.type == k.type) return QString::fromLatin1(k.name);
    if (fs.type == kFuse)
        for (const char* kind : kNetworkFuse)
            if (fs.fuseKind == QLatin1String(kind)) return fs.fuseKind;
    return {};
}

void refuseNetworkShare(const QString& directory)
{
    const QString name = networkFileSystem(directory);
    if (name.isEmpty()) return;
    throw EDBEngineError(pajak::text("The data location %1 lies on a network file system (%2): table files there can be damaged "
                                     "when two desks store at once. Keep the table files on this computer's own disk, or set up "
                                     "a database server for several desks (pajak-data init postgresql://SERVER/DATABASE; "
                                     "see \"Several desks\" in the README)")
                             .arg(QDir::toNativeSeparators(directory), name));
}

} // namespace pajak::files
