#include "links/TSecretServiceStore.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <libsecret/secret.h>
#include <openssl/crypto.h>

// libsecret's manual, as this file follows it:
//   a Secret.Service proxy of our own, with a session for the secrets:
//     https://valadoc.org/libsecret-1/Secret.Service.html
//   what searching with ALL, UNLOCK and LOAD_SECRETS does (we never ask it
//   to unlock, so a search never prompts):
//     https://valadoc.org/libsecret-1/Secret.Collection.search_sync.html
//   unlocking, which may show the desktop's prompt:
//     https://valadoc.org/libsecret-1/Secret.Service.@unlock.html
//   the default keyring, by its alias:
//     https://www.valadoc.org/libsecret-1/Secret.COLLECTION_DEFAULT.html
//   making an item, or replacing the one with the same attributes:
//     https://valadoc.org/libsecret-1/Secret.Item.create.html
// A keyring (a collection) may be locked, and then gives no secret:
//   https://valadoc.org/libsecret-1/Secret.Collection.html
// Asynchronous calls deliver their results to the thread-default context:
//   https://docs.gtk.org/glib/method.MainContext.push_thread_default.html

namespace dodediz {

namespace {

using TClock = std::chrono::steady_clock;
using TReason = ESecretStoreUnavailable::TReason;
using std::chrono::milliseconds;

constexpr const char* BusName = "org.freedesktop.secrets";
// A call cancelled at its bound hands its callback back at the next turn of
// the context; it is waited for this long before it is left behind.
constexpr milliseconds CancelGrace { 250 };
// Draining what finished calls left on the context takes a few turns.
constexpr int MaxDrainTurns = 1000;

struct TGObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template<class T> using TGObjectPtr = std::unique_ptr<T, TGObjectUnref>;

struct TGErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using TGErrorPtr = std::unique_ptr<GError, TGErrorFree>;

struct TGVariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using TGVariantPtr = std::unique_ptr<GVariant, TGVariantUnref>;

struct THashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using THashTablePtr = std::unique_ptr<GHashTable, THashTableUnref>;

struct TSecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using TSecretValuePtr = std::unique_ptr<SecretValue, TSecretValueUnref>;

struct TGListFree {
    void operator()(GList* list) const { g_list_free(list); }
};
using TGListPtr = std::unique_ptr<GList, TGListFree>;

using TItems = std::vector<TGObjectPtr<SecretItem>>;

// The client id is kept as an attribute beside the secret, not inside it:
// PayPal shows it in every checkout page, so it is no secret; a seller sees
// in Seahorse which app an entry is for; and the item's secret stays what
// PayPal gave, byte for byte, with no format of ours around it.
const SecretSchema* PayPalSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema made {};
        made.name = "org.dodediz.PayPalRestApp";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = { "environment", SECRET_SCHEMA_ATTRIBUTE_STRING };
        made.attributes[1] = { "client_id", SECRET_SCHEMA_ATTRIBUTE_STRING };
        return made;
    }();
    return &schema;
}

std::string ItemLabel(TPayPalEnvironment environment)
{
    return std::string("Dodediz PayPal REST app (") + EnvironmentName(environment) + ")";
}

// "5 seconds", "0.5 seconds", "3 minutes".
std::string DurationText(milliseconds duration)
{
    const long long ms = duration.count();
    auto counted = [](long long count, const char* unit) {
        return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
    };
    if (ms >= 60000 && ms % 60000 == 0)
        return counted(ms / 60000, "minute");
    if (ms % 1000 == 0)
        return counted(ms / 1000, "second");
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    return std::to_string(ms / 1000) + "." + fraction + " seconds";
}

const std::string NoServiceText
    = "no secret store answers on this desktop session (no Secret Service on the session bus)";
const std::string LockedText
    = "the Secret Service is locked: unlock your keyring (GNOME Keyring, KWallet) and try again";
const std::string StayedLockedText = "the Secret Service stayed locked: the keyring was not unlocked";

[[noreturn]] void Unavailable(TReason reason, const std::string& message)
{
    throw ESecretStoreUnavailable(reason, message);
}

