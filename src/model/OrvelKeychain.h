#pragma once

#include "AccountType.h"

#include <QString>
#include <QtGlobal>

// The credential store as the rest of the system sees it: the account type, the API token
// (secret), the bookmark server's base URL (endpoint), the scraping service's base URL
// (metadataEndpoint) and the automatic-sync flag. Both programs share it.
//
// Every call is synchronous and never throws. A value that cannot be read looks like one that was
// never stored (the empty text, false, linkding), and a write that fails is dropped; callers that
// must tell these apart ask lastOperationFailed() right after the call. Holders keep the store as
// a shared reference of this type.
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
};
