// dodediz-job catalogue: one page for the whole catalogue, and the QR codes
// and price labels to share and print.

#include "JobCommand.h"
#include "QrPictures.h"
#include "TCommandArgs.h"
#include "TJobFileWindow.h"
#include "TLabelSheet.h"

#include "EUsageError.h"
#include "TButtonForms.h"

#include "base/EDodedizError.h"
#include "catalogue/TCatalogue.h"
#include "job/TProject.h"
#include "platform/FileAccess.h"
#include "platform/SystemPaper.h"

#include <QGuiApplication>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

namespace dodediz::jobcli {

namespace {

// The job file's name without its folder and extension.
std::string TitleOf(const std::string& jobFile)
{
    // Both separators count, so a Windows path works too. "jobs/mugs.v2.vjb" becomes
    // "mugs.v2.vjb"; a path without a separator is taken from its start.
    std::string name
        = jobFile.substr(jobFile.find_last_of("/\\") == std::string::npos ? 0 : jobFile.find_last_of("/\\") + 1);
    // Only the last extension goes: "mugs.v2.vjb" becomes "mugs.v2". A dot in first place stays,
    // so a file called ".vjb" keeps its name instead of ending up with none.
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    // Empty only when the path ends in a separator, as "jobs/" does.
    return name.empty() ? "Catalogue" : name;
}

// Qt's drawing wants its application object: the offscreen platform needs
// no display.
void StartDrawing()
{
    // Qt allows one application object per process. With --qr-folder and --labels together this
    // runs twice, and the second call stops here.
    if (QCoreApplication::instance())
        return;
    // A platform the user has set wins. The variable has to be set before the application is
    // constructed, because Qt picks its platform there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's notes about the desktop it does not need are no seller's concern.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        // The handler holds for the whole process from here on: debug, info and warning messages
        // are dropped, critical and fatal ones still reach standard error.
        if (type == QtCriticalMsg || type == QtFatalMsg)
            (void)std::fprintf(stderr, "dodediz-job: %s\n", message.toLocal8Bit().constData());
    });
    // QGuiApplication keeps references to argc and argv for as long as it lives, so they are
    // static like the object itself. The name is a writable array because argv takes no const
    // characters.
    static int argc = 1;
    static char program[] = "dodediz-job";
    static char* argv[] = { program, nullptr };
    static QGuiApplication application(argc, argv);
}

// The match is exact, so "A4" is refused. Without the option the system's paper is used.
TPaper PaperOf(const std::optional<std::string>& option)
{
    if (!option)
        return SystemPaper();
    if (*option == "a4")
        return TPaper::A4;
    if (*option == "letter")
        return TPaper::Letter;
    throw EUsageError("--paper takes a4 or letter, not \"" + *option + "\"");
}

