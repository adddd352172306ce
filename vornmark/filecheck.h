#pragma once

#include <QString>

// What the synchroniser may conclude about a photo on disk before it writes it (whether a file is gone is the
// shared library's isFileGone, on the evidence GoneProof::Delete asks for).
class FileCheck {
public:
    // Why the photo must not be written (read-only photo, read-only folder, photo not there), or an empty text.
    // Judged by the mode bits, so that a user with more rights still leaves a photo marked read-only alone.
    static QString writeRefusal(const QString& path);
    // Why the tags of a photo could not be read: gone, out of reach now, not readable, a format that holds no
    // tags, a comment of another program's, or changed since it was read.
    static QString unreadableReason(const QString& path);
};
