#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

// The few text styles the forms share, so that every section label and status text looks alike.
namespace FormStyle {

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
