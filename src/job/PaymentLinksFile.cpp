/*
 * Writes and reads the table of payment links as CSV, and picks the row whose link may stand for a
 * product. Reading goes from the file's bytes through libcsv, whose callbacks gather fields and
 * hand each finished row to TakeRow; the first row that is not blank must be the header. Writing
 * and reading share one column order, kept by Columns and Field. MatchingLink then searches the
 * rows, and a row counts only if its address also passes IsUsableLinkAddress.
 */
#include "job/PaymentLinksFile.h"

#include "base/AsciiText.h"
#include "base/EDodedizError.h"
#include "job/CsvField.h"
#include "platform/FileAccess.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <utility>

#include <csv.h>

namespace dodediz {

namespace {

// The columns in the order they are written; the first seven must be
// there, the others may not (files of earlier versions lack them).
constexpr std::array<std::string_view, 8> Columns {
    "product_id",
    "name",
    "amount",
    "currency",
    "resource_id",
    "payment_link",
    "status",
    "attempt",
};
// Only "attempt" lies beyond this count; a file without that column leaves the member empty in
// each row.
constexpr std::size_t RequiredColumns = 7;

// A file of some 100,000 links is a few tens of megabytes.
constexpr std::size_t MaxLinksFileSize = 64u << 20;

// The order here must be that of Columns, or values would be written and read under the wrong
// header. The pointer leads into `row` and `column` must be below Columns.size().
std::string* Field(TPaymentLinkRow& row, std::size_t column)
{
    std::string* const fields[] = {
        &row.ProductId,
        &row.Name,
        &row.Amount,
        &row.Currency,
        &row.ResourceId,
        &row.PaymentLink,
        &row.Status,
        &row.Attempt,
    };
    return fields[column];
}

// Serves one Read, which moves the rows out. It keeps only a view of the bytes, so they must
// outlive it.
class TLinksReader {
public:
    TLinksReader(std::string_view bytes, const std::string& fileName)
        : FBytes(bytes)
        , FName(fileName)
    {
        // The strict flags make libcsv report a misplaced quote, and a quote still open at the
        // end, instead of accepting them.
        if (csv_init(&FParser, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) != 0)
            throw EDodedizError("Out of memory");
        // 0 is a real position, the first field, so "not found" needs a value of its own.
        FPositions.fill(NotFound);
    }
    ~TLinksReader() { csv_free(&FParser); }
    // The parser owns a buffer that csv_free releases; a copy would release it twice.
    TLinksReader(const TLinksReader&) = delete;
    TLinksReader& operator=(const TLinksReader&) = delete;

    std::vector<TPaymentLinkRow> Read()
    {
        // csv_parse returns fewer bytes than it was given when it stops at an error. csv_fini
        // delivers a last row that has no line end.
        if (csv_parse(&FParser, FBytes.data(), FBytes.size(), OnField, OnRowEnd, this) != FBytes.size()
            || csv_fini(&FParser, OnField, OnRowEnd, this) != 0) {
            // A held row error comes from an earlier row than the syntax error, so it is reported
            // first.
            Rethrow();
            Fail("the text is not CSV (a quote out of place or not closed)");
        }
        Rethrow();
        if (!FHeaderRead)
            Fail("no header line naming the links' columns");
        return std::move(FRows);
    }

private:
    // The bytes are copied because libcsv reuses its buffer for the next field.
    static void OnField(void* field, std::size_t size, void* data)
    {
        auto* self = static_cast<TLinksReader*>(data);
        if (!self->FError)
            self->FFields.emplace_back(static_cast<const char*>(field), size);
    }

    // An exception must not pass through libcsv's C code, so it is held in FError until Read
    // rethrows it. Later rows are then ignored, which keeps FLine at the row that failed.
    static void OnRowEnd(int, void* data)
    {
        auto* self = static_cast<TLinksReader*>(data);
        if (self->FError)
            return;
        try {
            self->TakeRow();
        } catch (...) {
            self->FError = std::current_exception();
        }
        self->FFields.clear();
    }

    void TakeRow()
    {
        ++FLine;
        if (FFields.size() == 1 && TrimBlanksAndControls(FFields[0]).empty())
            return;
        if (!FHeaderRead) {
            for (std::size_t at = 0; at < FFields.size(); ++at) {
                for (std::size_t column = 0; column < Columns.size(); ++column) {
                    // Unknown header names are passed over; if a name occurs twice, the later
                    // column wins.
                    if (SameIgnoringAsciiCase(TrimBlanksAndControls(FFields[at]), Columns[column]))
                        FPositions[column] = at;
                }
            }
            for (std::size_t column = 0; column < RequiredColumns; ++column) {
                if (FPositions[column] == NotFound)
                    Fail("the header does not name all of product_id, name, amount, currency, resource_id, "
                         "payment_link and status");
            }
            FHeaderRead = true;
            return;
        }
        TPaymentLinkRow row;
        // One header field matches at most one name, so no field is moved from twice. Fields
        // beyond the header's are ignored.
        for (std::size_t column = 0; column < Columns.size(); ++column) {
            if (FPositions[column] == NotFound)
                continue;
            if (FPositions[column] >= FFields.size())
                Fail("the row has fewer fields than the header");
            *Field(row, column) = std::move(FFields[FPositions[column]]);
        }
        FRows.push_back(std::move(row));
    }

    void Rethrow()
    {
        if (FError)
            std::rethrow_exception(std::exchange(FError, nullptr));
    }

    [[noreturn]] void Fail(const std::string& reason) const
    {
        throw EDodedizError(FName + ":" + std::to_string(FLine == 0 ? 1 : FLine) + ": " + reason);
    }

