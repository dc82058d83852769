#include "archive/WholeFile.h"

#include <QFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace WholeFile {

std::optional<QString> write(const QString &path, const QByteArray &bytes)
{
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open())
        return file.errorString();
    // Straight to the file, so that the system's reason for a failure is what the write gives: a
    // write that stops short (the disk is full) leaves it to the next one, which fails.
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t step = ::write(file.handle(), bytes.constData() + written, size_t(bytes.size() - written));
        if (step < 0 && errno == EINTR)
            continue;
        if (step < 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        written += step;
    }
    // rename() replaces a file of that name in one step, as QFile::rename() would not.
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    file.setAutoRemove(false);
    return std::nullopt;
}

}
