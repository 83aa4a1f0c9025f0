#pragma once

#include <map>
#include <string>
#include <vector>

namespace dodediz::test {

// The stand-in PayPal REST API (standin_paypal_api.py) on 127.0.0.1, for as
// long as the object lives. Programs reach it with Environment().
class TStandInPayPalApi {
public:
    static constexpr const char* ClientId = "standin-client";
    static constexpr const char* ClientSecret = "standin-secret-7f3a9c";

    // Makes its certificates in `folder`. Fails with std::runtime_error when
    // it cannot start.
    explicit TStandInPayPalApi(const std::string& folder);
    ~TStandInPayPalApi();
    TStandInPayPalApi(const TStandInPayPalApi&) = delete;
    TStandInPayPalApi& operator=(const TStandInPayPalApi&) = delete;

    std::string Url() const { return "https://127.0.0.1:" + std::to_string(FPort); }
    const std::string& CaFile() const { return FCaFile; }
    int Port() const { return FPort; }

    // Sends a steering request (see the script): {"delay_ms": 50}, ...
    void Control(const std::string& json);
    // The calls made so far, by kind ("token", "list", "create", "replace",
    // "delete", "create_repeated", "unauthorized", "fault").
    std::map<std::string, int> Counts();
    // Every access token the stand-in gave out.
    std::vector<std::string> Tokens();
    // The account's links as the stand-in holds them, as JSON.
    std::string ResourcesJson();
    // The number of links whose product_id is `productId`.
    int LinksOf(const std::string& productId);
    // A link made elsewhere (PayPal's dashboard, another program).
    void AddLink(const std::string& productId, const std::string& name, const std::string& value,
        const std::string& currency = "USD");

private:
    std::string Get(const std::string& path, const std::string& body = {});

    int FPid = -1;
    int FStdin = -1;
    int FPort = 0;
    std::string FCaFile;
};

} // namespace dodediz::test