    std::string_view FBytes;
    std::string FName;
    csv_parser FParser {};
    std::size_t FLine = 0; // rows, which is lines for the file as written
    std::vector<std::string> FFields;
    bool FHeaderRead = false;
    static constexpr std::size_t NotFound = static_cast<std::size_t>(-1);
    std::array<std::size_t, Columns.size()> FPositions {};
    std::vector<TPaymentLinkRow> FRows;
    std::exception_ptr FError;
};

std::string InFolder(const std::string& folder)
{
    return folder.empty() ? std::string(PaymentLinksFileName) : folder + "/" + PaymentLinksFileName;
}

} // namespace

std::string PaymentLinksText(const std::vector<TPaymentLinkRow>& rows)
{
    std::string text;
    for (std::size_t column = 0; column < Columns.size(); ++column) {
        text.append(column == 0 ? "" : ",").append(Columns[column]);
    }
    text.append("\r\n");
    // The row is copied because Field hands out pointers that can write.
    for (TPaymentLinkRow row : rows) {
        for (std::size_t column = 0; column < Columns.size(); ++column) {
            if (column != 0)
                text.push_back(',');
            AppendCsvField(text, *Field(row, column));
        }
        text.append("\r\n");
    }
    return text;
}

std::vector<TPaymentLinkRow> ReadPaymentLinks(std::string_view bytes, const std::string& fileName)
{
    TLinksReader reader(bytes, fileName);
    return reader.Read();
}

std::vector<TPaymentLinkRow> ReadPaymentLinksFile(const std::string& folder)
{
    const std::string fileName = InFolder(folder);
    std::string bytes;
    try {
        bytes = ReadWholeFile(fileName, { TLinkRule::Refuse, MaxLinksFileSize });
    } catch (const EFileError& error) {
        // Callers thus get one exception type for a file that cannot be read and for one that is
        // damaged.
        throw EDodedizError(fileName + ": " + error.Reason());
    }
    return ReadPaymentLinks(bytes, fileName);
}

bool HasPaymentLinksFile(const std::string& folder)
{
    return StampOfFile(InFolder(folder), TLinkRule::Refuse).has_value();
}

namespace {

// The scheme, host and port of an https:// address, as written, or empty
// when it has none of its own (user info, no host, a character no host
// name holds).
std::string_view OriginOf(std::string_view address)
{
    constexpr std::string_view Scheme = "https://";
    if (address.substr(0, Scheme.size()) != Scheme)
        return {};
    const std::size_t end = address.find_first_of("/?#", Scheme.size());
    const std::string_view authority
        = address.substr(Scheme.size(), end == std::string_view::npos ? end : end - Scheme.size());
    const bool plain = !authority.empty() && std::all_of(authority.begin(), authority.end(), [](char c) {
        return IsAsciiAlnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
    return plain ? address.substr(0, Scheme.size() + authority.size()) : std::string_view();
}

} // namespace

bool IsUsableLinkAddress(std::string_view address)
{
    // https://developer.paypal.com/payment-links-buttons/faq shows the form:
    // https://www.paypal.com/ncp/payment/F3YMU2ZGT49XX
    constexpr std::string_view Path = "/ncp/payment/";
    constexpr std::size_t MaxCode = 64;
    const char* api = std::getenv("DODEDIZ_PAYPAL_API_URL");
    const std::string_view origins[] = { "https://www.paypal.com", "https://www.sandbox.paypal.com",
        OriginOf(api ? std::string_view(api) : std::string_view()) };
    // An empty origin has to be skipped, or an address with no host, starting at the path, would
    // match it. The size test demands at least one code character and keeps the substr calls
    // within the text.
    for (const std::string_view origin : origins) {
        if (origin.empty() || address.size() <= origin.size() + Path.size()
            || address.substr(0, origin.size()) != origin || address.substr(origin.size(), Path.size()) != Path)
            continue;
        const std::string_view code = address.substr(origin.size() + Path.size());
        if (code.size() <= MaxCode && std::all_of(code.begin(), code.end(), IsAsciiAlnum))
            return true;
    }
    return false;
}

namespace {

// Both amounts are plain decimal texts: the same text gives the same
// double, and trailing zeros do not change it. -1 for any other text.
double AmountValue(std::string_view text)
{
    double number = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be consumed, so "20 USD" gives -1; the negated comparison turns away NaN
    // as well as negative numbers.
    return (error != std::errc() || end != text.data() + text.size() || !(number >= 0)) ? -1.0 : number;
}

} // namespace

bool LinkMatches(const TPaymentLinkRow& row, std::string_view productId, std::string_view name, std::string_view amount,
    std::string_view currency)
{
    // Two unreadable amounts would both be -1 and compare equal; `wanted > 0` prevents that match.
    const double wanted = AmountValue(amount);
    return row.ProductId == productId && row.Name == name && SameIgnoringAsciiCase(row.Currency, currency) && wanted > 0
        && AmountValue(row.Amount) == wanted && row.Status == "ACTIVE" && IsUsableLinkAddress(row.PaymentLink);
}

// The first match in file order wins. The pointer leads into `rows` and holds only while that
// vector lives unchanged.
const TPaymentLinkRow* MatchingLink(const std::vector<TPaymentLinkRow>& rows, std::string_view productId,
    std::string_view name, std::string_view amount, std::string_view currency)
{
    for (const TPaymentLinkRow& row : rows) {
        if (LinkMatches(row, productId, name, amount, currency))
            return &row;
    }
    return nullptr;
}

} // namespace dodediz
