/*
 * Runs a batch of HTTPS requests side by side through libcurl's multi interface. Perform sets up a
 * TTransferLoop, which moves requests from a waiting queue to a map of running transfers and hands
 * each ended one to the callback. The callback returns nothing to be done with the request, or a
 * delay after which it is tried again. OnBody and OnHeader fill the response while the loop drives
 * libcurl, on the thread that called Perform. Abort works from another thread, through an atomic
 * flag and a wakeup. The multi handle outlives each loop, so connections can be reused.
 */
#include "links/THttpClient.h"

#include "base/EDodedizError.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <curl/curl.h>

namespace dodediz {

namespace {

using TClock = std::chrono::steady_clock;

// A server that names a long wait is not believed beyond this.
constexpr std::chrono::seconds MaxRetryAfter { 60 };

// libcurl's global start has to come before its other calls. When the lambda throws, the once_flag
// stays unset, so the next client tries again.
void StartCurl()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw EDodedizError("the HTTP library could not be started");
    });
}

// libcurl holds this object's address as callback data and as its error buffer, so it must not
// move while the handle lives; it is therefore kept behind a unique_ptr.
struct TTransfer {
    std::size_t Index = 0;
    CURL* Easy = nullptr;
    curl_slist* Headers = nullptr;
    THttpResponse Response;
    std::size_t MaxBody = 0;
    bool TooLarge = false;
    char ErrorText[CURL_ERROR_SIZE] {};

    // The handle must have left the multi handle by now: TakeEnded and the loop's destructor see
    // to that.
    ~TTransfer()
    {
        curl_slist_free_all(Headers);
        if (Easy)
            curl_easy_cleanup(Easy);
    }
};

// Returning fewer bytes than given makes libcurl end the transfer with a write error; TooLarge
// keeps the real reason for Finish. With a limit of 1000 and 900 bytes held, a chunk of 200 is
// refused whole.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<TTransfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer->Response.Body.size() + bytes > transfer->MaxBody) {
        transfer->TooLarge = true;
        return 0;
    }
    transfer->Response.Body.append(data, bytes);
    return bytes;
}

// The value of a header line of that name (lower case, with its colon), or
// nothing.
std::optional<std::string_view> HeaderValue(std::string_view line, std::string_view name)
{
    if (line.size() <= name.size())
        return std::nullopt;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i])
            return std::nullopt;
    }
    // "Retry-After: 30\r\n" leaves "30"; a header without a value leaves an empty text, not
    // nullopt.
    std::string_view value = line.substr(name.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
        value.remove_suffix(1);
    return value;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<TTransfer*>(user);
    const std::string_view line(data, size * count);
    if (const auto value = HeaderValue(line, "retry-after:")) {
        long long seconds = 0;
        // Only a number of seconds is taken: "30" gives 30 and "120" is cut to 60, while a date, a
        // negative number or an overflowing one leaves RetryAfter as it was.
        const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), seconds);
        if (error == std::errc() && end != value->data() && seconds >= 0)
            transfer->Response.RetryAfter = std::min(std::chrono::seconds(seconds), MaxRetryAfter);
    } else if (const auto debugId = HeaderValue(line, "paypal-debug-id:")) {
        // An id of letters and digits; anything else is not shown.
        const bool plain = debugId->size() <= 64 && std::all_of(debugId->begin(), debugId->end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        });
        if (plain)
            transfer->Response.DebugId = std::string(*debugId);
    }
    // Any other count would make libcurl fail the transfer, so a header that cannot be used is
    // simply passed over.
    return size * count;
}

