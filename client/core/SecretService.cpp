/*
 * Reaches the desktop's secret store over the session bus through libsecret. Connect first probes
 * the bus and the service, and hands out an object only when both answer, since the later calls
 * block. Those calls share one pattern: Table turns the attributes into a hash table, libsecret
 * runs synchronously with the one Schema, the table is released, and Report logs and frees an
 * error. The object holds no state of its own.
 */
#include "SecretService.h"

#include <gio/gio.h>
#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>

#include "protocol/DebugOut.h"

namespace vantor::client {

namespace {

// Every attribute an item of the client may carry; a search gives back only these (libsecret
// adds its own "xdg:schema").
const SecretSchema* Schema() {
    // Static because the returned pointer is used after the call. With SECRET_SCHEMA_NONE
    // libsecret also matches the schema name, so renaming it would hide items already stored.
    static const SecretSchema schema = {"org.vantor.Password",
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"app", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"kind", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"home", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"device_id", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"host", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"port", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

bool InSchema(const char* name) {
    // The array has a fixed size, so the unused entries after the listed ones have a null name and
    // are skipped.
    for (const SecretSchemaAttribute& a : Schema()->attributes) {
        if (a.name != nullptr && std::string_view(a.name) == name) {
            return true;
        }
    }
    return false;
}

// The table borrows the strings of attributes, which outlives it.
GHashTable* Table(const SecretStore::Attributes& attributes) {
    // No destroy functions are given, so releasing the table frees neither keys nor values; the
    // const_casts below only satisfy GLib's signature.
    GHashTable* t = g_hash_table_new(g_str_hash, g_str_equal);
    for (const auto& [k, v] : attributes) {
        g_hash_table_insert(t, const_cast<char*>(k.c_str()), const_cast<char*>(v.c_str()));
    }
    return t;
}

// Takes over error and frees it, so the caller must not touch it afterwards; null means success
// and logs nothing.
void Report(const char* what, GError* error) {
    if (error != nullptr) {
        DebugOut("Secret Service %s failed: %s\n", what, error->message);
        g_error_free(error);
    }
}

// GDBus would fall back to $XDG_RUNTIME_DIR/bus, or start a bus through X11 autolaunch; only
// a bus that is there is asked.
bool SessionBusExists() {
    // A set, non-empty address counts as a bus without being tried; a dead one shows up in
    // g_bus_get_sync.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    return runtime != nullptr && ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 &&
           S_ISSOCK(st.st_mode);
}

}  // namespace

std::unique_ptr<SecretService> SecretService::Connect(int timeout_ms) {
    if (!SessionBusExists()) {
        return nullptr;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        Report("bus", error);
        return nullptr;
    }
    // Asking the bus for the name's owner does not start the service. timeout_ms applies to this
    // call and the ping separately, so the default 500 allows about one second for both.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, &error);
    if (reply == nullptr) {
        g_object_unref(bus);
        Report("probe", error);
        return nullptr;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    // The owner must also answer: libsecret's own calls wait 25 s each for a service that hangs,
    // and there are several before the first item.
    if (owned) {
        // NO_AUTO_START keeps the ping from launching a service whose owner left after the first
        // question.
        reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.DBus.Peer",
            "Ping", nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms, nullptr, &error);
        owned = reply != nullptr;
        if (reply != nullptr) {
            g_variant_unref(reply);
        } else {
            Report("ping", error);
        }
    }
    // g_bus_get_sync gave a reference to a shared connection; only that reference is dropped.
    g_object_unref(bus);
    if (!owned) {
        return nullptr;
    }
    return std::unique_ptr<SecretService>(new SecretService());
}

bool SecretService::Store(const Attributes& attributes, const std::string& label,
                          std::string_view secret) {
    GHashTable* t = Table(attributes);
    // libsecret wants a null-terminated string, which a string_view does not promise.
    const std::string text(secret);
    GError* error = nullptr;
    const gboolean ok = secret_password_storev_sync(Schema(), t, SECRET_COLLECTION_DEFAULT,
                                                    label.c_str(), text.c_str(), nullptr, &error);
    g_hash_table_unref(t);
    Report("store", error);
    return ok == TRUE;
}

SecretStore::Found SecretService::Lookup(const Attributes& attributes, std::string* secret) {
    GHashTable* t = Table(attributes);
    GError* error = nullptr;
    gchar* found = secret_password_lookupv_sync(Schema(), t, nullptr, &error);
    g_hash_table_unref(t);
    // A null result alone is ambiguous: with an error the lookup failed, without one no item
    // matched. The caller's secret is written only on kYes.
    if (error != nullptr) {
        Report("lookup", error);
        return Found::kError;
    }
    if (found == nullptr) {
        return Found::kNo;
    }
    *secret = found;
    secret_password_free(found);
    return Found::kYes;
}

bool SecretService::Clear(const Attributes& attributes) {
    GHashTable* t = Table(attributes);
    GError* error = nullptr;
    secret_password_clearv_sync(Schema(), t, nullptr, &error);
    g_hash_table_unref(t);
    // Taken before Report frees error. The call's own result is not used, because it is false also
    // when nothing matched.
    const bool ok = error == nullptr;
    Report("clear", error);
    return ok;
}

bool SecretService::Search(const Attributes& attributes, std::vector<Attributes>* found) {
    found->clear();
    GHashTable* t = Table(attributes);
    GError* error = nullptr;
    // SECRET_SEARCH_ALL asks for every match, not just the first; without a load flag the secrets
    // themselves are not fetched.
    GList* items = secret_password_searchv_sync(Schema(), t, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(t);
    if (error != nullptr) {
        Report("search", error);
        return false;
    }
    for (GList* i = items; i != nullptr; i = i->next) {
        GHashTable* a = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(i->data));
        Attributes item;
        GHashTableIter it;
        gpointer k, v;
        g_hash_table_iter_init(&it, a);
        while (g_hash_table_iter_next(&it, &k, &v)) {
            if (InSchema(static_cast<const char*>(k))) {
                item[static_cast<const char*>(k)] = static_cast<const char*>(v);
            }
        }
        // The strings were copied into item, so the table can go.
        g_hash_table_unref(a);
        found->push_back(std::move(item));
    }
    g_list_free_full(items, g_object_unref);
    return true;
}

}  // namespace vantor::client
