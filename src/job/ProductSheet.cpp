// Reading products from a spreadsheet, CSV or workbook, and writing them
// as CSV.

#include "job/ProductSheet.h"

#include "base/AsciiText.h"
#include "base/EDodedizError.h"
#include "job/AmountText.h"
#include "job/CsvField.h"
#include "job/IWorkbook.h"
#include "job/SheetAmount.h"
#include "job/SheetText.h"
#include "job/TCsvScanner.h"
#include "job/TProject.h"
#include "job/TXlsWorkbook.h"
#include "job/WorkbookFile.h"
#include "platform/FileAccess.h"
#include "platform/FileErrorMessage.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <exception>
#include <optional>
#include <unordered_map>

namespace dodediz {

namespace {

// Spreadsheets write the header within their first lines; a title line
// ("Info,Version=1.0.0", "[PRODUCTS]") may stand before it.
constexpr std::size_t HeaderSearchLines = 10;
// Lines a note lists at most.
constexpr std::size_t ListedLines = 10;
// PayPal's limit for item_name and item_number.
constexpr std::size_t PayPalTextBytes = 127;

bool IsBlankText(std::string_view text)
{
    return TrimBlanksAndControls(text).empty();
}

// A physical line: where it starts and ends in the text, after its LF,
// CRLF or lone CR (which old spreadsheets on the Mac wrote).
std::size_t LineEnd(std::string_view text, std::size_t begin)
{
    std::size_t at = begin;
    while (at < text.size() && text[at] != '\n' && text[at] != '\r')
        ++at;
    if (at == text.size())
        return text.size();
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
        return at + 2;
    return at + 1;
}

// The fields of one line split at `separator` outside quotes, quotes taken
// off: enough to recognise a header.
std::vector<std::string> SplitLine(std::string_view line, char separator)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back().push_back('"');
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == separator && !quoted) {
            fields.emplace_back();
        } else if (c != '\r' && c != '\n') {
            fields.back().push_back(c);
        }
    }
    return fields;
}

// What the header search found: the line or row, its columns.
struct THeader {
    std::size_t Line = 0; // 1-based
    TSheetColumns Columns;
    std::vector<std::string> Names;
};

// A CSV header, and where its line starts and what separates its fields.
struct TCsvHeader : THeader {
    std::size_t Offset = 0;
    char Separator = ',';
};

// Where a sheet's rows stand, as messages name them: "shop.csv:12", or
// "catalogue.xlsx, sheet Products, row 12".
struct TPlace {
    std::string File;
    std::string Sheet; // none for CSV

    std::string Where(std::size_t line) const
    {
        const std::string number = std::to_string(line == 0 ? 1 : line);
        return Sheet.empty() ? File + ":" + number : File + ", sheet " + Sheet + ", row " + number;
    }
    const char* Unit() const { return Sheet.empty() ? "line" : "row"; }
    const char* Units() const { return Sheet.empty() ? "lines" : "rows"; }
};

std::string JoinLines(const std::vector<std::size_t>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < ListedLines; ++i)
        text += (i == 0 ? "" : ", ") + std::to_string(lines[i]);
    if (lines.size() > ListedLines)
        text += " and " + std::to_string(lines.size() - ListedLines) + " more";
    return text;
}

// What a row says it is in the shop's type column: a product whose
// variants follow or a group (Parent), one of its variants, a product of
// its own.
enum class TRowKind : std::uint8_t { None, Product, Simple, Parent, Variant };

TRowKind RowKind(std::string_view text)
{
    const std::string kind = FoldedAsciiCase(TrimBlanksAndControls(text));
    if (kind == "variation" || kind == "variant" || kind == "sku" || kind == "product_variation" || kind == "child"
        || kind == "product variation")
        return TRowKind::Variant;
    if (kind == "variable" || kind == "configurable" || kind == "grouped" || kind == "group" || kind == "parent")
        return TRowKind::Parent;
    if (kind == "product")
        return TRowKind::Product;
    return kind == "simple" ? TRowKind::Simple : TRowKind::None;
}