void Wipe(std::string& text)
{
    OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

// The library's reason on one line, unless it holds the secret.
std::string Detail(GError* error, const std::string& secret)
{
    if (!error || !error->message)
        return "it gave no reason";
    g_dbus_error_strip_remote_error(error);
    std::string text = error->message;
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    if (!secret.empty() && text.find(secret) != std::string::npos) {
        Wipe(text);
        return "its reason is left out, as it held the secret";
    }
    return text;
}

// What an asynchronous call hands to its callback.
struct TPending {
    GAsyncResult* Result = nullptr;

    TPending() = default;
    TPending(const TPending&) = delete;
    TPending& operator=(const TPending&) = delete;
    ~TPending()
    {
        if (Result)
            g_object_unref(Result);
    }
};

void OnReady(GObject* /*source*/, GAsyncResult* result, gpointer data)
{
    static_cast<TPending*>(data)->Result = G_ASYNC_RESULT(g_object_ref(result));
}

gboolean OnExpired(gpointer data)
{
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
}

// Starts one asynchronous call with the cancellable, callback and data given.
using TStart = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

// Whether a step waits for the service's answer or for the seller at the
// desktop's unlock prompt.
enum class TWait { Answer, Prompt };

// One call into the store: a main context of its own, the thread's default
// while the call runs, on which every step runs and delivers its result; one
// cancellable that the bound cancels; and what is left of the bound. The
// time a prompt is shown counts against the prompt's bound instead.
class TServiceCall {
public:
    TServiceCall(const TSecretStoreOptions& options, std::string doing)
        : FContext(g_main_context_new())
        , FCancellable(g_cancellable_new())
        , FOptions(options)
        , FLeft(options.Bound)
        , FDoing(std::move(doing))
    {
        g_main_context_push_thread_default(FContext);
    }
    TServiceCall(const TServiceCall&) = delete;
    TServiceCall& operator=(const TServiceCall&) = delete;

    ~TServiceCall()
    {
        // The proxies' signal subscriptions end through idle callbacks on
        // this context: they run before it goes.
        for (int turn = 0; turn < MaxDrainTurns && g_main_context_iteration(FContext, FALSE); ++turn) { }
        g_main_context_pop_thread_default(FContext);
        g_object_unref(FCancellable);
        g_main_context_unref(FContext);
    }

    const std::string& Doing() const { return FDoing; }
    bool MayPrompt() const { return FOptions.AllowUnlockPrompt; }
    std::string SilentText() const
    {
        return "the Secret Service did not answer within " + DurationText(FOptions.Bound);
    }

    // The result of the call `start` begins, once it has come.
    TGObjectPtr<GAsyncResult> Await(const TStart& start, TWait wait = TWait::Answer)
    {
        auto pending = std::make_unique<TPending>();
        start(FCancellable, OnReady, pending.get());
        const auto began = TClock::now();
        if (!RunFor(*pending, wait == TWait::Prompt ? FOptions.PromptBound : FLeft)) {
            g_cancellable_cancel(FCancellable);
            // A call that never hands its callback back keeps its state:
            // the callback may still come.
            if (!RunFor(*pending, CancelGrace))
                static_cast<void>(pending.release());
            Unavailable(TReason::Silent,
                wait == TWait::Prompt
                    ? "the Secret Service's unlock prompt got no answer within " + DurationText(FOptions.PromptBound)
                    : SilentText());
        }
        if (wait == TWait::Answer)
            FLeft -= std::chrono::duration_cast<milliseconds>(TClock::now() - began);
        TGObjectPtr<GAsyncResult> result(std::exchange(pending->Result, nullptr));
        return result;
    }

private:
    // Turns the context until the call has handed back its result (true) or
    // the limit has passed (false).
    bool RunFor(const TPending& pending, milliseconds limit)
    {
        if (pending.Result)
            return true;
        if (limit <= milliseconds::zero())
            return false;
        bool expired = false;
        GSource* timer = g_timeout_source_new(static_cast<guint>(std::min<long long>(limit.count(), G_MAXUINT)));
        g_source_set_callback(timer, OnExpired, &expired, nullptr);
        g_source_attach(timer, FContext);
        while (!pending.Result && !expired)
            g_main_context_iteration(FContext, TRUE);
        g_source_destroy(timer);
        g_source_unref(timer);
        return pending.Result != nullptr;
    }

    GMainContext* FContext;
    GCancellable* FCancellable;
    TSecretStoreOptions FOptions;
    milliseconds FLeft;
    std::string FDoing;
};

// The service's error as the seller reads it: the secret is named only to
// be kept out of the text.
[[noreturn]] void Fail(const TServiceCall& call, GError* error, const std::string& secret = {})
{
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        Unavailable(TReason::Locked, LockedText);
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
        Unavailable(TReason::Absent, NoServiceText);
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT)
        || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        Unavailable(TReason::Silent, call.SilentText());
    Unavailable(TReason::Failed, "the Secret Service could not " + call.Doing() + ": " + Detail(error, secret));
}

