/*
 * Reads an .xlsx package by following relationships from the archive's root to the workbook part,
 * and from there to its worksheets and shared strings. The constructor does this at once, while a
 * worksheet is parsed only as its rows are asked for: NextSheet creates a stream and NextRow
 * resumes it. The streams refer to the shared strings, which therefore have to be complete before
 * the first sheet opens and must not change later. A row's texts are views into those strings or
 * into the stream's buffer for the current row, and Lasts tells the two apart.
 */
#include "job/TXlsxWorkbook.h"

#include "base/AsciiText.h"
#include "job/TXmlStream.h"
#include "job/WorkbookCells.h"

#include <charconv>
#include <map>

// A cell's value (v), its type (t: s, str, inlineStr, n, b, e) and a
// formula's last result standing in v:
//   https://learn.microsoft.com/en-us/previous-versions/office/developer/office-2010/cc820237(v=office.14)
//   https://learn.microsoft.com/en-us/previous-versions/office/developer/office-2010/cc800814(v=office.14)
// The cell table (sheetData, row, c) and the shared strings:
//   https://c-rex.net/samples/ooxml/e1/Whitepaper/spreadsheetml.html

namespace dodediz {

namespace {

constexpr std::string_view RelationshipsPrefix = "r";

// The entry a relationship's target names, from the folder of the part
// that has it: "../" above the archive's root stays at the root, as the
// archive has no outside.
std::string ResolvedEntry(const std::string& folder, std::string_view target)
{
    // From folder "xl/", "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml" and "../a.xml"
    // becomes "a.xml"; a target with a leading slash ignores the folder.
    std::vector<std::string> parts;
    std::string path = target.starts_with('/') ? std::string(target.substr(1)) : folder + std::string(target);
    std::size_t at = 0;
    while (at <= path.size()) {
        // Without a further slash the part runs to the end of the path; at then becomes size + 1,
        // which ends the loop.
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string part = path.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string entry;
    for (const std::string& part : parts)
        entry += (entry.empty() ? "" : "/") + part;
    return entry;
}

// Keeps the closing slash, so that a name can be appended directly; an entry at the root has the
// folder "".
std::string FolderOf(const std::string& entry)
{
    const std::size_t slash = entry.rfind('/');
    return slash == std::string::npos ? std::string() : entry.substr(0, slash + 1);
}

// The relationships of a part: its id to its type and target entry.
class TRelationships : public TXmlStream {
public:
    struct TTarget {
        std::string Type;
        std::string Entry;
    };

    TRelationships(TZipArchive& archive, const std::string& entry, std::string folder)
        : TXmlStream(archive, entry, MaxSmallPartBytes)
        , FFolder(std::move(folder))
    {
        // The parse runs in the constructor's body, when FFolder and Targets are already
        // initialised for OnStart to use.
        ParseAll();
    }

    std::map<std::string, TTarget> Targets;

    // The first target whose type ends so ("/worksheet"), or "".
    std::string OfType(std::string_view typeEnd) const
    {
        // The map is sorted by id as text, so "first" means that order and not the file's: rId10
        // comes before rId2.
        for (const auto& [id, target] : Targets) {
            if (target.Type.ends_with(typeEnd))
                return target.Entry;
        }
        return {};
    }

private:
    void OnStart(std::string_view name, const char** attributes) override
    {
        if (name != "Relationship")
            return;
        const char* id = Attribute(attributes, "Id");
        const char* type = Attribute(attributes, "Type");
        const char* target = Attribute(attributes, "Target");
        const char* mode = Attribute(attributes, "TargetMode");
        // An external target is no entry of the archive and is left out. When an id occurs twice,
        // try_emplace keeps the first.
        if (id && type && target && !(mode && std::string_view(mode) == "External"))
            Targets.try_emplace(id, TTarget { type, ResolvedEntry(FFolder, target) });
    }
    void OnEnd(std::string_view) override { }
    void OnText(std::string_view) override { }

    std::string FFolder;
};

// workbook.xml: its sheets in order, by name and relationship id.
class TWorkbookSheets : public TXmlStream {
public:
    TWorkbookSheets(TZipArchive& archive, const std::string& entry)
        : TXmlStream(archive, entry, MaxSmallPartBytes)
    {
        ParseAll();
    }

    std::vector<std::pair<std::string, std::string>> Sheets;
    bool IsWorkbook = false;

private:
    void OnStart(std::string_view name, const char** attributes) override
    {
        // Only the root element decides whether the part is a workbook; an element of that name
        // further in changes nothing.
        if (!FRootSeen) {
            FRootSeen = true;
            IsWorkbook = name == "workbook";
        }
        if (name != "sheet")
            return;
        const char* sheetName = Attribute(attributes, "name");
        const char* id = Attribute(attributes, "id", RelationshipsPrefix);
        // The list keeps the order of the file, which becomes the order in which NextSheet gives
        // the sheets.
        if (sheetName && id)
            Sheets.emplace_back(sheetName, id);
    }
    void OnEnd(std::string_view) override { }
    void OnText(std::string_view) override { }

    bool FRootSeen = false;
};

// sharedStrings.xml: each string item's text, its phonetic runs left out.
class TSharedStringsPart : public TXmlStream {
public:
    TSharedStringsPart(TZipArchive& archive, const std::string& entry, TXlsxWorkbook::TSharedStrings& strings)
        : TXmlStream(archive, entry, MaxPartBytes)
        , FStrings(strings)
    {
        ParseAll();
    }

private:
    void OnStart(std::string_view name, const char**) override
    {
        if (name == "si") {
            // The items share one long text. This marks where the current one starts, and its
            // length is known only when "si" ends.
            FBegin = FStrings.Text.size();
            FInItem = true;
        } else if (name == "rPh") {
            FInPhonetic = true;
        } else if (name == "t") {
            // An item may hold several "t" elements, one for each formatted run; their texts are
            // appended one after another.
            FInText = FInItem && !FInPhonetic;
        }
    }
    void OnEnd(std::string_view name) override
    {
        if (name == "t") {
            FInText = false;
        } else if (name == "rPh") {
            FInPhonetic = false;
        } else if (name == "si" && FInItem) {
            FInItem = false;
            // Escapes are rare: the text is taken as it came unless it has one.
            if (std::string_view(FStrings.Text).substr(FBegin).find("_x") != std::string_view::npos) {
                const std::string unescaped = UnescapedOoxmlText(std::string_view(FStrings.Text).substr(FBegin));
                // Only the tail from FBegin is replaced, so the spans of the items before it stay
                // right.
                FStrings.Text.replace(FBegin, std::string::npos, unescaped);
            }
            // An empty item gets a span too, because cells name a string by its position and a gap
            // would shift all later ones. Spans are offsets, since the text may move in memory as
            // it grows.
            FStrings.Spans.emplace_back(FBegin, FStrings.Text.size() - FBegin);
        }
    }
    void OnText(std::string_view text) override
    {
        if (FInText)
            FStrings.Text.append(text);
    }

    TXlsxWorkbook::TSharedStrings& FStrings;
    std::size_t FBegin = 0;
    bool FInItem = false;
    bool FInPhonetic = false;
    bool FInText = false;
};

} // namespace

// One worksheet's rows, a row at a time: the parse pauses at the end of
// each row that holds a cell.
class TWorksheetStream : public TXmlStream {
public:
    TWorksheetStream(
        TZipArchive& archive, const std::string& entry, const TXlsxWorkbook::TSharedStrings& strings, std::string sheet)
        : TXmlStream(archive, entry, MaxPartBytes)
        , FStrings(strings)
        , FSheet(std::move(sheet))
    {
    }

