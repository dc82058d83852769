#include "Contrast.h"
#include "TestMain.h"
#include "views/FocusFrameStyle.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using orvel::test::visiblyChangedPixels;

namespace {

// A dark palette whose selection colour hardly stands out from its base, as some desktop colour
// schemes have it.
QPalette dimDarkPalette()
{
    QPalette palette;
    const QList<std::pair<QPalette::ColorRole, QColor>> colours {
        { QPalette::WindowText, Qt::white },
        { QPalette::Button, QColor(0x42, 0x42, 0x45) },
        { QPalette::Light, QColor(0x97, 0x97, 0x97) },
        { QPalette::Midlight, QColor(0x5e, 0x5c, 0x5b) },
        { QPalette::Dark, QColor(0x30, 0x2f, 0x2e) },
        { QPalette::Mid, QColor(0x4a, 0x49, 0x47) },
        { QPalette::Text, Qt::white },
        { QPalette::ButtonText, Qt::white },
        { QPalette::Base, QColor(0x3d, 0x3d, 0x3d) },
        { QPalette::Window, QColor(0x22, 0x20, 0x20) },
        { QPalette::Highlight, QColor(0x12, 0x60, 0x8a) },
        { QPalette::HighlightedText, QColor(0xf9, 0xf9, 0xf9) },
    };
    for (const auto &[role, colour] : colours)
        palette.setColor(role, colour);
    return palette;
}

using MakeWidget = std::function<QWidget *()>;

}

Q_DECLARE_METATYPE(MakeWidget)

// With the keyboard, the user sees where the focus is: the widget it moves to changes all around
// by 3:1 or more, in a light palette and in a dark one whose selection colour is close to its base.
class TestFocusFrameStyle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void focusedWidgetIsMarked_data()
    {
        QTest::addColumn<MakeWidget>("make");
        QTest::addColumn<bool>("dark");
        const QList<std::pair<const char *, MakeWidget>> widgets {
            { "field", [] { return new QLineEdit(QStringLiteral("https://example.org")); } },
            { "button", [] { return new QPushButton(QStringLiteral("Add a link")); } },
            { "check box", [] { return new QCheckBox(QStringLiteral("Mark as Unread")); } },
        };
        for (const auto &[name, make] : widgets) {
            QTest::addRow("%s, light", name) << make << false;
            QTest::addRow("%s, dark", name) << make << true;
        }
    }

    void focusedWidgetIsMarked()
    {
        QFETCH(MakeWidget, make);
        QFETCH(bool, dark);
        FocusFrameStyle style(QStringLiteral("Fusion"));
        QWidget window;
        window.setPalette(dark ? dimDarkPalette() : style.standardPalette());
        auto *layout = new QVBoxLayout(&window);
        auto *before = new QLineEdit(&window);
        QWidget *widget = make();
        layout->addWidget(before);
        layout->addWidget(widget);
        for (QWidget *each : { static_cast<QWidget *>(before), widget }) {
            each->setStyle(&style);
            each->setFocusPolicy(Qt::StrongFocus);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus();
        QTRY_VERIFY(before->hasFocus());
        const QImage plain = widget->grab().toImage();

        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_VERIFY(widget->hasFocus());
        const QImage focused = widget->grab().toImage();

        const int marked = visiblyChangedPixels(plain, focused);
        // A ring along most of the widget's edges, not only a caret or a shade.
        const int edges = plain.width() + plain.height();
        QVERIFY2(marked >= edges, qPrintable(QStringLiteral("%1 pixels marked, edges %2").arg(marked).arg(edges)));
    }
};

ORVEL_TEST_MAIN(TestFocusFrameStyle)
#include "tst_focusframestyle.moc"
