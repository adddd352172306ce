#pragma once

#include "sys/filestamp.h"
#include "sys/vornkit_global.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <functional>

// Replaces a file's content without ever touching the file in place: the new content goes into a file beside it
// that takes the old one's owner, group, mode, times and exactly its extended attributes (access control list
// included: one the new file inherited from the folder goes), and is put in its place only once complete, and only
// while the file is still the one that was read: a save by another program in between is never undone, and a file
// another program holds open for writing is not replaced. A file with more than one name (hard links) is refused:
// the other names would keep the old content.
//
// The folder is held open from the start, and every step names the file relative to it: a rename of the folder, or
// of any folder above, changes nothing for the write, which lands in the folder wherever it is by then. A rename of
// the file itself fails the write (Renamed) and never brings the old name back.
//
// The file read is held open under a read lease until the swap: the lease cannot be taken while any process has the
// file open for writing, and is broken when one opens it so: either makes the write fail (Busy), and a break lets the
// lease go at once, so that the other program is not held up. Where no lease can be had (another user's file, a
// network file system), a file whose status changed within the last settleMs (or at a time ahead of this machine's
// clock) is watched until it has stood still that long.
//
// The new file has no name until it is complete (O_TMPFILE); named then (or, where the file system cannot do that,
// from the start), it is a hidden temporary that a later replace in that folder removes if a killed writer left it
// behind, even once the file it was made for is renamed or gone.
class VORNKIT_EXPORT FileReplacer {
public:
    enum Result {
        Ok = 0,
        Replaced = 0,
        Missing = -1, // not there, or not a regular file
        NotAllowed = -2, // the user may not write the file (folder permissions aside)
        CannotWrite = -3, // no new file could be made or written beside it (folder not writable, disk full)
        CannotKeep = -4, // owner, group, mode or an extended attribute could not be kept
        CannotRename = -5,
        Changed = -6, // the file changed (another program saved it) since it was read: left as it is now
        CannotRead = -7, // could not be read whole (unreadable, or larger than asked for)
        Busy = -8, // another program has it open for writing: left as it is
        Renamed = -9, // the file left its name while it was written (renamed, moved or deleted): nothing written
        Linked = -10, // the file has more than one name (hard links): left as it is under every name
    };

    // A file as it was read: which file (device, inode) and what it held (size, modified and change times), with
    // the owner, mode and times from before the read, which the new content takes.
    struct VORNKIT_EXPORT Snapshot {
        FileStamp stamp;
        qint64 modifiedSec = 0;
        long modifiedNsec = 0;
        qint64 accessedSec = 0;
        long accessedNsec = 0;
        uid_t owner = 0;
        gid_t group = 0;
        mode_t mode = 0;
        // The same file, not changed since: device, inode, size, modified and change times agree.
        bool sameAs(const Snapshot& other) const;
    };

    // Holds the folder of target (links resolved first: the file they lead to is the one replaced). The file itself
    // is opened by read().
    explicit FileReplacer(const QString& target);
    ~FileReplacer();
    FileReplacer(const FileReplacer&) = delete;
    FileReplacer& operator=(const FileReplacer&) = delete;

    // The folder could be held.
    bool isOpen() const { return m_dir >= 0; }
    // The file's path as it was when its folder was taken (links resolved).
    const QString& path() const { return m_target; }
    // A path that reaches the file under its name in the held folder, wherever the folder is now.
    QString heldPath() const;
    // The file under its name now; invalid when it is not a regular file there.
    Snapshot snapshot() const;
    // Whether the user may write the file: write access, or owning it (so that a read-only mark could be lifted).
    // Ok, NotAllowed, CannotWrite (a read-only disk, whoever writes) or Missing; why: what it says to a user.
    Result writable(QString* why = nullptr) const;

    // Reads the regular file of at most maxBytes whole, without moving its access time where the user owns it, and
    // keeps it open (under its lease) for replace(). The snapshot is taken before the read; a file that changed while
    // it was read is read again.
    Result read(qint64 maxBytes, QByteArray& content, Snapshot& snapshot, QString* why = nullptr);
    // Puts content in place of the file read() read, with the owner, mode, attributes and times of facts (that read,
    // or an earlier one of the same file). Lets go of the file, whatever the result.
    Result replace(const QByteArray& content, const Snapshot& facts, QString* why = nullptr);
    // Lets go of the file read (and its lease) without replacing it.
    void release();

    // Removes what killed replaces left in the folder: files with a temporary's name (wherever the file they were
    // made for is now), of this user, with no other name, that nobody holds and none just made. Returns how many.
    // A replace does this once per folder and process.
    static int removeStale(const QString& folder);
    // Whether a file name is one of this program's temporaries.
    static bool isTemporaryName(const QString& name);
    // The temporary's name for a file name (the random part as given, 8 lowercase hex digits).
    static QByteArray temporaryName(const QByteArray& fileName, const QByteArray& random);
    // What a failed result says to a user, in the window's language; err: the system's error number, when known.
    static QString reasonText(Result result, int err = 0);
    // Whether leases on a file system of this type (statfs's f_type) answer for every program that may write its
    // files. Not on network file systems: their clients refuse a lease they hold no delegation or cache for, whoever
    // writes (SMB, NFS), or would grant one that sees this machine's programs only. There the settle rule alone
    // guards against another program's write.
    static bool leasesLocal(unsigned long fileSystemType);

    // Temporaries younger than this are never taken for stale.
    static constexpr int staleAfterMs = 1000;
    // Without a lease: how long a file must have stood still before it is replaced.
    static constexpr int settleMs = 2000;
    // How long a read waits for another program to close the file it writes.
    static constexpr int busyWaitMs = 1000;

    // For tests: called on the writing thread after the read (the file held) and once the new file is complete and
    // named beside the old one, just before the swap.
    enum class Stage { Read, Named };
    static void setStageHook(std::function<void(Stage, const QString& target)> hook);
    // For tests: whether leases are taken (else the settle rule alone guards against another program's write).
    static void setLeasesAllowed(bool allowed);

private:
    Result fail(Result result, int err, QString* why);
    bool leaseHeld() const;
    Result waitUntilFree(const struct stat& st, bool& leased);

    QString m_target; // the path as resolved when the folder was taken
    QByteArray m_name; // the file's name in the held folder
    int m_dir = -1;
    int m_file = -1; // the file read, while held
    bool m_leased = false;
    Snapshot m_read;
};