TGObjectPtr<GDBusConnection> SessionBus(TServiceCall& call)
{
    auto result = call.Await([](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
        g_bus_get(G_BUS_TYPE_SESSION, cancellable, ready, data);
    });
    GError* raw = nullptr;
    TGObjectPtr<GDBusConnection> bus(g_bus_get_finish(result.get(), &raw));
    const TGErrorPtr error(raw);
    if (!bus)
        Unavailable(TReason::Absent, "no secret store answers on this desktop session (no session bus)");
    // A session bus that goes away is the store's failure, not a reason to
    // end the program (GLib's default for its shared connection).
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    return bus;
}

TGVariantPtr CallBus(
    TServiceCall& call, GDBusConnection* bus, const char* method, GVariant* parameters, const char* replyType)
{
    auto result = call.Await([&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
        g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
            parameters, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, -1, cancellable, ready, data);
    });
    GError* raw = nullptr;
    TGVariantPtr reply(g_dbus_connection_call_finish(bus, result.get(), &raw));
    const TGErrorPtr error(raw);
    if (!reply)
        Fail(call, error.get());
    return reply;
}

// Asks the bus itself, which answers at once, whether a Secret Service runs
// or can be started on demand (as the desktop's keyring is).
void RequireService(TServiceCall& call, GDBusConnection* bus)
{
    gboolean owned = FALSE;
    g_variant_get(CallBus(call, bus, "NameHasOwner", g_variant_new("(s)", BusName), "(b)").get(), "(b)", &owned);
    if (owned)
        return;
    const auto names = CallBus(call, bus, "ListActivatableNames", nullptr, "(as)");
    const gchar** listed = nullptr;
    g_variant_get(names.get(), "(^a&s)", &listed);
    bool activatable = false;
    for (const gchar** name = listed; name && *name; ++name)
        activatable = activatable || std::strcmp(*name, BusName) == 0;
    g_free(static_cast<gpointer>(listed));
    if (!activatable)
        Unavailable(TReason::Absent, NoServiceText);
}

TGObjectPtr<SecretService> Connect(TServiceCall& call, SecretServiceFlags flags)
{
    RequireService(call, SessionBus(call).get());
    auto result = call.Await([flags](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
        secret_service_open(SECRET_TYPE_SERVICE, BusName, flags, cancellable, ready, data);
    });
    GError* raw = nullptr;
    TGObjectPtr<SecretService> service(secret_service_open_finish(result.get(), &raw));
    const TGErrorPtr error(raw);
    if (!service)
        Fail(call, error.get());
    return service;
}

// The items of the environment in every keyring, locked ones included;
// with LOAD_SECRETS the unlocked ones come with their secrets.
TItems Search(TServiceCall& call, SecretService* service, TPayPalEnvironment environment, SecretSearchFlags flags)
{
    const THashTablePtr attributes(
        secret_attributes_build(PayPalSchema(), "environment", EnvironmentName(environment), nullptr));
    auto result = call.Await([&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
        secret_service_search(service, PayPalSchema(), attributes.get(),
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | flags), cancellable, ready, data);
    });
    GError* raw = nullptr;
    GList* found = secret_service_search_finish(service, result.get(), &raw);
    const TGErrorPtr error(raw);
    TItems items;
    for (GList* node = found; node; node = node->next)
        items.emplace_back(static_cast<SecretItem*>(node->data));
    g_list_free(found);
    if (error)
        Fail(call, error.get());
    return items;
}

