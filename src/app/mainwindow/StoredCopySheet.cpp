#include "app/mainwindow/StoredCopySheet.h"

#include "appstate/EditState.h"
#include "appstate/OverallAppState.h"
#include "navigation/NavigationState.h"
#include "views/FormWindowFit.h"
#include "views/LinkEditView.h"

#include <QDialog>
#include <QVBoxLayout>
#include <QWidget>

StoredCopySheet::StoredCopySheet(OverallAppState *overallAppState, QWidget *window)
    : QObject(window)
    , m_overallAppState(overallAppState)
    , m_window(window)
{
    connect(m_overallAppState->navigationState(), &NavigationState::presentedEditArchiveLinkChanged, this,
        &StoredCopySheet::follow);
    follow();
}

StoredCopySheet::~StoredCopySheet()
{
    // The sheet belongs to the window, which may outlive this object.
    delete m_sheet.data();
}

void StoredCopySheet::follow()
{
    if (!m_overallAppState || !m_window)
        return;
    const std::optional<ArchiveLink> copy = m_overallAppState->navigationState()->presentedEditArchiveLink();
    if (!copy) {
        if (m_sheet)
            m_sheet->close(); // its finished() signal does the rest
        return;
    }
    if (m_sheet) {
        // Another copy: as if the sheet closed and opened again for it.
        if (m_copyId != copy->id) {
            m_copyId = copy->id;
            if (auto *form = m_sheet->findChild<LinkEditView *>(); form && form->editState()) {
                form->editState()->reset();
                form->editState()->load(*copy);
            }
        }
        return;
    }

    auto *sheet = new QDialog(m_window->window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(tr("Edit Archive"));
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    EditState *editState = m_overallAppState->makeEditState(sheet);
    editState->load(*copy);
    auto *form = new LinkEditView(editState, true, sheet);
    layout->addWidget(form);
    // At the size of the whole form, which grows with it; a dialog would take its layout's
    // smallest size, where the form scrolls and its buttons are out of sight.
    auto *fit = new FormWindowFit(sheet);
    fit->setForm(form);
    FormWindowFit::resizeToFit(sheet, form->naturalSize());
    m_sheet = sheet;
    m_copyId = copy->id;
    connect(sheet, &QDialog::finished, this, &StoredCopySheet::closed);
    sheet->open();
}

void StoredCopySheet::closed()
{
    m_sheet = nullptr;
    m_copyId.clear();
    // Closed by the window system: the item goes too.
    if (m_overallAppState && m_overallAppState->navigationState()->presentedEditArchiveLink())
        m_overallAppState->navigationState()->setPresentedEditArchiveLink(std::nullopt);
}