// One data row, the fields that matter taken out.
struct TRecord {
    std::size_t Line = 0;
    std::size_t FieldCount = 0;
    // Views into the sheet's text (or into the reader where a field's
    // doubled quotes were undone), which outlives the records.
    std::string_view Name;
    std::string_view Amount;
    // The row's first id that is not blank, of the seller's own codes and
    // of the shop's numbers; empty when there is none.
    std::string_view Id;
    std::string_view Internal;
    std::string_view Fallback;
    std::string_view Group;
    std::string_view Parent;
    TRowKind Kind = TRowKind::None;
    std::vector<std::string> OptionValues; // "Red", "M"
    std::string Options; // "Red / M"
};

// eBay's "Color=Red|Size=M" and BigCommerce's "[S]Size=M,[RB]Color=Red":
// the values alone.
std::string OptionValues(std::string_view text)
{
    if (text.find('=') == std::string_view::npos)
        return std::string(TrimBlanksAndControls(text));
    std::string values;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find_first_of("|,", at), text.size());
        const std::string_view pair = text.substr(at, end - at);
        const std::size_t equals = pair.find('=');
        const std::string_view value
            = TrimBlanksAndControls(equals == std::string_view::npos ? pair : pair.substr(equals + 1));
        if (!value.empty())
            values += (values.empty() ? "" : " / ") + std::string(value);
        at = end + 1;
    }
    return values;
}

// The first of the first ten lines of CSV text that names a name and an
// amount column, split at the comma, semicolon or tab that gives it the
// most fields.
class TCsvHeaderSearch {
public:
    TCsvHeaderSearch(std::string_view text, const TPlace& place, const TSheetColumnChoice& choice)
        : FText(text)
        , FPlace(place)
        , FChoice(choice)
    {
    }

    TCsvHeader Find() const
    {
        std::size_t begin = 0;
        std::size_t firstLine = 0;
        std::string firstError;
        for (std::size_t line = 1; line <= HeaderSearchLines && begin < FText.size(); ++line) {
            const std::size_t end = LineEnd(FText, begin);
            const std::string_view text = FText.substr(begin, end - begin);
            if (!IsBlankText(text)) {
                if (firstLine == 0)
                    firstLine = line;
                if (std::optional<TCsvHeader> header = HeaderAt(text, line, begin, firstError))
                    return *header;
            }
            begin = end;
        }
        if (firstLine == 0)
            Fail(1, "no header line naming the name, id and amount columns");
        if (!firstError.empty())
            Fail(firstLine, firstError);
        // Say what the first line lacks, as a header would have to give it.
        const std::size_t end = LineEnd(FText, 0);
        const std::vector<std::string> names = SplitLine(FText.substr(0, end), MostUsedSeparator(FText.substr(0, end)));
        const TSheetColumns columns = FindSheetColumns(names, FChoice);
        Fail(firstLine,
            columns.Name == TSheetColumns::None ? "the header names no name column"
                                                : "the header names no amount column");
    }

private:
    std::optional<TCsvHeader> HeaderAt(
        std::string_view text, std::size_t line, std::size_t begin, std::string& firstError) const
    {
        std::optional<TCsvHeader> best;
        for (char separator : { ',', ';', '\t' }) {
            TCsvHeader candidate;
            candidate.Line = line;
            candidate.Offset = begin;
            candidate.Separator = separator;
            candidate.Names = SplitLine(text, separator);
            try {
                candidate.Columns = FindSheetColumns(candidate.Names, FChoice);
            } catch (const EDodedizError& error) {
                if (firstError.empty())
                    firstError = error.Message();
                continue;
            }
            if (candidate.Columns.IsHeader() && (!best || candidate.Names.size() > best->Names.size()))
                best = std::move(candidate);
        }
        return best;
    }

    static char MostUsedSeparator(std::string_view line)
    {
        const auto count = [&line](char c) { return SplitLine(line, c).size(); };
        const std::size_t comma = count(','), semicolon = count(';'), tab = count('\t');
        if (semicolon > comma && semicolon >= tab)
            return ';';
        if (tab > comma && tab > semicolon)
            return '\t';
        return ',';
    }

    [[noreturn]] void Fail(std::size_t line, const std::string& reason) const
    {
        throw EDodedizError(FPlace.Where(line) + ": " + reason);
    }