    bool NextRow(TSheetRow& row)
    {
        // Resuming parses up to the end of the next row with a cell, and the fields below then
        // describe that row until the next call.
        if (!Resume())
            return false;
        row.Number = FRowNumber;
        row.Width = TSheetRow::NoEnd;
        row.Texts.clear();
        row.Columns.clear();
        // The views are made only now that the row is complete: appending to FRowText earlier
        // could have moved the text under them.
        for (const TCell& cell : FCells) {
            row.Columns.push_back(cell.Column);
            row.Texts.push_back(
                cell.Shared ? FStrings.At(cell.Offset) : std::string_view(FRowText).substr(cell.Offset, cell.Size));
        }
        return true;
    }

private:
    // A cell as noted during the parse. For a shared string Size stays 0, as the length comes from
    // the string's span.
    struct TCell {
        std::size_t Column;
        bool Shared;
        std::size_t Offset; // into the row's text, or the shared string's index
        std::size_t Size;
    };

    void OnStart(std::string_view name, const char** attributes) override
    {
        if (name == "sheetData") {
            // Until sheetData opens, the elements of the worksheet are ignored, whatever their
            // names.
            FInData = true;
        } else if (!FInData) {
            return;
        } else if (name == "row") {
            StartRow(Attribute(attributes, "r"));
        } else if (name == "c") {
            StartCell(Attribute(attributes, "r"), Attribute(attributes, "t"));
        } else if (name == "v") {
            // A value counts only inside a cell; the same holds for "is" below.
            FInValue = FInCell;
        } else if (name == "is") {
            FInInline = FInCell;
        } else if (name == "rPh") {
            FInPhonetic = true;
        } else if (name == "t") {
            FInInlineText = FInInline && !FInPhonetic;
        }
    }