std::unique_ptr<TTransfer> MakeTransfer(std::size_t index, const THttpRequest& request, const THttpOptions& options)
{
    auto transfer = std::make_unique<TTransfer>();
    transfer->Index = index;
    // A request may lower the client's limit but not raise it; 0 means the client's own.
    transfer->MaxBody = request.MaxBody != 0 ? std::min(request.MaxBody, options.MaxBody) : options.MaxBody;
    transfer->Easy = curl_easy_init();
    if (!transfer->Easy)
        throw EDodedizError("Out of memory");
    CURL* easy = transfer->Easy;
    curl_easy_setopt(easy, CURLOPT_URL, request.Url.c_str());
    // HTTPS only, verified; a redirect is never followed.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* caFile = std::getenv("SSL_CERT_FILE"); caFile && *caFile) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile);
    } else {
#ifdef _WIN32
        // Windows keeps its trusted certificates in its own store, not in a
        // file: libcurl reads them from there into OpenSSL.
        //   https://curl.se/libcurl/c/CURLOPT_SSL_OPTIONS.html
        curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
    }
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which does not suit a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.ConnectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.CallTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->ErrorText);
    // This sets only the method's word; the body options below are what make libcurl send a body,
    // for PUT as for POST.
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.Method.c_str());
    if (request.Method == "POST" || request.Method == "PUT") {
        // The size has to be set before the copy: COPYPOSTFIELDS copies that many bytes at once,
        // and without a size it would stop at the first zero byte.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.Body.c_str());
    }
    if (!request.User.empty()) {
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(easy, CURLOPT_USERNAME, request.User.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, request.Password.c_str());
    }
    for (const std::string& header : request.Headers) {
        // A failed append returns null and leaves the old list alone, so the result is tested
        // before it replaces the pointer the transfer frees.
        curl_slist* more = curl_slist_append(transfer->Headers, header.c_str());
        if (!more)
            throw EDodedizError("Out of memory");
        transfer->Headers = more;
    }
    // No "Expect: 100-continue" wait before a body.
    transfer->Headers = curl_slist_append(transfer->Headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->Headers);
    return transfer;
}

// Any complete HTTP answer, a 500 included, is CURLE_OK here and keeps its status. Status 0 means
// there is no whole answer, even if a status line had arrived before the failure.
void Finish(TTransfer& transfer, CURLcode code)
{
    if (code == CURLE_OK) {
        curl_easy_getinfo(transfer.Easy, CURLINFO_RESPONSE_CODE, &transfer.Response.Status);
        return;
    }
    transfer.Response.Status = 0;
    // libcurl knows the refused chunk only as a write error, so the flag OnBody set is looked at
    // before libcurl's text.
    if (transfer.TooLarge) {
        transfer.Response.TooLarge = true;
        transfer.Response.TransportError = "the answer is larger than any PayPal gives";
        return;
    }
    // libcurl does not fill the buffer for every failure; the code's general text stands in then.
    std::string text = transfer.ErrorText[0] ? transfer.ErrorText : curl_easy_strerror(code);
    transfer.Response.TransportError = text;
}

} // namespace

THttpClient::THttpClient(THttpOptions options)
    : FOptions(options)
{
    StartCurl();
    FMulti = curl_multi_init();
    if (!FMulti)
        throw EDodedizError("Out of memory");
    curl_multi_setopt(FMulti, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(FOptions.Connections));
    // Lets a few more connections stay open for reuse than may run to one host at once.
    curl_multi_setopt(FMulti, CURLMOPT_MAXCONNECTS, static_cast<long>(FOptions.Connections + 2));
}

THttpClient::~THttpClient()
{
    curl_multi_cleanup(FMulti);
}

namespace {

// One Perform: the requests waiting (for their time or for room), the
// transfers running, and the multi handle they run in.
class TTransferLoop {
public:
    // At least one connection is allowed: with none, StartDue would start nothing and Run would
    // never end.
    TTransferLoop(CURLM* multi, std::vector<THttpRequest>& requests, const THttpOptions& options,
        const THttpClient::TOnEnd& onEnd, const std::atomic<bool>& aborted)
        : FMulti(multi)
        , FRequests(requests)
        , FOptions(options)
        , FOnEnd(onEnd)
        , FAborted(aborted)
        , FConnections(static_cast<std::size_t>(std::max(1, options.Connections)))
    {
        // The default time point counts as due already, so first tries start in the order given,
        // without a wait.
        for (std::size_t i = 0; i < requests.size(); ++i)
            FWaiting.emplace_back(TClock::time_point(), i);
    }
    // This body runs before FRunning is destroyed, so each handle leaves the multi handle before
    // its TTransfer cleans it up.
    ~TTransferLoop()
    {
        // Whatever ends the loop, no handle stays in the multi handle.
        for (auto& [easy, transfer] : FRunning)
            curl_multi_remove_handle(FMulti, easy);
    }
    TTransferLoop(const TTransferLoop&) = delete;
    TTransferLoop& operator=(const TTransferLoop&) = delete;

