#include "generate/PaymentCommandLine.h"

#include "job/AmountText.h"
#include "job/TProduct.h"
#include "job/TProject.h"

#include <algorithm>
#include <string_view>

namespace dodediz {

namespace {

// A value inside the double-quoted variables argument: quotes and line
// breaks would end the argument or the line, and a NUL byte would cut the
// argument (or a file name) short, so they become blanks; '%' is doubled
// because the batch interpreter reads "%%" as one '%'.
// The value as the tool receives it: what would leave its quotes or its
// line a blank.
void AppendValue(std::string& line, std::string_view value)
{
    constexpr std::string_view Special("\"\r\n\0", 4);
    while (!value.empty()) {
        const std::size_t at = value.find_first_of(Special);
        line.append(value.substr(0, at));
        if (at == std::string_view::npos)
            return;
        line.push_back(' ');
        value.remove_prefix(at + 1);
    }
}

bool IsPageNameBlank(char c)
{
    return c == '"' || c == '\r' || c == '\n' || c == '\0' || c == '\\' || c == '/' || c == ':';
}

} // namespace

std::string BuildButtonVariables(const TProduct& product, const TProject& job)
{
    std::string line;
    line.reserve(192 + product.GetName().size());
    line.append("cmd=_xclick,business=");
    AppendValue(line, job.GetPayPalUsername());
    line.append(",item_name=");
    AppendValue(line, product.GetName());
    line.append(",item_number=");
    AppendValue(line, product.GetId());
    line.append(",amount=");
    AppendValue(line, AmountToText(product.GetAmount()));
    line.append(",currency_code=");
    AppendValue(line, job.GetCurrency());
    line.append(",lc=");
    AppendValue(line, job.GetLocation());
    line.append(",cert_id=");
    AppendValue(line, job.GetCertId());
    line.append(",no_shipping=");
    line.append(job.GetShipping() ? "0" : "1");
    line.append(",no_note=1,return= ");
    AppendValue(line, job.GetReturnUrl());
    line.append(",cancel_return=");
    AppendValue(line, job.GetCancelUrl());
    line.append(",bn=PP-BuyNowBF");
    return line;
}

std::string BuildCommandLine(const TProduct& product, const TProject& job)
{
    std::string line;
    line.reserve(256 + product.GetName().size() * 2);
    line.append("Dodediz.exe my-pubcert.pem my-prvkey.pem paypal_cert_pem.txt \"");
    // A batch line reads "%%" as one "%".
    for (char c : BuildButtonVariables(product, job)) {
        if (c == '%')
            line.append("%%");
        else
            line.push_back(c);
    }
    line.append("\" \"");
    for (char c : product.GetName()) {
        if (c == '%')
            line.append("%%");
        else
            line.push_back(IsPageNameBlank(c) ? ' ' : c);
    }
    line.append(".htm\"");
    return line;
}

std::string ButtonValue(std::string_view value)
{
    std::string text(value);
    for (char& c : text) {
        if (c == '"' || c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    }
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string PageFileName(const TProduct& product)
{
    std::string name;
    name.reserve(product.GetName().size() + 4);
    name.append(product.GetName());
    std::replace_if(name.begin(), name.end(), IsPageNameBlank, ' ');
    name.append(".htm");
    return name;
}

} // namespace dodediz