// Unlocks the keyrings or items, through the desktop's prompt where the
// service shows one, and only where the caller allows it; fails with Locked
// otherwise, and when the seller did not unlock.
void UnlockOrFail(TServiceCall& call, SecretService* service, const std::vector<gpointer>& objects)
{
    if (!call.MayPrompt())
        Unavailable(TReason::Locked, LockedText);
    GList* list = nullptr;
    for (gpointer object : objects)
        list = g_list_prepend(list, object);
    const TGListPtr owned(list);
    auto result = call.Await([&](GCancellable* cancellable, GAsyncReadyCallback ready,
                                 gpointer data) { secret_service_unlock(service, list, cancellable, ready, data); },
        TWait::Prompt);
    GError* raw = nullptr;
    const gint unlocked = secret_service_unlock_finish(service, result.get(), nullptr, &raw);
    const TGErrorPtr error(raw);
    if (error)
        Fail(call, error.get());
    if (unlocked == 0)
        Unavailable(TReason::Locked, StayedLockedText);
}

TGObjectPtr<SecretCollection> DefaultCollection(TServiceCall& call, SecretService* service)
{
    auto result = call.Await([&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
        secret_collection_for_alias(
            service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, ready, data);
    });
    GError* raw = nullptr;
    TGObjectPtr<SecretCollection> collection(secret_collection_for_alias_finish(result.get(), &raw));
    const TGErrorPtr error(raw);
    if (error)
        Fail(call, error.get());
    if (collection)
        return collection;
    // A new keyring asks the seller for its password.
    if (!call.MayPrompt())
        Unavailable(TReason::Locked, "the Secret Service has no default keyring yet: make one and try again");
    auto made = call.Await(
        [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
            secret_collection_create(service, "Default keyring", SECRET_COLLECTION_DEFAULT,
                SECRET_COLLECTION_CREATE_NONE, cancellable, ready, data);
        },
        TWait::Prompt);
    GError* madeRaw = nullptr;
    collection.reset(secret_collection_create_finish(made.get(), &madeRaw));
    const TGErrorPtr madeError(madeRaw);
    if (!collection)
        Fail(call, madeError.get());
    return collection;
}

TGObjectPtr<SecretItem> CreateItem(TServiceCall& call, SecretCollection* collection, TPayPalEnvironment environment,
    const TStoredCredentials& credentials)
{
    const THashTablePtr attributes(secret_attributes_build(PayPalSchema(), "environment", EnvironmentName(environment),
        "client_id", credentials.ClientId.c_str(), nullptr));
    // libsecret keeps the copy in memory it wipes when it frees it.
    const TSecretValuePtr value(secret_value_new(
        credentials.ClientSecret.data(), static_cast<gssize>(credentials.ClientSecret.size()), "text/plain"));
    const std::string label = ItemLabel(environment);
    auto result = call.Await([&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
        secret_item_create(collection, PayPalSchema(), attributes.get(), label.c_str(), value.get(),
            SECRET_ITEM_CREATE_REPLACE, cancellable, ready, data);
    });
    GError* raw = nullptr;
    TGObjectPtr<SecretItem> item(secret_item_create_finish(result.get(), &raw));
    const TGErrorPtr error(raw);
    if (!item)
        Fail(call, error.get(), credentials.ClientSecret);
    return item;
}

void Delete(TServiceCall& call, SecretItem* item)
{
    auto result = call.Await([&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
        secret_item_delete(item, cancellable, ready, data);
    });
    GError* raw = nullptr;
    const gboolean deleted = secret_item_delete_finish(item, result.get(), &raw);
    const TGErrorPtr error(raw);
    if (!deleted)
        Fail(call, error.get());
}

SecretItem* NewestUnlocked(const TItems& items)
{
    SecretItem* newest = nullptr;
    for (const auto& item : items) {
        if (secret_item_get_locked(item.get()))
            continue;
        if (!newest || secret_item_get_modified(item.get()) > secret_item_get_modified(newest))
            newest = item.get();
    }
    return newest;
}

