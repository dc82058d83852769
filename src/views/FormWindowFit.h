#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QSize>

class QWidget;

// Keeps a top-level window that shows a form laid out by FormStyle::scrollingPage() (the add and
// edit windows, the share tool's window) at the size of the whole form: a form that needs more
// room than it has (favourite tags or suggestions came in) makes its window grow, so that nothing,
// its buttons least of all, moves out of sight, and one that needs less (a message went) makes it
// shrink again, so that no blank room stays below the form. A size the user gave the window
// stays as the least it keeps. The window stays wholly on its screen, moved up or left when it
// grows past an edge. Also sizes and places such windows, and the main window, so that they and
// their frames fit the screen.
class FormWindowFit final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FormWindowFit)

public:
    // Owned by the window.
    explicit FormWindowFit(QWidget *window);

    // The form to keep in sight, replacing the one before; null for none. A form without a
    // scrolling page is not watched.
    void setForm(QWidget *form);

    // Resizes the window to show a content of this size in its layout, within the free area of its
    // screen.
    static void resizeToFit(QWidget *window, const QSize &contentSize);
    // Resizes the window to size, or less: as far as its frame lets it stay within the free area
    // of its screen.
    static void resizeWithin(QWidget *window, const QSize &size);
    // Grows the window, never shrinks it, to show a content of this size in its layout, as far as
    // the free area of its screen lets it; a shown window that grew past an edge of that area is
    // moved back inside.
    static void growToFit(QWidget *window, const QSize &contentSize);

    // The room the window's frame takes around it: known once the window manager has framed it;
    // until then the frame of other, shown, stands for it, and without one an allowance for a
    // title bar and borders.
    static QMargins frameMargins(const QWidget *window, const QWidget *other = nullptr);
    // The largest size of the window whose frame fits in the free area of its screen.
    static QSize largestSize(const QWidget *window, const QWidget *other = nullptr);

    // Places the window centred on the other window and wholly inside the free area of that
    // window's screen, as far as it fits; with no other window, centred on the free area of the
    // window's own screen.
    static void centre(QWidget *window, const QWidget *other);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();

    QWidget *m_window = nullptr;
    QPointer<QWidget> m_form;
    QPointer<QWidget> m_page;
    bool m_fitScheduled = false;
    // The size the window was last fitted to; another size than that was given to it since (by
    // the user), and becomes the least it keeps.
    QSize m_fitted;
    QSize m_least;
};
