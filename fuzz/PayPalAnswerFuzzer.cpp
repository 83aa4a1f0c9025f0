// Reads any bytes as an answer of PayPal's REST API (its first byte picks
// the HTTP status): each reader gives its value or fails with the program's
// own error, the refusal's text is one line of bounded length, a list page
// never holds more than was asked for, and no answer costs more memory than
// its size allows.

#include "FuzzSupport.h"

#include "base/EDodedizError.h"
#include "links/PayPalAnswers.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace dodediz;
using namespace dodediz::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 256 * 1024)
        return 0;
    THttpResponse response;
    constexpr long Statuses[] = { 200, 201, 204, 400, 401, 403, 404, 422, 429, 500, 503, 0 };
    response.Status = Statuses[data[0] % std::size(Statuses)];
    response.Body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (response.Status == 0)
        response.TransportError = response.Body.substr(0, 64);

    const std::string refusal = PayPalErrorText(response);
    FUZZ_CHECK(refusal.find_first_of("\r\n") == std::string::npos, "a refusal is one line", Visible(refusal));
    FUZZ_CHECK(refusal.size() < 4096, "a refusal is cut", std::to_string(refusal.size()));
    try {
        const TTokenAnswer token = ReadTokenAnswer(response.Body);
        FUZZ_CHECK(!token.Token.empty() && token.Token.find_first_of("\r\n") == std::string::npos,
            "a token is one line", Visible(token.Token));
        FUZZ_CHECK(
            token.ExpiresIn.count() >= 0 && token.ExpiresIn.count() <= 24 * 3600, "a token's lifetime is bounded");
    } catch (const EDodedizError&) {
    }
    try {
        const TListPage page = ReadListPage(response, 3);
        FUZZ_CHECK(page.Resources.size() <= 3, "a list page holds what was asked for");
    } catch (const EDodedizError& error) {
        FUZZ_CHECK(error.Message().size() < 4096, "an error naming the answer is cut");
    }
    try {
        (void)ReadResourceAnswer(response.Body);
    } catch (const EDodedizError&) {
    }
    return 0;
}
