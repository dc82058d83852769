#pragma once

#include "model/OrvelError.h"

#include <QString>

// A file or folder of an offline copy could not be written or removed. The text names the path
// and the system's reason.
class ArchiveFileError final : public OrvelError
{
public:
    ArchiveFileError(const QString &action, const QString &path, const QString &reason);

    QString path() const { return m_path; }

private:
    QString m_path;
};
