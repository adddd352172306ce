#pragma once

#include "sys/vornkit_global.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class QComboBox;
class QJsonObject;

// Paths inside the suite use "/" separators.
VORNKIT_EXPORT QString pathJoin(const QString& a, const QString& b);
VORNKIT_EXPORT QString pathJoin(const QString& a, const QString& b, const QString& c);
VORNKIT_EXPORT QString pathJoin(const QString& a, const QString& b, const QString& c, const QString& d);
VORNKIT_EXPORT QString ExtractFilePath(const QString& path);
VORNKIT_EXPORT QString ExtractFileName(const QString& path);
VORNKIT_EXPORT QString ExtractFileExt(const QString& path);
VORNKIT_EXPORT QString ExtractFileBaseName(const QString& path);
VORNKIT_EXPORT void stdFilePath(QString& path);
// The path once folder `from` is named `to`; path itself when it is neither from nor inside it (exact compare).
VORNKIT_EXPORT QString rebasePath(const QString& path, const QString& from, const QString& to);
// A name that can stand for one entry of a folder: not blank, "." or "..", and without "/" or NUL.
VORNKIT_EXPORT bool isValidFileName(const QString& name);
// Something already stands under the path; a dangling link counts too.
VORNKIT_EXPORT bool pathTaken(const QString& path);
VORNKIT_EXPORT void stdFilePath(QStringList& paths);

// What the disk tells about a path.
enum class PathPresence {
    Present, // something reachable stands under the name
    // Positive evidence that it is gone (as strong as the caller's GoneProof): the nearest existing folder can be
    // read, lies where no volume is away (platform::onUnmountedVolume), and the name is not there.
    Gone,
    // Nothing to go by: that folder cannot be read, is a link whose target cannot be reached, or is empty where
    // the proof asks for something in it (an empty folder may be the mount point of a volume that is away), it
    // lies where a volume is away (an unmounted volume's mount point, a share not connected), the disk reports an
    // error, or the name is a link whose target cannot be reached.
    Unknown,
};
// How much a caller needs before it takes a name that is not there for gone.
enum class GoneProof {
    // What is shown and comes back by itself (a cell, a list row): an emptied own folder counts.
    View,
    // What cannot be undone (rows, favourites, thumbnails deleted; an edit dropped): the nearest existing folder
    // must hold something.
    Delete,
};
VORNKIT_EXPORT PathPresence pathPresence(const QString& path, GoneProof proof);
// The one rule for dropping what belongs to a file or folder (cells, tag rows, thumbnails, favourites).
VORNKIT_EXPORT bool isFileGone(const QString& path, GoneProof proof);

// Name filters "*.ext", one per format Qt's image readers support.
VORNKIT_EXPORT QStringList supportedImages();
// The image files of one folder (no subfolders), by name as a file manager shows them: digits by their value,
// letters without regard to case. Stops early, with what it has, once *stop is set.
VORNKIT_EXPORT QStringList listImagesByName(const QString& folder, const std::atomic_bool* stop = nullptr);

VORNKIT_EXPORT QString calcFileSize(qint64 bytes);
VORNKIT_EXPORT QString calcImageSize(int width, int height);

// Files on the clipboard; copy false means cut.
VORNKIT_EXPORT bool copyToClipboard(const QString& file, bool copy);
VORNKIT_EXPORT bool copyToClipboard(const QStringList& files, bool copy);
// Shows a file (or opens a folder) in the file manager, detached.
VORNKIT_EXPORT bool explorerFilePos(const QString& path);
// What became of a file or folder sent to the trash.
struct TrashResult {
    enum Outcome {
        NotTrashed, // left where it was (unless another program took it away meanwhile)
        Trashed, // in the trash, with information that gives it back under its own path
        Stranded, // in the trash without its information, which another program took away in the instant of the move
    };
    Outcome outcome = NotTrashed;
    QString where; // Trashed and Stranded: the path it has in the trash
    QString why; // NotTrashed: the reason, in the window's words
};
// Moves a file or folder to the trash the desktop's own library would choose (the home trash for one on its disk,
// else the one at the top of its volume), as the desktop's trash does it: the information file is reserved and
// written whole first, and only then is the file moved, under a name never taken from anything in the trash. The
// trash folders are reached without following a link. NotTrashed among others for a name too long for the
// information file (more than 245 bytes), a volume the desktop keeps no trash on, a full one.
VORNKIT_EXPORT TrashResult moveToTrash(const QString& path);
// For tests: called just after a file was moved into the trash, before its information is looked at again, with
// its path and the path it has in the trash. An empty one removes it.
VORNKIT_EXPORT void setTrashMovedHook(std::function<void(const QString& path, const QString& trashed)> hook);
VORNKIT_EXPORT qint64 writeFile(QString file, QByteArray data);
// The settings file `name` in the program's profile folder, which is made when missing.
VORNKIT_EXPORT QString profileFile(const QString& name);
// The object a JSON file holds (empty for other JSON); false, obj untouched, when the file is missing, not a
// regular file or not JSON.
VORNKIT_EXPORT bool readJsonObject(const QString& path, QJsonObject& obj);
// Written beside and renamed over, so a failed write (a full disk) leaves the old file whole.
VORNKIT_EXPORT bool writeJsonObject(const QString& path, const QJsonObject& obj);
VORNKIT_EXPORT void setCurrentText(QComboBox& combo, const QString& text);
