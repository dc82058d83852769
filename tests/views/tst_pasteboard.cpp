/*
 * Checks that DefaultPasteboard, called through its Pasteboard interface, replaces earlier rich
 * clipboard contents with plain text only. The rows cover an address, an empty string and
 * non-ASCII text.
 */
#include "TestMain.h"
#include "views/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

class TestPasteboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copyLeavesOnlyPlainText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("address") << QStringLiteral("https://example.org/a?b=1&c=%20");
        QTest::newRow("empty") << QString();
        QTest::newRow("accents and emoji") << QStringLiteral("https://exämple.org/ça-va \U0001F600");
    }

    void copyLeavesOnlyPlainText()
    {
        QFETCH(QString, text);
        QClipboard *clipboard = QGuiApplication::clipboard();
        // HTML and URLs on the clipboard beforehand show that copy replaces the contents rather
        // than adding to them; the clipboard takes ownership of this object.
        auto *earlier = new QMimeData;
        earlier->setHtml(QStringLiteral("<b>earlier</b>"));
        earlier->setUrls({ QUrl(QStringLiteral("https://earlier.example/")) });
        clipboard->setMimeData(earlier, QClipboard::Clipboard);

        DefaultPasteboard pasteboard(clipboard);
        Pasteboard &asInterface = pasteboard;
        asInterface.copy(text);

        const QMimeData *data = clipboard->mimeData(QClipboard::Clipboard);
        QVERIFY(data);
        QCOMPARE(data->formats(), QStringList { QStringLiteral("text/plain") });
        // The stored bytes are the UTF-8 encoding, even for the empty string and the emoji.
        QCOMPARE(data->data(QStringLiteral("text/plain")), text.toUtf8());
        QVERIFY(!data->hasUrls());
        QVERIFY(!data->hasHtml());
    }
};

ORVEL_TEST_MAIN(TestPasteboard)
#include "tst_pasteboard.moc"
