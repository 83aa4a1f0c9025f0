#include "job/TXlsWorkbook.h"

#ifdef DODEDIZ_HAVE_FREEXL
#include "job/TFreeXlReader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#endif

namespace dodediz {

EDodedizError TXlsWorkbook::TooLarge(const std::string& fileName)
{
    return EDodedizError(fileName + " is larger than any Excel 97-2003 workbook of products ("
        + std::to_string(MaxFileBytes / (std::size_t { 1024 } * 1024)) + " MB): save it as CSV");
}

#ifdef DODEDIZ_HAVE_FREEXL

namespace {

// What the child sends: a sheet's name, a row (its number, its cells'
// columns and texts), an error's message, or the end.
constexpr char SheetRecord = 'S';
constexpr char RowRecord = 'R';
constexpr char ErrorRecord = 'E';
constexpr char EndRecord = 'D';
// A child that sends nothing for this long is ended.
constexpr int SilenceMilliseconds = 60 * 1000;
// No text of a cell or a sheet's name is longer in an .xls.
constexpr std::uint32_t MaxText = 16 * 1024 * 1024;

// The child's side: whole writes to the pipe.
class TRecordWriter {
public:
    explicit TRecordWriter(int descriptor)
        : FDescriptor(descriptor)
    {
    }

    void Kind(char kind) { Bytes(&kind, 1); }
    void Number(std::uint32_t value) { Bytes(&value, sizeof value); }
    void Text(std::string_view text)
    {
        Number(static_cast<std::uint32_t>(text.size()));
        Bytes(text.data(), text.size());
    }

private:
    void Bytes(const void* data, std::size_t size)
    {
        const auto* at = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t wrote = write(FDescriptor, at, size);
            if (wrote < 0 && errno == EINTR)
                continue;
            // The reader has gone: nothing is left to do.
            if (wrote <= 0)
                _exit(0);
            at += wrote;
            size -= static_cast<std::size_t>(wrote);
        }
    }

    int FDescriptor;
};

// The child's whole work: every sheet and its rows, or the error.
[[noreturn]] void RunChild(std::string_view bytes, const std::string& fileName, int descriptor)
{
    TRecordWriter out(descriptor);
    try {
        TFreeXlReader reader(bytes, fileName);
        std::string name;
        TSheetRow row;
        while (reader.NextSheet(name)) {
            out.Kind(SheetRecord);
            out.Text(name);
            while (reader.NextRow(row)) {
                out.Kind(RowRecord);
                out.Number(static_cast<std::uint32_t>(row.Number));
                out.Number(static_cast<std::uint32_t>(row.Texts.size()));
                for (std::size_t i = 0; i < row.Texts.size(); ++i) {
                    out.Number(static_cast<std::uint32_t>(row.Columns[i]));
                    out.Text(row.Texts[i]);
                }
            }
        }
        out.Kind(EndRecord);
    } catch (const EDodedizError& error) {
        out.Kind(ErrorRecord);
        out.Text(error.Message());
    } catch (const std::exception& error) {
        out.Kind(ErrorRecord);
        out.Text(error.what());
    }
    _exit(0);
}

// Every descriptor of the child closed but its pipe's: the child holds no
// other file of the program's open.
void CloseAllBut(int kept)
{
    if (kept > 3)
        close_range(3, static_cast<unsigned>(kept) - 1, 0);
    close_range(static_cast<unsigned>(kept) + 1, ~0U, 0);
}

} // namespace

TXlsWorkbook::TXlsWorkbook(std::string_view bytes, const std::string& fileName)
    : FName { fileName, Kind }
{
    if (bytes.size() > MaxFileBytes)
        throw TooLarge(fileName);
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0)
        throw EDodedizError("Unable to open file \"" + fileName + "\"");
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        CloseAllBut(channel[1]);
        // A fault of FreeXL's leaves no core file in the seller's folder,
        // and the child never outlives the program.
        const rlimit noCore { 0, 0 };
        setrlimit(RLIMIT_CORE, &noCore);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        RunChild(bytes, fileName, channel[1]);
    }
    close(channel[1]);
    if (child < 0) {
        close(channel[0]);
        throw EDodedizError("Unable to open file \"" + fileName + "\"");
    }
    FChild = child;
    FPipe = channel[0];
}

