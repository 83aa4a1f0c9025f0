/*
 * Reads an OpenDocument spreadsheet from its zip archive as a stream of tables and rows. The
 * workbook's constructor parses the manifest to the end and refuses an encrypted content.xml, then
 * sets up a parser that moves on only when a caller asks for more. The element handlers gather a
 * row's cells in shared state and pause at a table's start or end or at a filled row; NextTable
 * and NextRow resume the parse and hand out what was gathered. NextSheet must come before NextRow,
 * and a row's texts stay valid only until the parse moves on.
 */
#include "job/TOdsWorkbook.h"

#include "base/AsciiText.h"
#include "job/TXmlStream.h"
#include "job/WorkbookCells.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

// The table cell, the covered cell and their attributes (office:value,
// table:number-columns-repeated), as the OpenDocument standard defines them:
//   https://learn.microsoft.com/en-us/openspecs/office_standards/ms-oodf/2a81c38c-9db9-4d78-ae2f-11ee205b8699

namespace dodediz {

namespace {

constexpr std::string_view OfficePrefix = "office";
// Spaces one text:s element may stand for.
constexpr std::uint64_t MaxSpaces = 1024;
// What a repeat may claim at all; past it the file is no spreadsheet's.
constexpr std::uint64_t MaxRepeat = std::uint64_t { 1 } << 31;

// Whether the manifest lists content.xml as encrypted (a password).
class TManifest : public TXmlStream {
public:
    TManifest(TZipArchive& archive, const std::string& entry)
        : TXmlStream(archive, entry, MaxSmallPartBytes)
    {
        // Runs here and not in the base constructor: only now are the members below set and the
        // overrides reached by virtual calls.
        ParseAll();
    }

    bool ContentEncrypted = false;

private:
    void OnStart(std::string_view name, const char** attributes) override
    {
        if (name == "file-entry") {
            const char* path = Attribute(attributes, "full-path");
            // Set anew at each file-entry, so that encryption data counts only inside the entry of
            // content.xml.
            FInContent = path && std::string_view(path) == "content.xml";
        } else if (name == "encryption-data" && FInContent) {
            ContentEncrypted = true;
        }
    }
    void OnEnd(std::string_view name) override
    {
        if (name == "file-entry")
            FInContent = false;
    }
    void OnText(std::string_view) override { }

    bool FInContent = false;
};

} // namespace

// content.xml, a table and a row at a time: the parse pauses at a table's
// start and end and at the end of each row that holds a cell.
class TOdsContent : public TXmlStream {
public:
    TOdsContent(TZipArchive& archive, const std::string& fileName)
        : TXmlStream(archive, "content.xml", MaxPartBytes)
        , FFile(fileName)
    {
    }

    bool NextTable(std::string& name)
    {
        // Called with rows still unread, this runs through the rest of the current table: row and
        // table-end pauses do not set FPendingTable.
        while (!FPendingTable) {
            if (!Resume())
                return false;
        }
        FPendingTable = false;
        FInTable = true;
        // Repeats left from the previous table's last row must not appear in this one.
        FRepeatsLeft = 0;
        name = FTable;
        return true;
    }

    bool NextRow(TSheetRow& row)
    {
        // The parse stands still while repeats are handed out, so FCells still holds the row. Row
        // 5 repeated 3 times is shown as 5 with FRepeatsLeft at 2, then as 6 and 7.
        if (FRepeatsLeft > 0) {
            --FRepeatsLeft;
            Fill(row, ++FShownRow);
            return true;
        }
        // OnEnd clears FInTable before it pauses at the table's end, so the loop stops there and
        // cannot run into the next table.
        while (FInTable && Resume()) {
            if (FEvent != TEvent::Row)
                continue;
            FShownRow = FFirstRowNumber;
            Fill(row, FShownRow);
            FRepeatsLeft = FRowRepeat - 1;
            return true;
        }
        return false;
    }

private:
    // Why the parse last paused; a table's start is told by FPendingTable instead.
    enum class TEvent : std::uint8_t { None, Row, TableEnd };
    struct TCell {
        std::size_t Column;
        // A position in FRowText and not a view, because FRowText may move as later cells are
        // appended.
        std::size_t Offset;
        std::size_t Size;
    };

