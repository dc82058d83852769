#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

namespace orvel::test {

// For benchmarks: writes out to the disk whatever is written to the file system that holds path,
// as the system itself does within half a minute, so that files made for a measurement are on the
// disk and not only in the page cache, as files stored earlier are.
inline void writeOutToDisk(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::syncfs(fd);
    ::close(fd);
}

}