    void OnEnd(std::string_view name) override
    {
        if (name == "sheetData") {
            FInData = false;
        } else if (name == "v") {
            FInValue = false;
        } else if (name == "t") {
            FInInlineText = false;
        } else if (name == "rPh") {
            FInPhonetic = false;
        } else if (name == "is") {
            FInInline = false;
        } else if (name == "c" && FInCell) {
            FInCell = false;
            // The cell is settled at its end tag, because its text may arrive in pieces and its
            // type decides how the whole is read.
            EndCell();
        } else if (name == "row" && FInData && !FCells.empty()) {
            // Rows without a kept cell do not pause the parse, so NextRow never returns them and
            // the row numbers may jump, say from 3 to 7.
            Pause();
        }
    }

    void OnText(std::string_view text) override
    {
        if (FInValue)
            FValue.append(text);
        else if (FInInlineText)
            FInlineText.append(text);
    }

    void StartRow(const char* number)
    {
        FCells.clear();
        FRowText.clear();
        FNextColumn = 0;
        // A row without a number follows the one before it: after row 7 comes 8, and the first is
        // 1 as the count starts at 0.
        if (!number) {
            ++FRowNumber;
            return;
        }
        std::size_t value = 0;
        const std::string_view text = number;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole attribute must be a number from 1 up: "12a", "0", an empty text and a value
        // too large for size_t are all refused.
        if (error != std::errc() || end != text.data() + text.size() || value == 0)
            throw Damaged("a row numbered \"" + std::string(text) + "\"");
        FRowNumber = value;
    }

    void StartCell(const char* reference, const char* type)
    {
        FInCell = true;
        FValue.clear();
        FInlineText.clear();
        // A cell that names no type is a number.
        FType = type ? type : "n";
        // A cell without a reference stands right after the one before it, or in column 0 when it
        // opens the row.
        FColumn = reference ? ReferenceColumn(reference) : FNextColumn;
        // TSheetRow's Cell searches the columns by halves, so they must rise. After C12 the next
        // column is 3, and a second C12, column 2, is refused like any step back.
        if (FColumn < FNextColumn)
            throw Damaged("row " + std::to_string(FRowNumber) + " has its cells out of order");
        FNextColumn = FColumn + 1;
    }

    // "C12": column 2. A reference without letters, or with more than
    // three, is no cell's.
    std::size_t ReferenceColumn(std::string_view reference) const
    {
        // The letters count in base 26 with digits from 1 to 26: "AB12" gives 1, then 1 * 26 + 2 =
        // 28, and returns 27. Either case is accepted.
        std::size_t column = 0;
        std::size_t letters = 0;
        // Stopping at the fourth letter is enough to tell that there are too many, and keeps the
        // sum small however long the text is.
        while (letters < reference.size() && letters < 4) {
            const char c = FoldAsciiCase(reference[letters]);
            if (c < 'a' || c > 'z')
                break;
            column = column * 26 + static_cast<std::size_t>(c - 'a' + 1);
            ++letters;
        }
        if (letters == 0 || letters > 3)
            throw Damaged("a cell called \"" + std::string(reference) + "\"");
        return column - 1;
    }

    void EndCell()
    {
        // A cell past the column limit is dropped unread rather than refused, so even a broken
        // value there raises no error.
        if (FColumn >= MaxSheetColumns)
            return;
        if (FType == "s") {
            std::size_t index = 0;
            const std::string_view text = TrimBlanksAndControls(FValue);
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
            // The check against Spans is what lets NextRow look the index up later without
            // checking again. A cell of this type without a value fails here too, as from_chars
            // finds no digit.
            if (error != std::errc() || end != text.data() + text.size() || index >= FStrings.Spans.size())
                throw Damaged("row " + std::to_string(FRowNumber) + " names a shared string the workbook lacks");
            // Cells with empty texts are left out, so a row whose cells are all empty counts as
            // one without cells.
            if (FStrings.Spans[index].second > 0)
                FCells.push_back({ FColumn, true, index, 0 });
            return;
        }
        std::string text;
        if (FType == "inlineStr") {
            text = UnescapedOoxmlText(FInlineText);
        } else if (FType == "str") {
            text = UnescapedOoxmlText(FValue);
        } else if (FType == "b") {
            // Any value other than 1 reads as FALSE.
            text = TrimBlanksAndControls(FValue) == "1" ? "TRUE" : "FALSE";
        } else if (FType == "e" || FType == "d") {
            // Errors such as "#N/A" and ISO dates are already text and are taken unchanged.
            text = FValue;
        } else if (!TrimBlanksAndControls(FValue).empty()) {
            // Reached by "n" and by any type not named above. A cell with only a format has no
            // value, skips this branch and is dropped below as empty.
            const std::optional<double> number = XmlNumber(FValue);
            if (!number)
                throw Damaged("row " + std::to_string(FRowNumber) + " has a number cell holding \"" + FValue + "\"");
            text = NumberCellText(*number);
        }
        if (text.empty())
            return;
        // The offset is the buffer's size before the text is appended, so these two lines must
        // keep their order. "Mug" and then "12" are noted as offset 0, size 3 and offset 3, size
        // 2.
        FCells.push_back({ FColumn, false, FRowText.size(), text.size() });
        FRowText += text;
    }

