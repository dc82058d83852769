#pragma once

#include <QLabel>
#include <QString>

// A label for a name that may be of any length or hold line breaks (a tag, a page title): it shows
// the text on one line, its breaks as spaces, elided at the end where its room ends. It takes the
// room its layout leaves and asks for little, so that a long name never widens or heightens what
// holds it. Plain text only.
class ElidedLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedLabel)

public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);

    // The text on one line: line and paragraph breaks, tabs and other control characters become
    // spaces.
    static QString singleLine(const QString &text);
    // The text as shown in width pixels of metrics' font: on one line, elided at the end.
    static QString shownText(const QString &text, const QFontMetrics &metrics, int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static constexpr int leastWidth = 40;
};
