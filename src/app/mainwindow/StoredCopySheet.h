#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class OverallAppState;
class QDialog;
class QWidget;

// The "Edit Archive" sheet: the one editor of a stored copy, shown over the main window while the
// navigation state presents a copy (presentedEditArchiveLink), whichever list, page or command
// presented it. A sheet has its own edit state. Another copy presented while the sheet is open
// replaces the form's copy, as if the sheet closed and opened again; clearing the item closes the
// sheet, and closing the sheet (Escape, the close button) clears the item. GUI thread only.
class StoredCopySheet final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StoredCopySheet)

public:
    // The sheet opens as a window-modal dialog over window's window, which also owns this object.
    StoredCopySheet(OverallAppState *overallAppState, QWidget *window);
    ~StoredCopySheet() override;

    // The sheet while a copy is presented; null otherwise.
    QDialog *sheet() const { return m_sheet; }

private:
    void follow();
    void closed();

    const QPointer<OverallAppState> m_overallAppState;
    const QPointer<QWidget> m_window;
    QPointer<QDialog> m_sheet;
    // The copy the sheet's form holds.
    QString m_copyId;
};
