#pragma once

// The whole application over loopback fakes: the Linkding and tolvex fake on 127.0.0.1, the
// credentials in memory, the shared store in a temp folder, a recording pasteboard and alert
// presenter. Every page address the tests use is on the fake, so web views never leave the host.

#include "FakeServer.h"
#include "InMemoryKeychain.h"
#include "RecordingAlertPresenter.h"
#include "app/OrvelApp.h"
#include "app/mainwindow/ContentColumnView.h"
#include "app/mainwindow/DetailColumnView.h"
#include "app/mainwindow/InitialContentView.h"
#include "app/mainwindow/MainWindow.h"
#include "appstate/OverallAppState.h"
#include "archive/ArchiveService.h"
#include "archive/ArchiveState.h"
#include "model/ArchiveLink.h"
#include "model/Link.h"
#include "navigation/NavigationState.h"
#include "platform/GroupStore.h"
#include "views/Pasteboard.h"

#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace orvel::test {

class RecordingPasteboard final : public Pasteboard
{
public:
    void copy(const QString &text) override { copied.append(text); }
    QStringList copied;
};

// The name the application tests know it by.
using RecordingAlerts = RecordingAlertPresenter;

struct AppFixture {
    QTemporaryDir dir;
    FakeServer server;
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::shared_ptr<RecordingPasteboard> pasteboard = std::make_shared<RecordingPasteboard>();
    RecordingAlerts alerts;
    std::unique_ptr<OrvelApp> app;

    struct Options {
        bool loggedIn = true;
        bool autoSync = false;
        QList<ArchiveLink> storedCopies = {};
        // Background work of the credential store waits for keychain->releaseBackgroundWork().
        bool holdKeychain = false;
        // The program's own message boxes instead of the recording presenter.
        bool messageBoxes = false;
    };

    AppFixture()
        : AppFixture(Options())
    {
    }

    explicit AppFixture(const Options &options)
    {
        if (options.loggedIn) {
            keychain->setStored(QStringLiteral("endpoint"), server.linkdingEndpoint());
            keychain->setStored(QStringLiteral("secret"), server.token());
        }
        keychain->setStored(QStringLiteral("metadataEndpoint"), server.tolvexEndpoint());
        keychain->setStored(
            QStringLiteral("autoSyncUnread"), options.autoSync ? QStringLiteral("true") : QStringLiteral("false"));
        if (!options.storedCopies.isEmpty()) {
            GroupStore store(storePath());
            for (const ArchiveLink &copy : options.storedCopies)
                store.append(ArchiveService::archiveLinksKey, copy.toJson(), copy.id,
                    ArchiveService::recordOutline(copy.toJson()));
        }
        keychain->setHoldBackgroundWork(options.holdKeychain);
        OrvelApp::Collaborators collaborators;
        collaborators.pasteboard = pasteboard;
        collaborators.keychain = keychain;
        collaborators.storePath = storePath();
        collaborators.alertPresenter = options.messageBoxes ? nullptr : &alerts;
        app = std::make_unique<OrvelApp>(collaborators);
    }

    QString storePath() const { return QDir(dir.path()).filePath(QStringLiteral("store.sqlite")); }

    OverallAppState *state() const { return app->overallAppState(); }
    NavigationState *navigation() const { return state()->navigationState(); }
    MainWindow *window() const { return app->mainWindow(); }
    ContentColumnView *contentColumn() const { return window()->contentView()->contentColumn(); }
    DetailColumnView *detailColumn() const { return window()->contentView()->detailColumn(); }

    bool showWindow()
    {
        app->show();
        return QTest::qWaitForWindowExposed(window());
    }

    // A page on the fake, so that a web view showing it stays on the loopback host.
    QUrl pageUrl(const QString &name)
    {
        const QByteArray path = "/pages/" + name.toUtf8();
        server.setPage(path, "<html><body><p>" + name.toUtf8() + "</p></body></html>");
        return server.url(QString::fromUtf8(path));
    }

    // A bookmark stored on the server, as the application would hold it.
    Link addBookmark(const QString &name, bool unread = false, const QStringList &tags = {})
    {
        const QUrl url = pageUrl(name);
        const QJsonObject record
            = server.addBookmark({ .url = url.toString(), .title = name, .tags = tags, .unread = unread });
        Link link;
        link.id = QString::number(record.value(QLatin1String("id")).toInteger());
        link.url = url.toString();
        link.title = name;
        link.description = QString();
        link.tags = tags;
        link.created = QDateTime::currentDateTimeUtc();
        link.unread = unread;
        return link;
    }

    // A stored copy record whose file does not exist; its page is on the fake.
    ArchiveLink makeCopy(const QString &id, std::optional<QString> originalLinkId, bool failed = false)
    {
        ArchiveLink copy;
        copy.id = id;
        copy.originalLinkId = std::move(originalLinkId);
        copy.title = QStringLiteral("Copy ") + id;
        copy.content = failed ? std::nullopt : std::optional<QString>(QStringLiteral("<p>stored</p>"));
        copy.dataURL = failed ? QUrl(QStringLiteral("about:blank"))
                              : QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("missing.html")));
        copy.url = pageUrl(QStringLiteral("copy-") + id).toString();
        copy.downloadFailed = failed;
        copy.dateAdded = QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
        return copy;
    }

    int requestCount(const QByteArray &method, const QByteArray &path) const
    {
        int count = 0;
        for (const RecordedRequest &request : server.requests()) {
            if (request.method == method && request.path() == path)
                ++count;
        }
        return count;
    }
};

}