    std::string_view FText;
    const TPlace& FPlace;
    const TSheetColumnChoice& FChoice;
};

// The rows of CSV text after its header line, as TCsvScanner reads them.
class TCsvRows : public ISheetRows {
public:
    TCsvRows(std::string_view text, const TCsvHeader& header, const TPlace& place)
        : FText(text)
        , FScanner(text.substr(header.Offset), header.Separator)
        , FLineBase(header.Line - 1)
        , FPlace(place)
    {
    }

    bool NextRow(TSheetRow& row) override
    {
        try {
            // The header row itself first.
            if (!FPastHeader) {
                FPastHeader = true;
                if (!FScanner.Next(row.Texts))
                    return false;
            }
            if (!FScanner.Next(row.Texts))
                return false;
        } catch (const TCsvScanner::TError& error) {
            const std::string where = FPlace.Where(FLineBase + error.Line) + ": ";
            if (error.Kind == TCsvScanner::TError::TKind::QuoteNotClosed)
                throw EDodedizError(where + "a quoted field is not closed");
            throw EDodedizError(
                where + "a double quote out of place (a field with quotes is quoted whole, its quotes doubled)");
        }
        row.Number = FLineBase + FScanner.RowLine();
        row.Columns.clear();
        row.Width = row.Texts.size();
        return true;
    }

    bool Lasts(std::string_view text) const override
    {
        return text.data() >= FText.data() && text.data() + text.size() <= FText.data() + FText.size();
    }

private:
    std::string_view FText;
    TCsvScanner FScanner;
    std::size_t FLineBase;
    const TPlace& FPlace;
    bool FPastHeader = false;
};

// The rules of a sheet of products, the same for every kind of file: the
// rows after the header become records of the fields that matter, and the
// records products.
class TSheetRules {
public:
    TSheetRules(TPlace place, THeader header, ISheetRows& rows)
        : FPlace(std::move(place))
        , FHeader(std::move(header))
        , FRows(rows)
    {
    }

    TProductSheet Read()
    {
        const TSheetColumns& columns = FHeader.Columns;
        if (columns.Ids.empty() && columns.Internal.empty() && columns.Fallback == TSheetColumns::None)
            Fail(FHeader.Line, "the header names no id column");
        TSheetRow row;
        while (FRows.NextRow(row))
            TakeRow(row);
        TProductSheet sheet;
        sheet.Notes = HeaderNotes(FHeader);
        MakeProducts(sheet);
        return sheet;
    }

private:
    // A field as a view that lasts as long as the reader.
    std::string_view Kept(std::string_view field)
    {
        if (field.empty() || FRows.Lasts(field))
            return field;
        return FKept.emplace_back(field);
    }

    void TakeRow(const TSheetRow& row)
    {
        // Blank lines and rows of empty cells, wherever they stand.
        if (row.IsBlank())
            return;
        const TSheetColumns& columns = FHeader.Columns;
        const auto raw
            = [&row](std::size_t at) { return at == TSheetColumns::None ? std::string_view() : row.Cell(at); };
        const auto field = [this, &raw](std::size_t at) { return Kept(raw(at)); };
        const auto firstId = [this, &raw](const std::vector<std::size_t>& ids) {
            for (std::size_t at : ids) {
                if (!IsBlankText(raw(at)))
                    return Kept(raw(at));
            }
            return std::string_view();
        };
        TRecord record;
        record.Line = row.Number;
        record.FieldCount = row.Width;
        record.Name = field(columns.Name);
        record.Amount = field(columns.Amount);
        record.Id = firstId(columns.Ids);
        record.Internal = firstId(columns.Internal);
        record.Fallback = TrimBlanksAndControls(field(columns.Fallback));
        record.Group = TrimBlanksAndControls(field(columns.Group));
        record.Parent = TrimBlanksAndControls(field(columns.Parent));
        record.Kind = RowKind(raw(columns.Kind));
        for (std::size_t at : columns.Options) {
            const std::string values = OptionValues(raw(at));
            if (values.empty())
                continue;
            record.Options += (record.Options.empty() ? "" : " / ") + values;
            record.OptionValues.push_back(values);
        }
        FRecords.push_back(std::move(record));
    }

