#pragma once

#include "model/AccountType.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QtGlobal>

#include <functional>

// The credential store as the rest of the system sees it: the account type, the API token
// (secret), the bookmark server's base URL (endpoint), the scraping service's base URL
// (metadataEndpoint) and the automatic-sync flag. Both programs share it.
//
// Every call is synchronous and never throws. A value that cannot be read looks like one that was
// never stored (the empty text, false, linkding), and a write that fails is dropped; callers that
// must tell these apart ask lastOperationFailed() right after the call. Holders keep the store as
// a shared reference of this type.
//
// A call may block for as long as the keyring takes to answer, so the GUI thread makes none: it
// hands its calls to runInBackground() and awaits them.
class OrvelKeychain
{
public:
    OrvelKeychain() = default;
    virtual ~OrvelKeychain() = default;
    Q_DISABLE_COPY_MOVE(OrvelKeychain)

    virtual AccountType accountType() const = 0;
    virtual QString secret() const = 0;
    virtual QString endpoint() const = 0;
    virtual QString metadataEndpoint() const = 0;
    virtual void setAccountType(AccountType accountType) = 0;
    // The empty text removes the stored value; a text of spaces is stored as it is.
    virtual void setSecret(const QString &secret) = 0;
    virtual void setEndpoint(const QString &endpoint) = 0;
    virtual void setMetadataEndpoint(const QString &endpoint) = 0;
    virtual bool autoSyncUnread() const = 0;
    virtual void setAutoSyncUnread(bool enabled) = 0;

    // Whether the most recent read or write of this object failed (a locked keyring, no Secret
    // Service) rather than found nothing or succeeded, and a text for the user saying why.
    // lastError() is empty when the last operation did not fail. It never holds a stored value.
    virtual bool lastOperationFailed() const = 0;
    virtual QString lastError() const = 0;

    // Runs work with a store of the same values on a thread where waiting for the keyring holds up
    // no window, one work after another in the order given, and resumes the caller on its own
    // thread. work must keep what it reads in objects it owns: it may still run, or run later,
    // when this answers false, which it does when the keyring did not answer in time (a frozen
    // Secret Service). lastOperationFailed() inside work belongs to work's own calls.
    //
    // A store whose calls never block, as this default assumes, runs work at once, in place.
    virtual QCoro::Task<bool> runInBackground(std::function<void(OrvelKeychain &)> work)
    {
        work(*this);
        co_return true;
    }

    // What the user is told when runInBackground() answered false.
    static QString noAnswerText() { return QStringLiteral("The keyring did not answer in time"); }
};