    // An absent attribute means 1. The whole text must be a number from 1 to MaxRepeat, so "0",
    // "-1" and "3x" are all refused as damage.
    std::uint64_t Repeat(const char** attributes, std::string_view name) const
    {
        const char* text = Attribute(attributes, name);
        if (!text)
            return 1;
        std::uint64_t value = 0;
        const std::string_view view = text;
        const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
        if (error != std::errc() || end != view.data() + view.size() || value == 0 || value > MaxRepeat)
            throw Damaged(std::string(name) + " is \"" + std::string(view) + "\"");
        return value;
    }

    void OnStart(std::string_view name, const char** attributes) override
    {
        // Comes first so that a table nested in a cell is not taken for a sheet.
        if (FInCell) {
            StartInCell(name, attributes);
        } else if (name == "table" && !FInTableElement) {
            FInTableElement = true;
            const char* table = Attribute(attributes, "name");
            FTable = table ? table : "";
            FRowNumber = 0;
            FPendingTable = true;
            Pause();
        } else if (name == "table-row" && FInTableElement) {
            FCells.clear();
            FRowText.clear();
            FColumn = 0;
            FRowRepeat = Repeat(attributes, "number-rows-repeated");
        } else if ((name == "table-cell" || name == "covered-table-cell") && FInTableElement) {
            StartCell(name == "covered-table-cell", attributes);
        }
    }

    void StartCell(bool covered, const char** attributes)
    {
        FInCell = true;
        FCovered = covered;
        FColumnRepeat = Repeat(attributes, "number-columns-repeated");
        FText.clear();
        FParagraphs = 0;
        FInParagraph = 0;
        FAnnotations = 0;
        FValue.clear();
        const char* type = Attribute(attributes, "value-type", OfficePrefix);
        const std::string_view kind = type ? type : "";
        const char* value = nullptr;
        // Numbers come from office:value, since the paragraphs hold them as formatted for display.
        // A missing or unreadable value is an error and not an empty cell.
        if (kind == "float" || kind == "percentage" || kind == "currency") {
            value = Attribute(attributes, "value", OfficePrefix);
            const std::optional<double> number = value ? XmlNumber(value) : std::nullopt;
            if (!number)
                throw Damaged("a number cell whose value is \"" + std::string(value ? value : "") + "\"");
            FValue = NumberCellText(*number);
            FHasValue = true;
            return;
        }
        value = kind == "date"  ? Attribute(attributes, "date-value", OfficePrefix)
            : kind == "time"    ? Attribute(attributes, "time-value", OfficePrefix)
            : kind == "boolean" ? Attribute(attributes, "boolean-value", OfficePrefix)
                                : Attribute(attributes, "string-value", OfficePrefix);
        // Without such an attribute the cell falls back to its paragraphs' text in EndCell.
        FHasValue = value != nullptr;
        if (kind == "boolean" && value)
            FValue = std::string_view(value) == "true" ? "TRUE" : "FALSE";
        else if (value)
            FValue = value;
    }

    // Inside a cell only its paragraphs' text counts; a comment's
    // (office:annotation) does not.
    void StartInCell(std::string_view name, const char** attributes)
    {
        if (name == "annotation") {
            ++FAnnotations;
        } else if (FAnnotations > 0) {
            return;
        } else if (name == "p") {
            // Only an outermost paragraph after the first adds a break: paragraphs "a" and "b"
            // give "a\nb".
            if (FInParagraph == 0 && FParagraphs++ > 0)
                FText.push_back('\n');
            ++FInParagraph;
        } else if (FInParagraph > 0 && name == "s") {
            const char* count = Attribute(attributes, "c");
            // Stays 1 when the count is missing or cannot be read.
            std::uint64_t spaces = 1;
            if (count)
                std::from_chars(count, count + std::char_traits<char>::length(count), spaces);
            FText.append(static_cast<std::size_t>(std::min(spaces, MaxSpaces)), ' ');
        } else if (FInParagraph > 0 && name == "tab") {
            FText.push_back('\t');
        } else if (FInParagraph > 0 && name == "line-break") {
            FText.push_back('\n');
        }
    }

    // Mirrors StartInCell: paragraphs inside an annotation were not counted there, so their ends
    // must not lower FInParagraph here.
    void OnEnd(std::string_view name) override
    {
        if (FInCell) {
            if (name == "annotation")
                --FAnnotations;
            else if (name == "p" && FAnnotations == 0 && FInParagraph > 0)
                --FInParagraph;
            else if ((name == "table-cell" || name == "covered-table-cell") && FAnnotations == 0 && FInParagraph == 0)
                EndCell();
            return;
        }
        if (name == "table-row" && FInTableElement) {
            EndRow();
        } else if (name == "table" && FInTableElement) {
            FInTableElement = false;
            FInTable = false;
            FEvent = TEvent::TableEnd;
            Pause();
        }
    }