    std::vector<std::string> HeaderNotes(const THeader& header) const
    {
        std::vector<std::string> notes;
        const auto headerName
            = [&header](std::size_t at) { return std::string(TrimBlanksAndControls(header.Names[at])); };
        std::string used = "name from " + headerName(header.Columns.Name) + ", id from ";
        std::vector<std::size_t> ids = header.Columns.Ids;
        if (header.Columns.Fallback != TSheetColumns::None)
            ids.push_back(header.Columns.Fallback);
        ids.insert(ids.end(), header.Columns.Internal.begin(), header.Columns.Internal.end());
        for (std::size_t i = 0; i < ids.size(); ++i)
            used += (i == 0 ? "" : i + 1 == ids.size() ? " or else " : ", else ") + headerName(ids[i]);
        used += ", amount from " + headerName(header.Columns.Amount);
        notes.push_back(used);
        if (header.Line > 1)
            notes.push_back(header.Line == 2 ? std::string(FPlace.Unit()) + " 1 before the header was skipped"
                                             : std::string(FPlace.Units()) + " 1 to " + std::to_string(header.Line - 1)
                        + " before the header were skipped");
        return notes;
    }

    // Whether `record` belongs to the product whose first row is `first`,
    // which stands above it.
    static bool Belongs(const TRecord& record, const TRecord& first)
    {
        if (record.Kind == TRowKind::Parent || record.Kind == TRowKind::Product || record.Kind == TRowKind::Simple)
            return false;
        if (record.Kind == TRowKind::Variant)
            return true;
        if (IsBlankText(record.Name))
            return record.Group.empty() || first.Group.empty() || record.Group == first.Group;
        if (!record.Group.empty() && record.Group == first.Group)
            return true;
        // Square: one row per variation, the item's name on each.
        return record.Name == first.Name && !record.Options.empty();
    }

    // A row of a product's that sells nothing of its own (Shopify's extra
    // images).
    static bool SellsNothing(const TRecord& record)
    {
        return IsBlankText(record.Amount) && record.Id.empty() && record.Options.empty();
    }

    // For each record, the record its product starts at: itself when it
    // starts one or stands alone. A parent column decides, wherever the
    // product stands; else a variant follows its product's first row.
    std::vector<std::size_t> ProductStarts() const
    {
        if (FHeader.Columns.Parent != TSheetColumns::None)
            return ProductStartsByParent();
        std::vector<std::size_t> starts(FRecords.size());
        for (std::size_t i = 0; i < FRecords.size(); ++i)
            starts[i] = i > 0 && Belongs(FRecords[i], FRecords[starts[i - 1]]) ? starts[i - 1] : i;
        return starts;
    }

    // WooCommerce's Parent: "id:46" names the product's shop number, a
    // plain text its SKU (or its number). A variant whose product is not in
    // the sheet stands alone.
    std::vector<std::size_t> ProductStartsByParent() const
    {
        std::unordered_map<std::string_view, std::size_t> byId;
        std::unordered_map<std::string_view, std::size_t> byInternal;
        for (std::size_t i = 0; i < FRecords.size(); ++i) {
            if (const std::string_view id = TrimBlanksAndControls(FRecords[i].Id); !id.empty())
                byId.try_emplace(id, i);
            if (const std::string_view id = TrimBlanksAndControls(FRecords[i].Internal); !id.empty())
                byInternal.try_emplace(id, i);
        }
        const auto find = [](const auto& map, std::string_view id) {
            const auto at = map.find(id);
            return at == map.end() ? std::optional<std::size_t>() : at->second;
        };
        std::vector<std::size_t> starts(FRecords.size());
        for (std::size_t i = 0; i < FRecords.size(); ++i) {
            const std::string_view parent = FRecords[i].Parent;
            const bool byNumber = parent.size() > 3 && SameIgnoringAsciiCase(parent.substr(0, 3), "id:");
            std::optional<std::size_t> found
                = byNumber ? find(byInternal, TrimBlanksAndControls(parent.substr(3))) : find(byId, parent);
            if (!found && !byNumber)
                found = find(byInternal, parent);
            starts[i] = found.value_or(i);
        }
        return starts;
    }

