#include "clients/ClientError.h"

ClientError::ClientError(Case errorCase)
    // The endpoint text is not repeated: it may hold user info.
    : OrvelError(QStringLiteral("The server address is not a valid URL. Check the endpoint in the settings."))
    , m_case(errorCase)
{
}
