// libsecret (through GDBus) declares a member named "signals"; it must be seen before any Qt
// header could define that word as a macro.
#include <libsecret/secret.h>

#include "platform/SecretStore.h"

#include "platform/Logging.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QThread>

#include <atomic>

#include <memory>
#include <utility>

namespace {

struct GErrorDeleter {
    void operator()(GError *error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using ServicePtr = std::unique_ptr<SecretService, GObjectDeleter>;

struct SecretValueDeleter {
    void operator()(SecretValue *value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, SecretValueDeleter>;

struct ItemListDeleter {
    void operator()(GList *items) const { g_list_free_full(items, g_object_unref); }
};
using ItemListPtr = std::unique_ptr<GList, ItemListDeleter>;

struct HashTableDeleter {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};

// The schema name is stored with every item ("xdg:schema") and matched on lookup, so items of
// other programs that happen to use the same attribute names are never read or replaced.
const SecretSchema *schema()
{
    static const SecretSchema instance = [] {
        SecretSchema s {};
        s.name = "org.orvel.Credential";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = { "service", SECRET_SCHEMA_ATTRIBUTE_STRING };
        s.attributes[1] = { "key", SECRET_SCHEMA_ATTRIBUTE_STRING };
        return s;
    }();
    return &instance;
}

// The attributes of one item. The table borrows the UTF-8 texts held here.
class Attributes final
{
public:
    Attributes(const QString &service, const QString &key)
        : m_service(service.toUtf8())
        , m_key(key.toUtf8())
        , m_table(g_hash_table_new(g_str_hash, g_str_equal))
    {
        g_hash_table_insert(m_table.get(), const_cast<char *>("service"), m_service.data());
        g_hash_table_insert(m_table.get(), const_cast<char *>("key"), m_key.data());
    }

    GHashTable *table() const { return m_table.get(); }

private:
    QByteArray m_service;
    QByteArray m_key;
    std::unique_ptr<GHashTable, HashTableDeleter> m_table;
};

QString errorDetail(const GError *error)
{
    if (!error)
        return QString();
    ErrorPtr copy(g_error_copy(error));
    // "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: ..." reads badly in a window.
    g_dbus_error_strip_remote_error(copy.get());
    return QString::fromUtf8(copy->message);
}

QString noServiceText(const GError *error)
{
    QString text = QStringLiteral("No Secret Service is available: install and start a keyring such as GNOME Keyring");
    const QString detail = errorDetail(error);
    if (!detail.isEmpty())
        text += QStringLiteral(" (%1)").arg(detail);
    return text;
}

// The bus answers but nobody provides the Secret Service on it (and it cannot be started).
bool meansNoService(const GError *error)
{
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_EXEC_FAILED)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_CHILD_EXITED)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND);
}

QString failureText(const QString &what, const GError *error)
{
    if (meansNoService(error))
        return noServiceText(error);
    const QString detail = errorDetail(error);
    return detail.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, detail);
}

// libsecret shares one connection per process. Without a session bus this fails at once; with a
// bus but no running keyring, the bus may start one.
ServicePtr connectService(ErrorPtr &error)
{
    GError *raw = nullptr;
    ServicePtr service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw));
    error.reset(raw);
    if (!service && !error)
        error.reset(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "no connection"));
    return service;
}

std::atomic<int> guiThreadCalls = 0;
std::atomic<int> changes = 0;

void noteCallingThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        ++guiThreadCalls;
}

// The texts name the failure, never a value.
SecretStore::ReadResult readFailure(QString text)
{
    qCWarning(lcKeyring).noquote() << "read failed:" << text;
    return { SecretStore::ReadResult::Status::Failed, QString(), std::move(text) };
}

SecretStore::WriteResult writeFailure(QString text)
{
    qCWarning(lcKeyring).noquote() << "change failed:" << text;
    return { false, std::move(text) };
}

} // namespace

SecretStore::SecretStore(QString service)
    : m_service(std::move(service))
{
}

int SecretStore::callsOnGuiThread()
{
    return guiThreadCalls;
}

int SecretStore::changesMade()
{
    return changes;
}

SecretStore::ReadResult SecretStore::read(const QString &key) const
{
    noteCallingThread();
    ErrorPtr error;
    ServicePtr service = connectService(error);
    if (!service)
        return readFailure(noServiceText(error.get()));

    // A plain lookup answers "nothing" both for a missing item and for one in a locked
    // collection; searching all items and looking at their locked state tells the two apart.
    // Secrets are loaded for unlocked items only, so no unlock prompt ever opens here.
    const Attributes attributes(m_service, key);
    GError *raw = nullptr;
    ItemListPtr items(secret_service_search_sync(service.get(), schema(), attributes.table(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &raw));
    error.reset(raw);
    if (error)
        return readFailure(failureText(QStringLiteral("The keyring could not be read"), error.get()));

    bool sawLocked = false;
    bool sawNonText = false;
    for (GList *node = items.get(); node; node = node->next) {
        auto *item = static_cast<SecretItem *>(node->data);
        if (secret_item_get_locked(item)) {
            sawLocked = true;
            continue;
        }
        const ValuePtr value(secret_item_get_secret(item));
        if (!value)
            continue;
        gsize length = 0;
        const gchar *data = secret_value_get(value.get(), &length);
        if (!g_utf8_validate(data, gssize(length), nullptr)) {
            sawNonText = true;
            continue;
        }
        return { ReadResult::Status::Found, QString::fromUtf8(data, qsizetype(length)), QString() };
    }
    if (sawLocked)
        return readFailure(QStringLiteral("The keyring holding this setting is locked: unlock it (for "
                                          "example in Passwords and Keys) and try again"));
    if (sawNonText)
        return readFailure(QStringLiteral("The keyring holds a value for this setting that is not "
                                          "UTF-8 text"));
    return { ReadResult::Status::Missing, QString(), QString() };
}

SecretStore::WriteResult SecretStore::write(const QString &key, const QString &value) const
{
    noteCallingThread();
    ++changes;
    ErrorPtr error;
    ServicePtr service = connectService(error);
    if (!service)
        return writeFailure(noServiceText(error.get()));

    const Attributes attributes(m_service, key);
    const QByteArray label = QStringLiteral("%1: %2").arg(m_service, key).toUtf8();
    const QByteArray text = value.toUtf8();
    const ValuePtr secret(secret_value_new(text.constData(), gssize(text.size()), "text/plain"));
    GError *raw = nullptr;
    const bool stored = secret_service_store_sync(service.get(), schema(), attributes.table(),
        SECRET_COLLECTION_DEFAULT, label.constData(), secret.get(), nullptr, &raw);
    error.reset(raw);
    if (error)
        return writeFailure(failureText(QStringLiteral("The keyring could not save the value"), error.get()));
    // No error but nothing stored: an unlock prompt was dismissed.
    if (!stored)
        return writeFailure(QStringLiteral("The keyring did not save the value: it stayed locked"));
    return {};
}

SecretStore::WriteResult SecretStore::remove(const QString &key) const
{
    noteCallingThread();
    ++changes;
    ErrorPtr error;
    ServicePtr service = connectService(error);
    if (!service)
        return writeFailure(noServiceText(error.get()));

    const Attributes attributes(m_service, key);
    GError *raw = nullptr;
    // FALSE without an error means there was nothing to remove.
    secret_service_clear_sync(service.get(), schema(), attributes.table(), nullptr, &raw);
    error.reset(raw);
    if (error)
        return writeFailure(failureText(QStringLiteral("The keyring could not remove the value"), error.get()));
    return {};
}