    void MakeProducts(TProductSheet& sheet)
    {
        const std::vector<std::size_t> starts = ProductStarts();
        // Each product's rows after its first, and those of them that sell.
        std::vector<std::size_t> rows(FRecords.size());
        std::vector<std::size_t> selling(FRecords.size());
        for (std::size_t i = 0; i < FRecords.size(); ++i) {
            if (starts[i] != i) {
                ++rows[starts[i]];
                selling[starts[i]] += SellsNothing(FRecords[i]) ? 0 : 1;
            }
        }
        std::vector<std::size_t> skipped;
        std::vector<std::size_t> tooLong;
        for (std::size_t i = 0; i < FRecords.size(); ++i) {
            const TRecord& record = FRecords[i];
            const bool inGroup = starts[i] != i;
            // A product whose variants follow (WooCommerce's "variable",
            // BigCommerce's and Wix's "Product" row), a group, or a row of
            // the product's that sells nothing.
            const bool parent = !inGroup && rows[i] > 0
                && (record.Kind == TRowKind::Parent || record.Kind == TRowKind::Product || IsBlankText(record.Amount));
            if (parent || (inGroup && SellsNothing(record))
                || (record.Kind == TRowKind::Parent && IsBlankText(record.Amount))) {
                skipped.push_back(record.Line);
                continue;
            }
            // A product's rows are its variants when one after the first sells.
            const bool variant = inGroup || selling[i] > 0;
            std::unique_ptr<TProduct> product = MakeProduct(record, FRecords[starts[i]], inGroup, variant);
            if (product->GetName().size() > PayPalTextBytes || product->GetId().size() > PayPalTextBytes)
                tooLong.push_back(record.Line);
            sheet.Products.push_back(std::move(product));
        }
        const std::string unit = FPlace.Unit();
        if (!skipped.empty())
            sheet.Notes.push_back(std::to_string(skipped.size()) + " "
                + (skipped.size() == 1 ? unit + " was" : std::string(FPlace.Units()) + " were")
                + " skipped: products whose variants follow, groups, and rows without a price: " + unit + " "
                + JoinLines(skipped));
        if (!tooLong.empty())
            sheet.Notes.push_back(std::to_string(tooLong.size())
                + (tooLong.size() == 1 ? " product has" : " products have")
                + " a name or id over PayPal's 127 bytes, which PayPal refuses in a button: " + unit + " "
                + JoinLines(tooLong));
    }

    std::unique_ptr<TProduct> MakeProduct(const TRecord& record, const TRecord& first, bool inGroup, bool variant)
    {
        if (record.FieldCount <= FHeader.Columns.Name)
            Fail(record.Line, "the row ends before its name column");
        if (record.FieldCount <= FHeader.Columns.Amount && !inGroup)
            Fail(record.Line, "the row ends before its amount column");
        std::string name = ProductName(record, first, inGroup, variant);
        std::string id = ProductId(record, first, variant);
        // A variant without a price of its own sells at its product's.
        const std::string_view amountText = inGroup && IsBlankText(record.Amount) ? first.Amount : record.Amount;
        double amount = 0;
        try {
            amount = SheetAmount(amountText);
        } catch (const EDodedizError& error) {
            Fail(record.Line, error.Message());
        }
        return std::make_unique<TProduct>(std::move(name), std::move(id), amount);
    }

    std::string ProductName(const TRecord& record, const TRecord& first, bool inGroup, bool variant) const
    {
        std::string name(record.Name);
        // BigCommerce names a variant row by its options: "[S]Size=M".
        std::string options = record.Options;
        if (inGroup && name.starts_with('[') && name.find('=') != std::string::npos) {
            options = OptionValues(name);
            name.clear();
        }
        if (inGroup && (IsBlankText(name) || name == first.Name))
            name = std::string(first.Name);
        if (IsBlankText(name))
            Fail(record.Line, "the row's name is empty");
        if (variant && !options.empty()
            && (IsBlankText(record.Name) || record.Name == first.Name || options != record.Options))
            name += " - " + options;
        return name;
    }

