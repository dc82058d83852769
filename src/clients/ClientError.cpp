#include "clients/ClientError.h"

namespace {

// Neither the endpoint text nor the token is repeated: the one may hold user info, the other is
// the secret itself.
QString messageOf(ClientError::Case errorCase, const QString &keyringReason)
{
    switch (errorCase) {
    case ClientError::Case::unknownURL:
        break;
    case ClientError::Case::keyringUnavailable:
        return keyringReason;
    case ClientError::Case::unusableToken:
        return QStringLiteral("The API key in the settings holds characters that cannot be sent. Enter it again in "
                              "the settings.");
    }
    return QStringLiteral("The server address is not a valid URL. Check the endpoint in the settings.");
}

}

ClientError::ClientError(Case errorCase, const QString &keyringReason)
    : OrvelError(messageOf(errorCase, keyringReason))
    , m_case(errorCase)
{
}
