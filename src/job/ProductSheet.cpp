// Reading and writing products as a CSV spreadsheet, through libcsv.

#include "job/ProductSheet.h"

#include "base/AsciiText.h"
#include "base/EDodedizError.h"
#include "job/AmountText.h"
#include "job/CsvField.h"
#include "job/TProject.h"
#include "platform/FileAccess.h"
#include "platform/FileErrorMessage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <csv.h>
#include <exception>
#include <optional>

namespace dodediz {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

enum TColumn { NameColumn, IdColumn, AmountColumn, ColumnCount };

struct TColumnNames {
    const char* Shown; // as the error names it
    std::array<std::string_view, 4> Names; // as headers write it, small letters
};

constexpr std::array<TColumnNames, ColumnCount> Columns { {
    { "name", { "name", "item_name", "product name" } },
    { "id", { "id", "item_number", "sku", "product id" } },
    { "amount", { "amount", "price" } },
} };

std::optional<TColumn> ColumnOfHeader(std::string_view header)
{
    const std::string folded = FoldedAsciiCase(TrimBlanksAndControls(header));
    for (int c = 0; c < ColumnCount; ++c) {
        for (std::string_view name : Columns[static_cast<std::size_t>(c)].Names) {
            if (!name.empty() && folded == name)
                return static_cast<TColumn>(c);
        }
    }
    return std::nullopt;
}

// The separator the header line uses most, outside quotes; comma on a tie.
char FindSeparator(std::string_view text)
{
    std::size_t comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '\n' || c == '\r'))
            break;
        else if (!quoted && c == ',')
            ++comma;
        else if (!quoted && c == ';')
            ++semicolon;
        else if (!quoted && c == '\t')
            ++tab;
    }
    if (semicolon > comma && semicolon >= tab)
        return ';';
    if (tab > comma && tab > semicolon)
        return '\t';
    return ',';
}

EDodedizError InvalidAmount(const std::string& text)
{
    return EDodedizError::Format("\"%s\" is an invalid float", text);
}

// Spaces are part of a field, as RFC 4180 has it; amounts are trimmed when
// they are read.
int NoSpace(unsigned char)
{
    return 0;
}

class TSheetReader {
public:
    TSheetReader(std::string_view bytes, const std::string& sheetName)
        : FName(sheetName)
    {
        if (bytes.starts_with(ByteOrderMark))
            bytes.remove_prefix(ByteOrderMark.size());
        FBytes = bytes;
        FSeparator = FindSeparator(bytes);
        if (csv_init(&FParser, CSV_STRICT | CSV_STRICT_FINI) != 0)
            throw EDodedizError("Out of memory");
        csv_set_delim(&FParser, static_cast<unsigned char>(FSeparator));
        csv_set_space_func(&FParser, NoSpace);
    }
    ~TSheetReader() { csv_free(&FParser); }
    TSheetReader(const TSheetReader&) = delete;
    TSheetReader& operator=(const TSheetReader&) = delete;

    std::vector<std::unique_ptr<TProduct>> Read()
    {
        // One line at a time, so that an error knows its line.
        std::size_t begin = 0;
        while (begin < FBytes.size()) {
            const std::size_t end = LineEnd(begin);
            const std::string_view line = FBytes.substr(begin, end - begin);
            ++FLine;
            if (FRowStart == 0 && !TrimBlanksAndControls(line).empty())
                FRowStart = FLine;
            const std::size_t parsed = csv_parse(&FParser, line.data(), line.size(), OnField, OnRowEnd, this);
            Rethrow();
            if (parsed != line.size())
                ParseFailed(FLine, false);
            begin = end;
        }
        if (csv_fini(&FParser, OnField, OnRowEnd, this) != 0)
            ParseFailed(FRowStart, true);
        Rethrow();
        if (!FHeaderRead)
            Fail(1, "no header line naming the name, id and amount columns");
        return std::move(FProducts);
    }

private:
    // The end of the line from `begin`, after its LF, CRLF or lone CR (which
    // old spreadsheets on the Mac wrote).
    std::size_t LineEnd(std::size_t begin) const
    {
        const std::size_t at = FBytes.find_first_of("\r\n", begin);
        if (at == std::string_view::npos)
            return FBytes.size();
        if (FBytes[at] == '\r' && at + 1 < FBytes.size() && FBytes[at + 1] == '\n')
            return at + 2;
        return at + 1;
    }

    static void OnField(void* field, std::size_t size, void* data)
    {
        auto* self = static_cast<TSheetReader*>(data);
        if (self->FError)
            return;
        try {
            self->FFields.emplace_back(static_cast<const char*>(field), size);
        } catch (...) {
            self->FError = std::current_exception();
        }
    }

    static void OnRowEnd(int, void* data)
    {
        auto* self = static_cast<TSheetReader*>(data);
        if (self->FError)
            return;
        // libcsv calls back from C code: the error waits there until it
        // has returned.
        try {
            self->RowEnded();
        } catch (...) {
            self->FError = std::current_exception();
        }
        self->FFields.clear();
        self->FRowStart = 0;
    }

