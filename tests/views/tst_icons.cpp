#include "TestMain.h"
#include "views/Icons.h"

#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>

class TestIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A symbol that a view asks for but that has no mapping shows no icon at all; this reads the
    // sources, so a name added anywhere later is checked too.
    void everySymbolUsedIsMapped()
    {
        const QRegularExpression use(
            QStringLiteral("Icons::symbol\\(\\s*(?:QStringLiteral\\(|QLatin1String\\()?\\s*\"([^\"]+)\""));
        QSet<QString> used;
        QDirIterator files(QStringLiteral(ORVEL_SOURCE_DIR "/src"), { QStringLiteral("*.cpp"), QStringLiteral("*.h") },
            QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (const auto &match : use.globalMatch(text))
                used.insert(match.captured(1));
        }
        // The detail pane's symbols at least; finding none would mean the pattern is stale.
        for (const char *name : { "chevron.backward", "chevron.forward", "doc.richtext", "safari", "checkmark.circle",
                 "circle", "square.and.arrow.up", "sidebar.right" })
            QVERIFY2(used.contains(QString::fromLatin1(name)), name);
        for (const QString &name : std::as_const(used))
            QVERIFY2(Icons::isMapped(name), qPrintable(name));
    }

    // Without an icon theme (as here, offscreen) every symbol still gives the standard icon.
    void everyMappedSymbolHasAnIcon()
    {
        for (const QString &name : Icons::mappedSymbols())
            QVERIFY2(!Icons::symbol(name).pixmap(16, 16).isNull(), qPrintable(name));
        QVERIFY(Icons::symbol(QStringLiteral("no.such.symbol")).isNull());
    }

    // Dark parts take the colour, light details inside a shape become holes, so that coloured
    // fallback icons keep their inner symbol.
    void tintedColoursByDarkness()
    {
        QPixmap source(16, 16);
        source.fill(Qt::transparent);
        QPainter painter(&source);
        painter.fillRect(QRect(0, 0, 8, 16), Qt::black);
        painter.fillRect(QRect(2, 2, 4, 4), Qt::white);
        painter.end();

        const QImage image = Icons::tinted(QIcon(source), Qt::red).pixmap(16, 16).toImage();
        QCOMPARE(image.pixelColor(1, 10), QColor(Qt::red));
        QCOMPARE(image.pixelColor(3, 3).alpha(), 0);
        QCOMPARE(image.pixelColor(12, 8).alpha(), 0);
    }
};

ORVEL_TEST_MAIN(TestIcons)
#include "tst_icons.moc"
