#pragma once

#include <QColor>
#include <QSize>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The few styles and pieces the forms share, so that every form's page, section label, status text
// and cancel action looks and behaves alike.
namespace FormStyle {

// Lays the form out as one frameless vertical scroll page and answers the page's stack, its blocks
// 16 pixels apart; new blocks are children of the stack's parentWidget().
QVBoxLayout *scrollingPage(QWidget *form);

// The width a form's window opens at: room for a typical address in the URL field.
constexpr int pageWidth = 460;
// The size at which a form laid out by scrollingPage() shows all of its content without
// scrolling, at least pageWidth wide. The scroll area's own size hint is capped far smaller, so a
// window sized by it cuts the form off above its buttons.
QSize naturalPageSize(const QWidget *form);

// A "Cancel" button (also Escape anywhere in the form) that calls onCancel; the caller places it.
QPushButton *cancelButton(QWidget *form, QWidget *parent, std::function<void()> onCancel);

// Bold, in the secondary text colour: the label above a section or a block.
QLabel *sectionLabel(const QString &text, QWidget *parent = nullptr);

// A smaller text for counts and statuses.
void makeCaption(QWidget *widget);
// Slightly smaller than body text, for suggestion rows.
void makeSubheadline(QWidget *widget);
// The palette's dimmed text colour.
void makeSecondary(QWidget *widget);
void setTextColor(QWidget *widget, const QColor &color);

// Status colours of the services rows.
QColor successColor();
QColor failureColor();

}
