/*
 * Runs a Python script as a child process that answers as PayPal over HTTPS, and talks to it. The
 * constructor starts it on two pipes and reads one line of JSON with its port and CA file; the
 * other calls need both. Steering and statistics go through Get, to paths of the script's own. The
 * destructor closes the child's standard input to end it, and reaps it.
 */
#include "TStandInPayPalApi.h"

#include "links/THttpClient.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dodediz::test {

namespace {

// The first line the child writes, waiting at most `ms`.
std::string ReadLine(int fd, int ms)
{
    // The time limit holds for each wait for more bytes. A read of 0 means the child closed its
    // output, as when execv fails. Text after the first line break is dropped.
    std::string line;
    while (line.find('\n') == std::string::npos) {
        pollfd wait { fd, POLLIN, 0 };
        if (::poll(&wait, 1, ms) <= 0)
            throw std::runtime_error("the stand-in PayPal did not start: " + line);
        char buffer[512];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            throw std::runtime_error("the stand-in PayPal ended at its start: " + line);
        line.append(buffer, static_cast<std::size_t>(got));
    }
    return line.substr(0, line.find('\n'));
}

} // namespace

TStandInPayPalApi::TStandInPayPalApi(const std::string& folder)
{
    int in[2];
    int out[2];
    // O_CLOEXEC closes the child's copies of the pipe ends at execv, while the ones dup2 puts on 0
    // and 1 stay open. Were the write end of its own input left open there, the child would never
    // see that input end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    FPid = ::fork();
    if (FPid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        const char* argv[] = { DODEDIZ_TEST_PYTHON, DODEDIZ_STANDIN_PAYPAL_API, folder.c_str(), "--client-id", ClientId,
            "--client-secret", ClientSecret, nullptr };
        ::execv(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    FStdin = in[1];
    const std::string line = ReadLine(out[0], 30000);
    ::close(out[0]);
    const nlohmann::json started = nlohmann::json::parse(line);
    FPort = started.at("port").get<int>();
    // A relative path is reduced to its last part and looked for in the folder: "certs/ca.pem"
    // becomes folder + "/ca.pem".
    FCaFile = started.at("ca").get<std::string>();
    if (!FCaFile.empty() && FCaFile[0] != '/')
        FCaFile = folder + "/" + FCaFile.substr(FCaFile.find_last_of('/') + 1);
}

TStandInPayPalApi::~TStandInPayPalApi()
{
    // Its standard input closes: it shuts down; a hung one is killed.
    ::close(FStdin);
    // 50 tries of 20 ms give it about a second.
    for (int i = 0; i < 50; ++i) {
        if (::waitpid(FPid, nullptr, WNOHANG) == FPid)
            return;
        ::usleep(20000);
    }
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
}

std::string TStandInPayPalApi::Get(const std::string& path, const std::string& body)
{
    ::setenv("SSL_CERT_FILE", FCaFile.c_str(), 1);
    THttpClient http;
    THttpRequest request;
    // The body chooses the method: none is a GET, as for /__stats, any other a POST, as for
    // /__control.
    request.Method = body.empty() ? "GET" : "POST";
    request.Url = Url() + path;
    request.Body = body;
    const THttpResponse response = http.PerformOne(request);
    if (response.Status != 200)
        throw std::runtime_error("the stand-in PayPal did not answer " + path + ": " + response.TransportError);
    return response.Body;
}

void TStandInPayPalApi::Control(const std::string& json)
{
    Get("/__control", json);
}

std::map<std::string, int> TStandInPayPalApi::Counts()
{
    std::map<std::string, int> counts;
    const nlohmann::json stats = nlohmann::json::parse(Get("/__stats"));
    for (const auto& [name, value] : stats.at("counts").items())
        counts[name] = value.get<int>();
    return counts;
}

std::vector<std::string> TStandInPayPalApi::Tokens()
{
    return nlohmann::json::parse(Get("/__stats")).at("tokens").get<std::vector<std::string>>();
}

std::string TStandInPayPalApi::ResourcesJson()
{
    return nlohmann::json::parse(Get("/__stats")).at("resources").dump();
}

int TStandInPayPalApi::LinksOf(const std::string& productId)
{
    int links = 0;
    const nlohmann::json stats = nlohmann::json::parse(Get("/__stats"));
    // Only a link's first line item is compared.
    for (const auto& resource : stats.at("resources"))
        links += resource.at("line_items").at(0).at("product_id").get<std::string>() == productId ? 1 : 0;
    return links;
}

void TStandInPayPalApi::AddLink(
    const std::string& productId, const std::string& name, const std::string& value, const std::string& currency)
{
    const nlohmann::json item = { { "name", name }, { "product_id", productId },
        { "unit_amount", { { "currency_code", currency }, { "value", value } } } };
    // The explicit array keeps the single item a list of one.
    Control(nlohmann::json { { "add_links", nlohmann::json::array({ item }) } }.dump());
}

} // namespace dodediz::test
