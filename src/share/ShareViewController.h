#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class AlertPresenter;
class ExtensionContext;
class FormWindowFit;
class GroupStore;
class LinkAddView;
class OrvelKeychain;
class OverallAppState;
class UniversalClient;

// The share tool's window: it reads the shared page from its request, puts it into the add state,
// which pre-fills the rest and probes the bookmark server and the scraping service, shows the
// add-link form over that state, and ends the request: completed
// once the form has saved the bookmark, cancelled when the user presses "Cancel" or Escape or
// closes the window.
//
// It builds its own application state over the credential store and the shared store that the
// application uses, so what it saves (the bookmark on the server, an offline copy in the shared
// folder) is what the application finds.
//
// A request is never ended while a save runs: leaving then waits for the save, which completes
// the request when the bookmark was created. A save that failed leaves the form open with the
// user's entries and shows why over it (ListFailureText: the server refused the API key or the
// bookmark, or a networking error). A saved bookmark whose offline copy failed completes the request too, but
// only once the user has dismissed the alert that says why the copy failed; the window closes
// with it. GUI thread only.
class ShareViewController final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareViewController)

public:
    // alerts: where the failed-save alert goes; the message-box presenter when null.
    ShareViewController(std::shared_ptr<OrvelKeychain> keychain, std::shared_ptr<GroupStore> store,
        AlertPresenter *alerts = nullptr, QWidget *parent = nullptr);
    ~ShareViewController() override;

    OverallAppState *overallAppState() const { return m_overallAppState; }

    ExtensionContext *extensionContext() const { return m_extensionContext; }
    // The request to read and end; set it before loadView(). Not owned.
    void setExtensionContext(ExtensionContext *context);

    // Sizes the window (420 by 500) and centres it on the screen and, when there is a request,
    // starts reading its items; the form appears once they are read. Without a request the window
    // stays empty.
    void loadView();

    // Puts the shared page into the add state (the URL text as the caller wrote it), starts the tag
    // load and the add state's pre-fill and probes (AddState::prefillAndProbe), and shows the form,
    // the window made big enough for all of it (and kept so as the form grows) within the screen.
    void presentAddView(const std::optional<QString> &url, const std::optional<QString> &title,
        const std::optional<QString> &description);

    // End the request; without one they do nothing.
    void completeRequest();
    void cancelRequest();

    // The form, once presented.
    LinkAddView *addView() const { return m_addView; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QCoro::Task<> readSharedItems();
    // Cancel, close and Escape: cancels unless a save runs, which then ends the request itself.
    void leave();
    void showSaveFailureIfNeeded();
    // The save is done: completes the request, after showing the offline copy's failure if the
    // save's copy failed.
    void finishSave();

    std::shared_ptr<UniversalClient> m_client;
    OverallAppState *m_overallAppState = nullptr;
    AlertPresenter *m_alerts = nullptr;
    QPointer<ExtensionContext> m_extensionContext;
    LinkAddView *m_addView = nullptr;
    FormWindowFit *m_fit = nullptr;
    bool m_showingSaveFailure = false;
    // The bookmark is saved, and the alert for its failed copy is up.
    bool m_showingCopyFailure = false;
};