    // Each round starts what is due, lets libcurl move data, takes what has ended and then sleeps.
    // An abort throws from here, and the callback hears nothing of the requests still waiting or
    // running.
    void Run()
    {
        while (!FWaiting.empty() || !FRunning.empty()) {
            if (FAborted.load())
                throw EHttpAborted();
            StartDue();
            int stillRunning = 0;
            curl_multi_perform(FMulti, &stillRunning);
            TakeEnded();
            // Tested again after TakeEnded, or the last answer would be followed by a needless
            // sleep of up to a second.
            if (FRunning.empty() && FWaiting.empty())
                break;
            Sleep();
        }
    }

private:
    // Requests whose time has come, in their order, while there is room.
    void StartDue()
    {
        const TClock::time_point now = TClock::now();
        for (auto it = FWaiting.begin(); it != FWaiting.end() && FRunning.size() < FConnections;) {
            // Skipped, not waited for: a retry due in 30 seconds does not hold up the requests
            // behind it.
            if (it->first > now) {
                ++it;
                continue;
            }
            auto transfer = MakeTransfer(it->second, FRequests[it->second], FOptions);
            CURL* easy = transfer->Easy;
            if (curl_multi_add_handle(FMulti, easy) != CURLM_OK)
                throw EDodedizError("Out of memory");
            // Moving the unique_ptr leaves the TTransfer where it is, so the addresses libcurl
            // holds stay good.
            FRunning.emplace(easy, std::move(transfer));
            it = FWaiting.erase(it);
        }
    }

    void TakeEnded()
    {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(FMulti, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            // Both values are copied out first, as removing the handle makes the message invalid.
            CURL* easy = message->easy_handle;
            const CURLcode code = message->data.result;
            curl_multi_remove_handle(FMulti, easy);
            // The extracted node keeps the transfer alive through the callback and frees it at the
            // end of this round.
            auto node = FRunning.extract(easy);
            if (node.empty())
                continue;
            TTransfer& transfer = *node.mapped();
            Finish(transfer, code);
            const std::size_t index = transfer.Index;
            // The callback gets the request itself and may change it; the next try builds a new
            // transfer from it. A delay of 500 ms puts the index at the back of the queue, due 500
            // ms from now.
            if (auto again = FOnEnd(index, FRequests[index], transfer.Response))
                FWaiting.emplace_back(TClock::now() + *again, index);
        }
    }

    // Until a transfer moves or the next retry is due; a request that waits
    // for room waits for a transfer to end.
    void Sleep()
    {
        // At most a second, or less for the earliest retry: waits of 250 and 700 ms give 250, and
        // one overdue gives 0. With no free connection the retries are ignored, since none could
        // start.
        int timeoutMs = 1000;
        if (FRunning.size() < FConnections) {
            for (const auto& [due, index] : FWaiting) {
                const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - TClock::now()).count();
                timeoutMs = static_cast<int>(std::clamp<long long>(wait, 0, timeoutMs));
            }
        }
        // curl_multi_poll sleeps even when no transfer runs, and Abort can wake it. It is skipped
        // only when nothing runs and a request is due now.
        if (!FRunning.empty() || timeoutMs > 0)
            curl_multi_poll(FMulti, nullptr, 0, timeoutMs, nullptr);
    }

    CURLM* FMulti;
    std::vector<THttpRequest>& FRequests;
    const THttpOptions& FOptions;
    const THttpClient::TOnEnd& FOnEnd;
    const std::atomic<bool>& FAborted;
    std::size_t FConnections;
    // Due time and request index, in order of arrival and not of time, so both StartDue and Sleep
    // walk the whole queue.
    std::deque<std::pair<TClock::time_point, std::size_t>> FWaiting;
    // Keyed by the easy handle, as that is how libcurl's messages name a transfer.
    std::map<CURL*, std::unique_ptr<TTransfer>> FRunning;
};

} // namespace

void THttpClient::Perform(std::vector<THttpRequest>& requests, const TOnEnd& onEnd)
{
    // The loop of an outer Perform would lose the ends of its transfers to
    // an inner one.
    if (FPerforming)
        throw std::logic_error("THttpClient::Perform called from its own callback");
    FPerforming = true;
    // Clears the flag on every way out, exceptions included; otherwise one failed batch would
    // block the client for good.
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done { FPerforming };
    TTransferLoop loop(FMulti, requests, FOptions, onEnd, FAborted);
    loop.Run();
}

void THttpClient::Abort() noexcept
{
    // Set before the wakeup, so that the loop finds the flag when it wakes. A wakeup sent between
    // two polls makes the next one return at once.
    FAborted.store(true);
    // Wakes a curl_multi_poll under way on the other thread.
    curl_multi_wakeup(FMulti);
}

// The callback asks for no retry, so this is a single try. A transport failure comes back within
// the response, while an abort throws. Perform needs requests it may change, hence the copy.
THttpResponse THttpClient::PerformOne(const THttpRequest& request)
{
    std::vector<THttpRequest> one { request };
    THttpResponse result;
    Perform(one, [&result](std::size_t, THttpRequest&, const THttpResponse& response) {
        result = response;
        return std::optional<std::chrono::milliseconds>();
    });
    return result;
}

} // namespace dodediz
