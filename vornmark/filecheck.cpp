#include "filecheck.h"

#include "image/imagedecoder.h"
#include "meta/exivtags.h"
#include "sys/fileutil.h"

#include <QFile>
#include <QFileInfo>
#include <QSize>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The write bit of the class (owner, group, others) the process falls in.
bool modeWritable(const struct stat& st)
{
    if (st.st_uid == ::geteuid())
        return st.st_mode & S_IWUSR;
    if (st.st_gid == ::getegid())
        return st.st_mode & S_IWGRP;
    return st.st_mode & S_IWOTH;
}

// Why stat failed on the photo; "gone" only on the evidence that lets its row be deleted.
QString statFailure(const QString& path, int error)
{
    if (error == EACCES)
        return QStringLiteral("无权读取照片");
    if ((error == ENOENT || error == ENOTDIR) && isFileGone(path, GoneProof::Delete))
        return QStringLiteral("照片已不在");
    return QStringLiteral("照片现在无法访问");
}

// The formats the tags go into: one of them the tag reader cannot open is damaged, not a format without tags.
bool takesTags(const QByteArray& format)
{
    return format == "jpeg" || format == "png" || format == "tiff" || format == "webp";
}

// Reads the two comments as the tag loader does, to tell a photo it opens from one it cannot.
class CommentProbe : public ExivTags {
public:
    enum Found { Unopened, Foreign, Readable };
    Found probe(const QString& path)
    {
        QString xpComment, userComment;
        if (readTags(path, xpComment, userComment) != Ok)
            return Unopened;
        if (xpComment.isEmpty() && userComment.isEmpty())
            return Readable;
        return loadFromJson(userComment.toUtf8()) == 0 || loadFromJson(xpComment.toUtf8()) == 0 ? Readable : Foreign;
    }
};

} // namespace

QString FileCheck::writeRefusal(const QString& path)
{
    const QFileInfo info(path);
    struct stat st;
    if (::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &st) != 0)
        return statFailure(info.absoluteFilePath(), errno);
    if (!modeWritable(st))
        return QStringLiteral("照片只读");
    const QString target = info.canonicalFilePath();
    const QString folder = QFileInfo(target.isEmpty() ? path : target).absolutePath();
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !modeWritable(st))
        return QStringLiteral("目录只读");
    return QString();
}

QString FileCheck::unreadableReason(const QString& path)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    const QByteArray native = QFile::encodeName(file);
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return statFailure(file, errno);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("无法读取照片");
    if (::access(native.constData(), R_OK) != 0)
        return QStringLiteral("无权读取照片");
    switch (CommentProbe().probe(file)) {
    case CommentProbe::Foreign:
        return QStringLiteral("照片的注释已被其他程序占用");
    case CommentProbe::Readable:
        // It was being saved when it was read.
        return QStringLiteral("照片正被其他程序修改，未写入");
    case CommentProbe::Unopened:
        break;
    }
    QSize size;
    QByteArray format;
    if (ImageDecoder::readHeader(file, size, &format) && !takesTags(format))
        return QStringLiteral("此格式不能存放标签");
    return QStringLiteral("无法读取照片");
}
