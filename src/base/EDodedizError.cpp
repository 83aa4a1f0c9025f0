#include "base/EDodedizError.h"

#include <string_view>

namespace dodediz {

// The message is held once, and moved in: a value in it may be megabytes.
EDodedizError::EDodedizError(std::string message)
    : FMessage(std::move(message))
{
}

namespace {

// Replaces the first conversion (%s or %d) of the format with the text; the
// argument is inserted as is, so a '%' inside it stays untouched.
std::string Substitute(std::string_view format, std::string_view text)
{
    std::string out;
    out.reserve(format.size() + text.size());
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 'd')) {
            out.append(text);
            out.append(format.substr(i + 2));
            return out;
        }
        out.push_back(format[i]);
    }
    return out;
}

} // namespace

EDodedizError EDodedizError::Format(const char* format, const std::string& arg)
{
    if (arg.size() > MaxInsertedText)
        return EDodedizError(Substitute(format, arg.substr(0, MaxInsertedText) + "..."));
    return EDodedizError(Substitute(format, arg));
}

EDodedizError EDodedizError::Format(const char* format, long long arg)
{
    return EDodedizError(Substitute(format, std::to_string(arg)));
}

} // namespace dodediz
