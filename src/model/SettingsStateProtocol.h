#pragma once

#include "model/AccountType.h"

#include <QObject>

// The part of the settings that other subsystems depend on: read-only, and observable through the
// two change signals. The settings state is its one implementation.
class SettingsStateProtocol : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual AccountType accountType() const = 0;
    // True while the API token or the server endpoint is missing.
    virtual bool isLoggedOut() const = 0;

Q_SIGNALS:
    void accountTypeChanged();
    void isLoggedOutChanged();
};