    const TXlsxWorkbook::TSharedStrings& FStrings;
    std::string FSheet;
    bool FInData = false;
    bool FInCell = false;
    bool FInValue = false;
    bool FInInline = false;
    bool FInInlineText = false;
    bool FInPhonetic = false;
    // Kept from row to row, unlike the columns, so that rows without a number can be counted on.
    std::size_t FRowNumber = 0;
    // The lowest column the next cell may take; it moves on even when a cell turns out empty and
    // is not kept.
    std::size_t FNextColumn = 0;
    std::size_t FColumn = 0;
    std::string FType;
    std::string FValue;
    std::string FInlineText;
    std::vector<TCell> FCells;
    std::string FRowText;
};

TXlsxWorkbook::TXlsxWorkbook(std::string_view bytes, const std::string& fileName)
    : FArchive(bytes, TWorkbookName { fileName, Kind })
{
    // The package's relationships name the workbook part; Excel's is
    // xl/workbook.xml.
    std::string workbook;
    // The relationships object lives only for this statement; OfType returns the entry as a string
    // of its own.
    if (FArchive.Has("_rels/.rels"))
        workbook = TRelationships(FArchive, "_rels/.rels", "").OfType("/officeDocument");
    if (workbook.empty())
        workbook = "xl/workbook.xml";
    ReadWorkbookPart(workbook);
}

TXlsxWorkbook::~TXlsxWorkbook() = default;

void TXlsxWorkbook::ReadWorkbookPart(const std::string& entry)
{
    if (!FArchive.Has(entry))
        throw FArchive.Name().Damaged("it has no " + entry);
    const TWorkbookSheets sheets(FArchive, entry);
    if (!sheets.IsWorkbook)
        throw FArchive.Name().Damaged(entry + " is no workbook");
    const std::string folder = FolderOf(entry);
    // For "xl/workbook.xml" this is "xl/_rels/workbook.xml.rels".
    const std::string relationshipsEntry = folder + "_rels/" + entry.substr(folder.size()) + ".rels";
    if (!FArchive.Has(relationshipsEntry))
        throw FArchive.Name().Damaged("it has no " + relationshipsEntry);
    const TRelationships relationships(FArchive, relationshipsEntry, folder);
    for (const auto& [name, id] : sheets.Sheets) {
        // A sheet whose id has no relationship is passed over without an error, like the sheets
        // that hold no cells.
        const auto at = relationships.Targets.find(id);
        // Chart sheets and dialog sheets hold no cells.
        if (at != relationships.Targets.end() && at->second.Type.ends_with("/worksheet"))
            FSheets.push_back({ name, at->second.Entry });
    }
    // Google Sheets and Excel share strings; other writers keep them inline.
    const std::string strings = relationships.OfType("/sharedStrings");
    // A workbook without shared strings is accepted. FStrings then stays empty, and a cell that
    // names a shared string is refused in EndCell.
    if (!strings.empty() && FArchive.Has(strings))
        TSharedStringsPart(FArchive, strings, FStrings);
}

bool TXlsxWorkbook::NextSheet(std::string& name)
{
    // The old stream goes first, and with it the views into its row buffer; the rest of a
    // half-read sheet is not parsed. After the last sheet no stream is left, so NextRow returns
    // false.
    FSheet.reset();
    if (FNext >= FSheets.size())
        return false;
    const TSheetPart& sheet = FSheets[FNext++];
    FSheet = std::make_unique<TWorksheetStream>(FArchive, sheet.Entry, FStrings, sheet.Name);
    name = sheet.Name;
    return true;
}

bool TXlsxWorkbook::NextRow(TSheetRow& row)
{
    // Before the first NextSheet there is no stream, and the answer is false.
    return FSheet && FSheet->NextRow(row);
}

bool TXlsxWorkbook::Lasts(std::string_view text) const
{
    const std::string_view all = FStrings.Text;
    // Compares addresses, not contents: a view lasts when it lies wholly inside the shared
    // strings' text. A cell's own text with the same letters lies in the row buffer and does not.
    return !all.empty() && text.data() >= all.data() && text.data() + text.size() <= all.data() + all.size();
}

} // namespace dodediz