std::vector<gpointer> LockedOf(const TItems& items)
{
    std::vector<gpointer> locked;
    for (const auto& item : items) {
        if (secret_item_get_locked(item.get()))
            locked.push_back(item.get());
    }
    return locked;
}

const char* ObjectPath(gpointer proxy)
{
    return g_dbus_proxy_get_object_path(G_DBUS_PROXY(proxy));
}

TStoredCredentials CredentialsOf(const TServiceCall& call, SecretItem* item)
{
    const TSecretValuePtr value(secret_item_get_secret(item));
    if (!value)
        Unavailable(TReason::Failed, "the Secret Service could not " + call.Doing() + ": it gave no secret");
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    const THashTablePtr attributes(secret_item_get_attributes(item));
    const auto* clientId = static_cast<const char*>(g_hash_table_lookup(attributes.get(), "client_id"));
    TStoredCredentials credentials;
    credentials.ClientId = clientId ? clientId : "";
    credentials.ClientSecret.assign(bytes, length);
    return credentials;
}

std::string Doing(const char* verb, TPayPalEnvironment environment)
{
    return std::string(verb) + " the " + EnvironmentName(environment) + " PayPal credentials";
}

} // namespace

TSecretServiceStore::TSecretServiceStore(const TSecretStoreOptions& options)
    : FOptions(options)
{
}

std::string TSecretServiceStore::Name() const
{
    return "the Secret Service (GNOME Keyring, KWallet)";
}

std::optional<TStoredCredentials> TSecretServiceStore::Read(TPayPalEnvironment environment)
{
    TServiceCall call(FOptions, Doing("read", environment));
    const auto service = Connect(call, SECRET_SERVICE_OPEN_SESSION);
    auto items = Search(call, service.get(), environment, SECRET_SEARCH_LOAD_SECRETS);
    if (items.empty())
        return std::nullopt;
    if (!NewestUnlocked(items)) {
        UnlockOrFail(call, service.get(), LockedOf(items));
        items = Search(call, service.get(), environment, SECRET_SEARCH_LOAD_SECRETS);
    }
    SecretItem* item = NewestUnlocked(items);
    if (!item)
        Unavailable(TReason::Locked, StayedLockedText);
    return CredentialsOf(call, item);
}

void TSecretServiceStore::Write(TPayPalEnvironment environment, const TStoredCredentials& credentials)
{
    // Attributes travel as D-Bus strings.
    if (credentials.ClientId.find('\0') != std::string::npos
        || !g_utf8_validate(credentials.ClientId.data(), static_cast<gssize>(credentials.ClientId.size()), nullptr))
        Unavailable(TReason::Failed, "the PayPal client id is not text: the Secret Service cannot keep it");
    TServiceCall call(FOptions, Doing("keep", environment));
    const auto service = Connect(call, SECRET_SERVICE_OPEN_SESSION);
    const auto collection = DefaultCollection(call, service.get());
    if (secret_collection_get_locked(collection.get()))
        UnlockOrFail(call, service.get(), { collection.get() });
    const auto earlier = Search(call, service.get(), environment, SECRET_SEARCH_NONE);
    const auto item = CreateItem(call, collection.get(), environment, credentials);
    // An entry of another client id goes only once the new one is kept.
    const std::string kept = ObjectPath(item.get());
    for (const auto& old : earlier) {
        if (!secret_item_get_locked(old.get()) && kept != ObjectPath(old.get()))
            Delete(call, old.get());
    }
}

bool TSecretServiceStore::Remove(TPayPalEnvironment environment)
{
    TServiceCall call(FOptions, Doing("remove", environment));
    const auto service = Connect(call, SECRET_SERVICE_NONE);
    auto items = Search(call, service.get(), environment, SECRET_SEARCH_NONE);
    if (items.empty())
        return false;
    if (const auto locked = LockedOf(items); !locked.empty()) {
        UnlockOrFail(call, service.get(), locked);
        items = Search(call, service.get(), environment, SECRET_SEARCH_NONE);
        if (!LockedOf(items).empty())
            Unavailable(TReason::Locked, StayedLockedText);
    }
    for (const auto& item : items)
        Delete(call, item.get());
    return !items.empty();
}

} // namespace dodediz