    void Rethrow()
    {
        if (FError)
            std::rethrow_exception(FError);
    }

    void RowEnded()
    {
        if (!FHeaderRead) {
            ReadHeader();
            return;
        }
        // Spreadsheets may end with rows of empty cells.
        if (std::all_of(FFields.begin(), FFields.end(), [](const std::string& f) { return f.empty(); }))
            return;
        std::array<const std::string*, ColumnCount> values {};
        for (int c = 0; c < ColumnCount; ++c) {
            const std::size_t at = FPositions[static_cast<std::size_t>(c)];
            if (at >= FFields.size())
                Fail(FRowStart,
                    "the row ends before its " + std::string(Columns[static_cast<std::size_t>(c)].Shown) + " column");
            values[static_cast<std::size_t>(c)] = &FFields[at];
        }
        // As Add Product refuses them.
        for (TColumn c : { NameColumn, IdColumn }) {
            if (values[c]->empty())
                Fail(FRowStart, "the row's " + std::string(Columns[c].Shown) + " is empty");
        }
        double amount = 0;
        const std::string& written = *values[AmountColumn];
        const std::string text = AmountText(written);
        try {
            amount = TextToAmount(text);
        } catch (const EDodedizError& error) {
            // Named as the sheet writes it, not as it was converted.
            if (text != written && error.Message() == InvalidAmount(text).Message())
                Fail(FRowStart, InvalidAmount(written).Message());
            Fail(FRowStart, error.Message());
        }
        FProducts.push_back(std::make_unique<TProduct>(*values[NameColumn], *values[IdColumn], amount));
    }

    void ReadHeader()
    {
        FPositions.fill(SIZE_MAX);
        for (std::size_t i = 0; i < FFields.size(); ++i) {
            const std::optional<TColumn> column = ColumnOfHeader(FFields[i]);
            // The first of two columns of one meaning counts.
            if (column && FPositions[*column] == SIZE_MAX)
                FPositions[*column] = i;
        }
        for (int c = 0; c < ColumnCount; ++c) {
            const TColumnNames& names = Columns[static_cast<std::size_t>(c)];
            if (FPositions[static_cast<std::size_t>(c)] == SIZE_MAX)
                Fail(FRowStart, "the header names no " + std::string(names.Shown) + " column");
        }
        FHeaderRead = true;
    }

    // Spreadsheets of comma-decimal countries separate by semicolon or tab
    // and write "19,95".
    std::string AmountText(const std::string& field) const
    {
        std::string text = field;
        if (FSeparator != ',' && text.find(',') != std::string::npos && text.find('.') == std::string::npos) {
            for (char& c : text) {
                if (c == ',')
                    c = TDecimalSeparator::Current();
            }
        }
        return text;
    }

    [[noreturn]] void ParseFailed(std::size_t line, bool atEnd)
    {
        const int error = csv_error(&FParser);
        if (error == CSV_EPARSE && atEnd)
            Fail(line, "a quoted field is not closed");
        if (error == CSV_EPARSE)
            Fail(line, "a double quote out of place (a field with quotes is quoted whole, its quotes doubled)");
        throw EDodedizError("Out of memory");
    }

    [[noreturn]] void Fail(std::size_t line, const std::string& reason) const
    {
        throw EDodedizError(FName + ":" + std::to_string(line) + ": " + reason);
    }

    std::string FName;
    std::string_view FBytes;
    char FSeparator = ',';
    csv_parser FParser {};
    std::size_t FLine = 0;
    std::size_t FRowStart = 0; // 0 between rows
    std::vector<std::string> FFields;
    bool FHeaderRead = false;
    std::array<std::size_t, ColumnCount> FPositions {};
    std::vector<std::unique_ptr<TProduct>> FProducts;
    std::exception_ptr FError;
};

} // namespace

std::vector<std::unique_ptr<TProduct>> ReadProductSheet(std::string_view bytes, const std::string& sheetName)
{
    TSheetReader reader(bytes, sheetName);
    return reader.Read();
}

std::vector<std::unique_ptr<TProduct>> ReadProductSheetFile(const std::string& fileName)
{
    std::string bytes;
    try {
        bytes = ReadWholeFile(fileName);
    } catch (const EFileError& error) {
        throw FileErrorMessage(error);
    }
    return ReadProductSheet(bytes, fileName);
}

std::string ProductSheetText(const TProject& job)
{
    std::string out = "name,id,amount\r\n";
    for (int i = 0; i < job.ProductCount(); ++i) {
        const TProduct& product = job.GetProduct(i);
        AppendCsvField(out, product.GetName());
        out.push_back(',');
        AppendCsvField(out, product.GetId());
        out.push_back(',');
        AppendCsvField(out, AmountToText(product.GetAmount()));
        out.append("\r\n");
    }
    return out;
}

} // namespace dodediz