    // The row's own code; else the shop's key for the row (a token) or for
    // its product (a handle), else the shop's number. A variant's option
    // values follow a key that the product's variants share, which would
    // not tell them apart; an id that is the variant's alone stands as it is.
    std::string ProductId(const TRecord& record, const TRecord& first, bool variant)
    {
        std::string_view id = !record.Id.empty() ? record.Id : record.Fallback;
        bool ofTheProduct = false;
        if (id.empty() && variant && !first.Fallback.empty()) {
            id = first.Fallback;
            ofTheProduct = true;
        }
        if (id.empty())
            id = record.Internal;
        if (id.empty()) {
            const std::size_t firstId = !FHeader.Columns.Ids.empty() ? FHeader.Columns.Ids.front()
                : FHeader.Columns.Internal.empty()                   ? FHeader.Columns.Fallback
                                                                     : FHeader.Columns.Internal.front();
            if (record.FieldCount <= firstId)
                Fail(record.Line, "the row ends before its id column");
            Fail(record.Line, "the row's id is empty");
        }
        std::string text(id);
        if (variant && (ofTheProduct || IsShared(id))) {
            for (const std::string& value : record.OptionValues)
                text += "-" + value;
        }
        return text;
    }

    // Whether more than one row gives `id` (as its code, key or number).
    bool IsShared(std::string_view id)
    {
        if (!FIdRows) {
            FIdRows.emplace();
            for (const TRecord& record : FRecords) {
                ++(*FIdRows)[record.Id];
                if (record.Fallback != record.Id)
                    ++(*FIdRows)[record.Fallback];
                if (record.Internal != record.Id && record.Internal != record.Fallback)
                    ++(*FIdRows)[record.Internal];
            }
        }
        const auto at = FIdRows->find(id);
        return at != FIdRows->end() && at->second > 1;
    }

    [[noreturn]] void Fail(std::size_t line, const std::string& reason) const
    {
        throw EDodedizError(FPlace.Where(line) + ": " + reason);
    }

    TPlace FPlace;
    THeader FHeader;
    ISheetRows& FRows;
    std::vector<TRecord> FRecords;
    // Fields that do not last as long as the rows: a CSV field whose
    // doubled quotes were undone, a workbook's cells but shared strings.
    std::deque<std::string> FKept;
    // How many rows give each id, counted when a variant first asks.
    std::optional<std::unordered_map<std::string_view, std::size_t>> FIdRows;
};

TProductSheet ReadCsvSheet(std::string_view bytes, const std::string& sheetName, const TSheetColumnChoice& choice)
{
    const TSheetText text = DecodeSheetBytes(bytes, sheetName);
    const TPlace place { sheetName, {} };
    const TCsvHeader header = TCsvHeaderSearch(text.Text, place, choice).Find();
    TCsvRows rows(text.Text, header, place);
    TProductSheet sheet = TSheetRules(place, header, rows).Read();
    if (!text.Note.empty())
        sheet.Notes.insert(sheet.Notes.begin() + 1, text.Note);
    return sheet;
}

// The header of a workbook's sheet: the first of its first ten rows that
// hold something that names a name and an amount column.
std::optional<THeader> WorkbookHeader(
    IWorkbook& workbook, const TPlace& place, const TSheetColumnChoice& choice, std::string& firstError)
{
    TSheetRow row;
    std::size_t rows = 0;
    while (rows < HeaderSearchLines && workbook.NextRow(row)) {
        if (row.IsBlank())
            continue;
        ++rows;
        THeader header;
        header.Line = row.Number;
        header.Names = row.Cells();
        try {
            header.Columns = FindSheetColumns(header.Names, choice);
        } catch (const EDodedizError& error) {
            if (firstError.empty())
                firstError = place.Where(row.Number) + ": " + error.Message();
            continue;
        }
        if (header.Columns.IsHeader())
            return header;
    }
    return std::nullopt;
}

std::string JoinNames(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < ListedLines; ++i)
        text += (i == 0 ? "" : ", ") + names[i];
    if (names.size() > ListedLines)
        text += " and " + std::to_string(names.size() - ListedLines) + " more";
    return text;
}

