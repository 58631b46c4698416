#pragma once
// Table files on a network share. SQLite's WAL keeps its index in memory shared between the
// processes of one machine, which a network file system (NFS, SMB/CIFS, sshfs) does not share
// between machines: two desks storing there can damage the table files. Such a location is
// refused where one is set up and where the program starts; several desks use a server.

#include <QString>

#include <functional>

namespace pajak::files {

// The file system holding a path: statfs's f_type and, for a FUSE file system, the kind its
// mount names ("sshfs" of "fuse.sshfs").
struct FileSystem {
    quint64 type = 0;
    QString fuseKind;
};

// The network file system holding `directory`, or the nearest directory above it that exists
// (a location about to be made), as a name for messages ("NFS", "SMB/CIFS", "sshfs"); empty
// when it is a local one, or cannot be told.
QString networkFileSystem(const QString& directory);

// Throws EDBEngineError, naming the file system and pointing to the server for several desks,
// when `directory` lies on a network file system.
void refuseNetworkShare(const QString& directory);

// For tests: how the file system of an existing path is read (statfs and the mount table by
// default); an empty function restores that.
void setFileSystemProbe(std::function<FileSystem(const QString& path)> probe);

} // namespace pajak::files