TXlsWorkbook::~TXlsWorkbook()
{
    EndChild();
}

void TXlsWorkbook::EndChild()
{
    if (FPipe >= 0)
        close(FPipe);
    FPipe = -1;
    if (FChild > 0) {
        kill(FChild, SIGKILL);
        waitpid(FChild, nullptr, 0);
    }
    FChild = -1;
}

void TXlsWorkbook::ChildFailed(bool ended)
{
    // A child that has closed its pipe has ended, or is ending: its status
    // is collected, and it is never left behind.
    if (ended && FChild > 0 && waitpid(FChild, nullptr, 0) == FChild)
        FChild = -1;
    EndChild();
    throw FName.Damaged(ended ? "FreeXL failed on it" : "FreeXL did not finish reading it in a minute");
}

void TXlsWorkbook::ReadExactly(void* into, std::size_t size)
{
    auto* at = static_cast<char*>(into);
    while (size > 0) {
        pollfd ready { FPipe, POLLIN, 0 };
        const int polled = poll(&ready, 1, SilenceMilliseconds);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            ChildFailed(false);
        const ssize_t read = ::read(FPipe, at, size);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            ChildFailed(true);
        at += read;
        size -= static_cast<std::size_t>(read);
    }
}

std::uint32_t TXlsWorkbook::ReadNumber()
{
    std::uint32_t value = 0;
    ReadExactly(&value, sizeof value);
    return value;
}

std::string TXlsWorkbook::ReadText()
{
    const std::uint32_t size = ReadNumber();
    if (size > MaxText)
        ChildFailed(false);
    std::string text(size, '\0');
    ReadExactly(text.data(), size);
    return text;
}

char TXlsWorkbook::NextKind()
{
    if (FPending == 0 && !FEnded)
        ReadExactly(&FPending, 1);
    if (FPending == ErrorRecord) {
        const std::string message = ReadText();
        EndChild();
        throw EDodedizError(message);
    }
    if (FPending == EndRecord && !FEnded) {
        FEnded = true;
        EndChild();
    }
    return FPending;
}

bool TXlsWorkbook::NextSheet(std::string& name)
{
    // The rest of the sheet before it is passed over.
    TSheetRow row;
    while (NextKind() == RowRecord)
        NextRow(row);
    if (FPending != SheetRecord)
        return false;
    FPending = 0;
    name = ReadText();
    return true;
}

bool TXlsWorkbook::NextRow(TSheetRow& row)
{
    if (NextKind() != RowRecord)
        return false;
    FPending = 0;
    row.Number = ReadNumber();
    row.Width = TSheetRow::NoEnd;
    const std::uint32_t cells = ReadNumber();
    if (cells > 65536)
        ChildFailed(false);
    row.Columns.clear();
    row.Texts.clear();
    FRowText.clear();
    FOffsets.assign(1, 0);
    for (std::uint32_t i = 0; i < cells; ++i) {
        row.Columns.push_back(ReadNumber());
        FRowText += ReadText();
        FOffsets.push_back(FRowText.size());
    }
    for (std::uint32_t i = 0; i < cells; ++i)
        row.Texts.push_back(std::string_view(FRowText).substr(FOffsets[i], FOffsets[i + 1] - FOffsets[i]));
    return true;
}

#else

TXlsWorkbook::TXlsWorkbook(std::string_view, const std::string& fileName)
    : FName { fileName, Kind }
{
    throw EDodedizError(fileName
        + " is an Excel 97-2003 workbook (.xls), which this build of the program cannot read: save it as .xlsx "
          "(Excel: File, Save As, Excel Workbook) or as CSV (File, Save As, CSV UTF-8)");
}

TXlsWorkbook::~TXlsWorkbook() = default;

bool TXlsWorkbook::NextSheet(std::string&)
{
    return false;
}

bool TXlsWorkbook::NextRow(TSheetRow&)
{
    return false;
}

#endif

} // namespace dodediz
