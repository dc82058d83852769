#pragma once

#include "FakeServer.h"
#include "archive/ArchiveService.h"
#include "model/ArchiveLink.h"
#include "model/Link.h"
#include "platform/GroupStore.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// What the archive tests share: a fresh folder with a store and an "Archives" folder, and a fake
// tolvex on the loopback interface.
struct ArchiveFixture {
    QTemporaryDir dir;
    std::shared_ptr<GroupStore> store = std::make_shared<GroupStore>(dir.filePath(QStringLiteral("store.sqlite")));
    QString archivesFolder = dir.filePath(QStringLiteral("Archives"));
    orvel::test::FakeServer tolvex;

    static QDateTime day(int day) { return QDateTime(QDate(2024, 3, day), QTime(10, 0), Qt::UTC); }

    static Link link(const QString &id, int createdDay = 1)
    {
        Link link;
        link.id = id;
        link.url = QStringLiteral("https://example.org/") + id;
        link.title = QStringLiteral("Title ") + id;
        link.description = QStringLiteral("About ") + id;
        link.tags = { QStringLiteral("news") };
        link.created = day(createdDay);
        link.unread = true;
        return link;
    }

    // An answer for the page of link with this article.
    void serveArticle(const Link &link, const QString &html = QStringLiteral("<p>article</p>"))
    {
        tolvex.setReadableResult(link.url, QJsonObject { { QStringLiteral("content"), html } });
    }

    // A stored record as some earlier run left it, with the article in the record and files when
    // it is a copy; given back as the list shows it, without the article.
    ArchiveLink seedRecord(const QString &originalLinkId, int day, bool failed = false)
    {
        ArchiveLink record;
        record.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        if (!originalLinkId.isEmpty())
            record.originalLinkId = originalLinkId;
        record.title = QStringLiteral("Seeded ") + originalLinkId;
        record.url = QStringLiteral("https://example.org/") + originalLinkId;
        record.dateAdded = ArchiveFixture::day(day);
        record.downloadFailed = failed;
        if (failed) {
            record.dataURL = QUrl(QStringLiteral("about:blank"));
        } else {
            const QString fileId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            QDir().mkpath(archivesFolder + u'/' + fileId + QStringLiteral("_images"));
            const QString htmlPath = archivesFolder + u'/' + fileId + QStringLiteral(".html");
            QFile file(htmlPath);
            if (file.open(QIODevice::WriteOnly))
                file.write("<p>seeded</p>");
            record.content = QStringLiteral("<p>seeded</p>");
            record.dataURL = QUrl::fromLocalFile(htmlPath);
        }
        store->append(ArchiveService::archiveLinksKey, record.toJson(), record.id,
            ArchiveService::recordOutline(record.toJson()));
        record.content.reset();
        return record;
    }

    static QString imagesFolderOf(QString htmlPath)
    {
        htmlPath.chop(int(QStringLiteral(".html").size()));
        return htmlPath + QStringLiteral("_images");
    }
    static QString imagesFolderOf(const ArchiveLink &record) { return imagesFolderOf(record.dataURL.toLocalFile()); }
};
