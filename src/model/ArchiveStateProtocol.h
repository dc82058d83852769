#pragma once

#include "model/ArchiveLink.h"
#include "model/Link.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

// The part of the archive state that other subsystems depend on: the stored offline copies,
// observable through archiveLinksChanged, and making one copy on request. The archive state is its
// one implementation.
class ArchiveStateProtocol : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Newest dateAdded first.
    virtual QList<ArchiveLink> archiveLinks() const = 0;

    // Downloads and stores an offline copy of the bookmark. Never throws: a failure is recorded in
    // the state for the user to see.
    virtual QCoro::Task<> archiveLink(Link link) = 0;

Q_SIGNALS:
    void archiveLinksChanged();
};