// The first sheet of the workbook, in its order, whose header names a name
// and an amount column (a cover sheet may stand before it).
TProductSheet ReadWorkbookSheet(IWorkbook& workbook, const std::string& fileName, const TSheetColumnChoice& choice)
{
    std::vector<std::string> passed;
    std::string firstError;
    std::string name;
    while (workbook.NextSheet(name)) {
        const TPlace place { fileName, name };
        std::optional<THeader> header = WorkbookHeader(workbook, place, choice, firstError);
        if (!header) {
            passed.push_back(name);
            continue;
        }
        TProductSheet sheet = TSheetRules(place, std::move(*header), workbook).Read();
        std::string from = "products from sheet ";
        from.append(name).append(" of ").append(fileName);
        if (!passed.empty())
            from += ", after " + std::string(passed.size() == 1 ? "sheet " : "sheets ") + JoinNames(passed)
                + (passed.size() == 1 ? ", which names" : ", which name")
                + " no name and amount column in its first ten rows";
        sheet.Notes.insert(sheet.Notes.begin() + 1, from);
        return sheet;
    }
    if (!firstError.empty())
        throw EDodedizError(firstError);
    if (passed.empty())
        throw EDodedizError(fileName + ": the workbook has no sheet");
    throw EDodedizError(fileName + ": no sheet has a header naming a name and an amount column in its first ten rows ("
        + std::string(passed.size() == 1 ? "sheet " : "sheets ") + JoinNames(passed) + ")");
}

} // namespace

TProductSheet ReadProductSheetReport(
    std::string_view bytes, const std::string& sheetName, const TSheetColumnChoice& choice)
{
    if (const std::unique_ptr<IWorkbook> workbook = OpenWorkbook(bytes, sheetName))
        return ReadWorkbookSheet(*workbook, sheetName, choice);
    return ReadCsvSheet(bytes, sheetName, choice);
}

std::vector<std::unique_ptr<TProduct>> ReadProductSheet(std::string_view bytes, const std::string& sheetName)
{
    return std::move(ReadProductSheetReport(bytes, sheetName).Products);
}

TProductSheet ReadProductSheetFileReport(const std::string& fileName, const TSheetColumnChoice& choice)
{
    std::string bytes;
    TReadOptions options;
    try {
        // FreeXL holds an .xls whole: one is read only up to what it may be.
        if (IsXlsStart(ReadFileRange(fileName, 0, XlsMagicBytes)))
            options.MaxSize = TXlsWorkbook::MaxFileBytes;
        bytes = ReadWholeFile(fileName, options);
    } catch (const EFileError& error) {
        if (error.GetStage() == TFileStage::Read && error.GetSystemError() == EFBIG
            && options.MaxSize == TXlsWorkbook::MaxFileBytes)
            throw TXlsWorkbook::TooLarge(fileName);
        throw FileErrorMessage(error);
    }
    return ReadProductSheetReport(bytes, fileName, choice);
}

std::vector<std::unique_ptr<TProduct>> ReadProductSheetFile(const std::string& fileName)
{
    return std::move(ReadProductSheetFileReport(fileName).Products);
}

namespace {

// The amount's own text, but where it reads two ways in a sheet ("1.234":
// a thousand, or three decimals) with a zero after its decimals, which
// reads back to the same amount.
std::string SheetAmountText(double amount)
{
    std::string text = AmountToText(amount);
    const std::size_t digits = text.starts_with('-') ? 1 : 0;
    const std::size_t point = text.find('.');
    if (point != std::string::npos && point > digits && point - digits <= 3 && text.size() - point - 1 == 3
        && text[digits] != '0' && text.find_first_of("eE") == std::string::npos)
        text.push_back('0');
    return text;
}

} // namespace

std::string ProductSheetText(const TProject& job)
{
    std::string out = "name,id,amount\r\n";
    for (int i = 0; i < job.ProductCount(); ++i) {
        const TProduct& product = job.GetProduct(i);
        AppendCsvField(out, product.GetName());
        out.push_back(',');
        AppendCsvField(out, product.GetId());
        out.push_back(',');
        AppendCsvField(out, SheetAmountText(product.GetAmount()));
        out.append("\r\n");
    }
    return out;
}

} // namespace dodediz
