#pragma once

#include "job/IWorkbook.h"
#include "job/TWorkbookName.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dodediz {

// An Excel 97-2003 workbook (.xls), read through FreeXL (TFreeXlReader) in
// a child process: FreeXL has faults that a crafted file reaches, and
// there they end the child, which the workbook then says, never this
// process. The child sends each sheet's name and each row's cells through
// a pipe as the rows are asked for, and is ended when they no longer are;
// one that sends nothing for a minute is ended too. Where the program was
// built without FreeXL (Windows) every .xls is refused with a message that
// says how to save it instead.
class TXlsWorkbook : public IWorkbook {
public:
    // A 5,000-row sheet of 200 columns, the most a catalogue of Excel 97
    // would have; FreeXL holds 16 bytes for each.
    static constexpr std::uint64_t MaxCells = 4 * 1024 * 1024;
    // The largest .xls file read: Excel 97's own sheets stop at 65,536 rows.
    static constexpr std::size_t MaxFileBytes = 256 * 1024 * 1024;

    TXlsWorkbook(std::string_view bytes, const std::string& fileName);
    ~TXlsWorkbook() override;
    TXlsWorkbook(const TXlsWorkbook&) = delete;
    TXlsWorkbook& operator=(const TXlsWorkbook&) = delete;

    bool NextSheet(std::string& name) override;
    bool NextRow(TSheetRow& row) override;
    bool Lasts(std::string_view) const override { return false; }

    static constexpr const char* Kind = "an Excel 97-2003 workbook (.xls)";
    // "NAME is larger than any Excel 97-2003 workbook of products (256 MB): ..."
    static EDodedizError TooLarge(const std::string& fileName);

private:
    // The next record's kind from the child, read ahead of its body.
    char NextKind();
    void ReadExactly(void* into, std::size_t size);
    std::uint32_t ReadNumber();
    std::string ReadText();
    // The child ended (the pipe closed) or fell silent, or sent what no
    // child sends: it is ended, and the workbook named as damaged.
    [[noreturn]] void ChildFailed(bool ended);
    void EndChild();

    TWorkbookName FName;
    int FChild = -1;
    int FPipe = -1;
    char FPending = 0;
    bool FEnded = false;
    std::string FRowText;
    std::vector<std::size_t> FOffsets;
};

} // namespace dodediz