// Makes the sheet in memory first and writes it in one piece, then reports from the counts the
// sheet keeps. Pdf has to come before Drawn and LeftOut, which tell about the sheet it made.
void WriteLabels(const TCatalogue& catalogue, const std::string& fileName, TPaper paper, TCommandOutput& output)
{
    StartDrawing();
    TLabelSheet sheet(paper);
    const QByteArray pdf = sheet.Pdf(catalogue, QString::fromUtf8(catalogue.Title.c_str()));
    // Returning before the write leaves a file already at that name as it was. This case alone
    // does not change the exit status.
    if (sheet.Drawn().empty()) {
        output.Err << "no product has a Payment Link: no label sheet was made\n";
        return;
    }
    try {
        // The length is given explicitly because PDF data can hold zero bytes, which would cut a
        // plain C string short.
        WriteFileAtomically(fileName, std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
    } catch (const EFileError& error) {
        // The dispatcher prints EDodedizError, so the file error is turned into one that names the
        // file.
        throw EDodedizError("cannot write \"" + fileName + "\": " + error.Reason());
    }
    // Page counts from zero and the last label is on the last page. With 24 labels to a page, 25
    // labels end on Page 1 and the line says "25 labels on 2 pages".
    output.Out << fileName << ": " << sheet.Drawn().size() << (sheet.Drawn().size() == 1 ? " label" : " labels")
               << " on " << (sheet.Drawn().back().Page + 1) << (sheet.Drawn().back().Page == 0 ? " page" : " pages");
    if (sheet.LeftOut() > 0)
        output.Out << ", " << sheet.LeftOut() << (sheet.LeftOut() == 1 ? " product" : " products")
                   << " without a Payment Link left out";
    output.Out << "\n";
}

// Options, paper, job and folder are all checked before the page is written, so wrong input leaves
// no output behind.
int RunCatalogue(const std::vector<std::string>& args, TCommandOutput& output)
{
    const TCommandArgs parsed(args, { "--force" }, { "--folder", "--title", "--labels", "--paper", "--qr-folder" });
    const std::string& jobFile = parsed.Names(1, 1)[0];
    // Read even when --labels is not given, so a wrong --paper is a usage error before anything is
    // written.
    const TPaper paper = PaperOf(parsed.Value("--paper"));
    TProject job;
    TJobFileWindow jobWindow;
    LoadJobWithProducts(jobFile, job, jobWindow);
    // An empty folder stands for the current one here and in the calls below; there is then
    // nothing to require.
    const std::string folder = parsed.Value("--folder").value_or("");
    if (!folder.empty())
        RequireFolder(folder);

    encrypt::TButtonForms forms(folder);
    const TCatalogue catalogue = MakeCatalogue(job, folder, &forms, parsed.Value("--title").value_or(TitleOf(jobFile)));
    // Not fatal: products can still be sold through their encrypted button, so the page is made
    // all the same.
    if (!catalogue.LinksProblem.empty())
        output.Err << catalogue.LinksProblem << ": no product has its Payment Link on the page\n";
    for (const std::string& warning : catalogue.Warnings)
        output.Err << "warning: " << warning << "\n";
    for (const TCatalogueProduct& product : catalogue.Products) {
        // Either way to pay is enough. A product is named here only when it has no link and no
        // button, together with its own reason.
        if (product.Link.empty() && product.Encrypted.empty())
            output.Err << "\"" << product.Name << "\" (" << product.Id << "): not for sale yet: " << product.Problem
                       << "\n";
    }
    // The page comes before the pictures and labels, so a failure in one of those leaves the new
    // page in place.
    WriteCataloguePage(folder, CatalogueHtml(catalogue), parsed.Has("--force"));
    output.Out << (folder.empty() ? "" : folder + "/") << catalogue.Summary() << "\n";
    if (const auto pictures = parsed.Value("--qr-folder")) {
        StartDrawing();
        const int written = WriteQrPictures(catalogue, *pictures);
        output.Out << *pictures << ": " << written << (written == 1 ? " QR code" : " QR codes") << "\n";
    }
    if (const auto labels = parsed.Value("--labels"))
        WriteLabels(catalogue, *labels, paper, output);
    // A product without a way to pay makes the status 1 although the page and the other files
    // asked for have been written.
    return catalogue.Neither() > 0 ? ExitFailed : ExitDone;
}

} // namespace

// The fields are filled by position, in the order TJobCommand declares them. The options in the
// synopsis and help are plain text, to be kept in step by hand with the sets RunCatalogue gives
// TCommandArgs.
const TJobCommand CatalogueCommand { "catalogue",
    "JOB.vjb [--folder DIR] [--title TEXT] [--labels FILE.pdf] [--paper a4|letter] [--qr-folder DIR] [--force]",
    "Make one page for the whole catalogue, its QR codes and a sheet of price labels",
    "Writes DIR/index.html: one page for every product of the job, in its order,\n"
    "with its name, id and price, and how to pay for it: the \"Pay with PayPal\"\n"
    "link and a QR code of it when payment-links.csv in DIR has a link that sells\n"
    "exactly this product (as the pages use it), or else its encrypted Buy Now\n"
    "button, made now from the job with the key files of DIR. A product that has\n"
    "neither is listed as not for sale yet, named on standard error, and the\n"
    "exit status is then 1. The page stands alone (no script, nothing from\n"
    "elsewhere), reads on a phone and prints without its buttons. An index.html\n"
    "this program did not write is kept, unless --force.\n"
    "\n"
    "Arguments:\n"
    "  JOB.vjb          the job file\n"
    "  --folder DIR     where the page goes, and the links file and the key files\n"
    "                   are (default: the current folder)\n"
    "  --title TEXT     the page's title (default: the job file's name)\n"
    "  --qr-folder DIR  one PNG per product with a link, NAME.png as its page is\n"
    "                   named, large enough to print on a flyer\n"
    "  --labels FILE.pdf\n"
    "                   a sheet of price labels (three across, eight down): name,\n"
    "                   price and QR code of each product with a link\n"
    "  --paper a4|letter\n"
    "                   the labels' paper (default: the system's, LC_PAPER)\n"
    "  --force          replace an index.html this program did not write\n",
    RunCatalogue };

} // namespace dodediz::jobcli