    void OnText(std::string_view text) override
    {
        if (FInCell && FInParagraph > 0 && FAnnotations == 0)
            FText.append(text);
    }

    void Fill(TSheetRow& row, std::size_t number) const
    {
        row.Number = number;
        row.Width = TSheetRow::NoEnd;
        row.Texts.clear();
        row.Columns.clear();
        for (const TCell& cell : FCells) {
            row.Columns.push_back(cell.Column);
            row.Texts.push_back(std::string_view(FRowText).substr(cell.Offset, cell.Size));
        }
    }

    void EndCell()
    {
        FInCell = false;
        const std::string& text = FHasValue ? FValue : FText;
        // Empty and covered cells are not stored but still advance FColumn. The column test also
        // keeps the subtraction below from wrapping.
        if (!FCovered && !text.empty() && FColumn < MaxSheetColumns) {
            const std::size_t count
                = static_cast<std::size_t>(std::min<std::uint64_t>(FColumnRepeat, MaxSheetColumns - FColumn));
            // Repeats share one copy of the text: "x" at column 2 repeated 3 times adds cells 2, 3
            // and 4, all with the same offset, and leaves FColumn at 5.
            for (std::size_t i = 0; i < count; ++i)
                FCells.push_back({ static_cast<std::size_t>(FColumn) + i, FRowText.size(), text.size() });
            FRowText += text;
        }
        FColumn += FColumnRepeat;
    }

    void EndRow()
    {
        // Rows count from 1, and empty ones count too: after row 4, an empty row repeated 10 times
        // makes the next one row 15.
        const std::uint64_t first = FRowNumber + 1;
        FRowNumber += FRowRepeat;
        // Before the limit below, so that long runs of empty filler rows pass.
        if (FCells.empty())
            return;
        if (FRowRepeat > TOdsWorkbook::MaxRepeatedRows)
            throw EDodedizError(FFile + ", sheet " + FTable + ", row " + std::to_string(first)
                + ": the row is repeated " + std::to_string(FRowRepeat)
                + " times, more than a sheet of products repeats a row ("
                + std::to_string(TOdsWorkbook::MaxRepeatedRows) + ")");
        FFirstRowNumber = static_cast<std::size_t>(first);
        FEvent = TEvent::Row;
        Pause();
    }

    std::string FFile;
    std::string FTable;
    bool FPendingTable = false;
    // The caller is reading a table's rows; FInTableElement instead follows the parser's place in
    // the XML.
    bool FInTable = false;
    bool FInTableElement = false;
    bool FInCell = false;
    bool FCovered = false;
    bool FHasValue = false;
    TEvent FEvent = TEvent::None;
    std::uint64_t FRowNumber = 0;
    std::size_t FFirstRowNumber = 0;
    std::size_t FShownRow = 0;
    std::uint64_t FRowRepeat = 1;
    std::uint64_t FRepeatsLeft = 0;
    std::uint64_t FColumn = 0;
    std::uint64_t FColumnRepeat = 1;
    std::size_t FParagraphs = 0;
    // Depth of open paragraphs, as they can nest; FAnnotations likewise.
    std::size_t FInParagraph = 0;
    std::size_t FAnnotations = 0;
    std::string FText;
    std::string FValue;
    std::vector<TCell> FCells;
    std::string FRowText;
};

TOdsWorkbook::TOdsWorkbook(std::string_view bytes, const std::string& fileName)
    : FArchive(bytes, TWorkbookName { fileName, Kind })
{
    // Checked before content.xml is parsed, so that a password is reported as such. An archive
    // without a manifest counts as not encrypted.
    if (FArchive.Has("META-INF/manifest.xml") && TManifest(FArchive, "META-INF/manifest.xml").ContentEncrypted)
        throw FArchive.Name().Protected();
    FContent = std::make_unique<TOdsContent>(FArchive, fileName);
}

// Defined here because destroying FContent needs the complete TOdsContent.
TOdsWorkbook::~TOdsWorkbook() = default;

bool TOdsWorkbook::NextSheet(std::string& name)
{
    return FContent->NextTable(name);
}

bool TOdsWorkbook::NextRow(TSheetRow& row)
{
    return FContent->NextRow(row);
}

} // namespace dodediz
