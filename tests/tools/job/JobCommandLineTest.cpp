// dodediz-job as a user runs it: the job files it writes, its texts and
// its exit codes.

#include "EncryptTestSupport.h"
#include "TestSupport.h"
#include "WorkbookFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace dodediz::test;
namespace fs = std::filesystem;

namespace {

// A job as the window saves it, with settings and two products.
const char* const ShopJob = "[Project Info]\r\n"
                            "TotalItems=1\r\n"
                            "PayPalUsername=seller@example.com\r\n"
                            "cert_id=ABC123\r\n"
                            "Location=IT\r\n"
                            "shipping=-1\r\n"
                            "Currency=EUR\r\n"
                            "ReturnUrl=https://example.com/ok\r\n"
                            "CancelUrl=https://example.com/cancel\r\n"
                            "\r\n"
                            "[Product 0]\r\n"
                            "Name=Mug\r\n"
                            "Id=M1\r\n"
                            "Amount=8.5\r\n"
                            "\r\n"
                            "[Product 1]\r\n"
                            "Name=Cap\r\n"
                            "Id=C2\r\n"
                            "Amount=12\r\n";

// Gives each test a temporary folder of its own, which is also the working folder of the program
// it starts. That is why the tests pass bare names such as shop.vjb to the program but go through
// File() when they read or write the same file themselves.
class JobCommandLine : public testing::Test {
protected:
    TempDir FDir;

    TRunResult Job(const std::vector<std::string>& args, std::vector<TEnvChange> env = {})
    {
        std::vector<std::string> argv { BinDir() + "/dodediz-job" };
        argv.insert(argv.end(), args.begin(), args.end());
        // Clears the two variables that change the program's behaviour, so that the outcome does
        // not depend on the shell the tests run in. They go in front of the caller's entries: a
        // test that sets DODEDIZ_SANDBOX or the passphrase itself comes later in the list and has
        // its way.
        env.insert(env.begin(), { { "DODEDIZ_KEY_PASSPHRASE", std::nullopt }, { "DODEDIZ_SANDBOX", std::nullopt } });
        return RunProgram(argv, FDir.Path().string(), env);
    }
    std::string File(const std::string& name) const { return FDir.File(name); }
};

TEST_F(JobCommandLine, ImportAddsAfterTheProductsAndKeepsTheSettings)
{
    WriteBytes(File("shop.vjb"), ShopJob);
    // A sheet as a European spreadsheet may export it: a byte order mark, semicolons between the
    // fields, a decimal comma, the columns in another order, and a quoted name that contains the
    // separator. 19,95 has to arrive in the job as 19.95.
    WriteBytes(File("new.csv"), "\xEF\xBB\xBFPrice;Product Name;SKU\r\n19,95;\"Tee; blue\";T3\r\n");

    const TRunResult run = Job({ "import", "shop.vjb", "new.csv" });
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out,
        "name from Product Name, id from SKU, amount from Price\nimported 1 products into shop.vjb, which has 3\n");
    EXPECT_EQ(run.Err, "");
    const std::string saved = ReadBytes(File("shop.vjb"));
    // TotalItems holds the index of the last product, not their number: 1 stands for the two
    // products of ShopJob and 2 for the three after the import. The rest of the file, settings and
    // line ends included, has to stay byte for byte, with the new section added at the end.
    EXPECT_EQ(saved,
        std::string(ShopJob).replace(std::string(ShopJob).find("TotalItems=1"), 12, "TotalItems=2")
            + "\r\n[Product 2]\r\nName=Tee; blue\r\nId=T3\r\nAmount=19.95\r\n");

    // --replace: the sheet's products alone, the same settings.
    const TRunResult replaced = Job({ "import", "--replace", "shop.vjb", "new.csv" });
    EXPECT_EQ(replaced.ExitCode, 0) << replaced.Err;
    // The job held three products before this second import, so "products: 1" shows that the old
    // ones are gone. The shipping value -1 is shown as yes.
    const TRunResult shown = Job({ "show", "shop.vjb" });
    EXPECT_EQ(shown.ExitCode, 0) << shown.Err;
    EXPECT_EQ(shown.Out,
        "PayPalUsername: seller@example.com\ncert_id: ABC123\nLocation: IT\nshipping: yes\nCurrency: EUR\n"
        "ReturnUrl: https://example.com/ok\nCancelUrl: https://example.com/cancel\nproducts: 1\n"
        "Tee; blue\tT3\t19.95\n");
}

TEST_F(JobCommandLine, ImportReadsAWorkbookAsSavedAndNamesTheSheetAndRowOfABadCell)
{
    // Cells starting with "n:" are numbers, the others text. 19.949999999999999 is the same double
    // as 19.95, and the shorter text is what the job must get. The text cell 00123 must keep its
    // zeros, while the numeric id becomes 12345. The cover sheet comes first, so the import has to
    // pass over it to find the products.
    const std::vector<TFixtureSheet> sheets { { "Cover", { { "Spring catalogue" } } },
        { "Products",
            { { "Product Name", "SKU", "Price" }, { "Blue mug", "00123", "n:19.949999999999999" },
                { "Tea towel", "n:12345", "n:7.5" } } } };
    struct Case {
        const char* file;
        std::string bytes;
    };
    const Case cases[] = {
        { "catalogue.xlsx", XlsxBytes(sheets) },
        { "catalogue.ods", OdsBytes(sheets) },
        // Known by its content, whatever it is called.
        { "products.csv", XlsxBytes(sheets, TXlsxWriter::Inline) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteBytes(File(c.file), c.bytes);
        // The cases share one job file. The first creates it, and --replace keeps the count at 2
        // for the later ones, which would otherwise add to the products already there.
        const TRunResult run = Job({ "import", "--replace", "book.vjb", c.file });
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Out,
            "name from Product Name, id from SKU, amount from Price\nproducts from sheet Products of "
                + std::string(c.file)
                + ", after sheet Cover, which names no name and amount column in its first ten rows\nimported 2 "
                  "products into book.vjb, which has 2\n");
        const TRunResult shown = Job({ "show", "book.vjb" });
        // Cuts off the settings that show prints first, since this test is about the products
        // alone.
        EXPECT_EQ(shown.Out.substr(shown.Out.find("products: ")),
            "products: 2\nBlue mug\t00123\t19.95\nTea towel\t12345\t7.5\n");
    }
    const std::string before = ReadBytes(File("book.vjb"));
    // Row 2 is good and row 3 is bad, so a program that saved while reading would leave the mug in
    // the job. Rows are counted from 1 with the header among them, as a spreadsheet numbers them.
    WriteBytes(File("bad.xlsx"),
        XlsxBytes({ { "Products", { { "name", "id", "price" }, { "Mug", "M1", "n:1" }, { "Cap", "C2", "cheap" } } } }));
    const TRunResult bad = Job({ "import", "book.vjb", "bad.xlsx" });
    EXPECT_EQ(bad.ExitCode, 1);
    EXPECT_EQ(bad.Err, "dodediz-job: bad.xlsx, sheet Products, row 3: \"cheap\" is an invalid float\n");
    EXPECT_EQ(ReadBytes(File("book.vjb")), before);
}

TEST_F(JobCommandLine, ImportMakesAJobFileThatDoesNotExist)
{
    WriteBytes(File("p.csv"), "name,id,amount\nMug,M1,8.5\n");
    const TRunResult run = Job({ "import", "fresh.vjb", "p.csv" });
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // With one product TotalItems is 0, the index of that product. Of the settings a new job gets
    // shipping alone; the others are absent from the file until somebody sets them.
    EXPECT_EQ(ReadBytes(File("fresh.vjb")),
        "[Project Info]\r\nTotalItems=0\r\nshipping=0\r\n\r\n[Product 0]\r\nName=Mug\r\nId=M1\r\nAmount=8.5\r\n");
}

TEST_F(JobCommandLine, ANewJobIsCompletedFromTheTerminalAlone)
{
    WriteBytes(File("p.csv"), "name,id,amount\nMug,M1,8.5\n");
    // import takes the same setting options as set, so one command can both create the job and
    // fill part of it. The currency is given in small letters and must be stored in capitals.
    const TRunResult made
        = Job({ "import", "fresh.vjb", "p.csv", "--business", "seller@example.com", "--currency", "eur" });
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    TRunResult shown = Job({ "show", "fresh.vjb" });
    EXPECT_EQ(shown.Out,
        "PayPalUsername: seller@example.com\ncert_id: 0\nLocation: 0\nshipping: no\nCurrency: EUR\nReturnUrl: 0\n"
        "CancelUrl: 0\nproducts: 1\nMug\tM1\t8.5\n");
    // Settings missing from the file are shown as 0. The note that explains this goes to the error
    // stream, so that the listing itself keeps its form; once the settings are filled in below,
    // the note has to disappear.
    EXPECT_EQ(shown.Err, "0: empty in the job file\n");

    // Both ways of giving a value are used here: the next argument, and the same argument after an
    // equals sign.
    const TRunResult set = Job({ "set", "fresh.vjb", "--cert-id", "ABC123", "--location=IT", "--shipping", "yes",
        "--return", "https://example.com/ok", "--cancel", "https://example.com/no" });
    ASSERT_EQ(set.ExitCode, 0) << set.Err;
    EXPECT_EQ(set.Out, "set cert_id, location, shipping, return, cancel in fresh.vjb\n");
    shown = Job({ "show", "fresh.vjb" });
    EXPECT_EQ(shown.Out,
        "PayPalUsername: seller@example.com\ncert_id: ABC123\nLocation: IT\nshipping: yes\nCurrency: EUR\n"
        "ReturnUrl: https://example.com/ok\nCancelUrl: https://example.com/no\nproducts: 1\nMug\tM1\t8.5\n");
    EXPECT_EQ(shown.Err, "");

    // What set refuses leaves the job file as it was.
    const std::string saved = ReadBytes(File("fresh.vjb"));
    // As TotalItems is the index of the last product, -1 stands for a job without products.
    WriteBytes(File("empty.vjb"), "[Project Info]\r\nTotalItems=-1\r\nPayPalUsername=a@b.c\r\n");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    const std::string usage = "usage: dodediz-job set JOB.vjb [--business X] [--cert-id X] [--location X] [--shipping "
                              "yes|no] [--currency X] [--return URL] [--cancel URL]\n";
    // Exit code 2 means that the command line itself is wrong, and its message ends with the usage
    // line. Exit code 1 means that the command was understood but could not be carried out. A
    // value with a line break is refused because the job file is made of lines: the second half
    // would be read as a TotalItems entry of its own.
    const Case cases[] = {
        { { "set", "fresh.vjb" }, 2, "dodediz-job set: name a setting to change\n" + usage },
        { { "set", "fresh.vjb", "--currency", "XYZ" }, 2,
            "dodediz-job set: --currency takes one of USD, EUR, AUD, GBP, CAD, HKD, JPY\n" + usage },
        { { "set", "fresh.vjb", "--shipping", "maybe" }, 2, "dodediz-job set: --shipping takes yes or no\n" + usage },
        { { "set", "fresh.vjb", "--return", "https://a\r\nTotalItems=9" }, 2,
            "dodediz-job set: the value of --return must be one line\n" + usage },
        { { "set", "missing.vjb", "--cert-id", "X" }, 1, "dodediz-job: Unable to open file \"missing.vjb\"\n" },
        { { "set", "empty.vjb", "--cert-id", "X" }, 1,
            "dodediz-job: the job \"empty.vjb\" has no products: import them first (dodediz-job import JOB.vjb "
            "PRODUCTS.csv)\n" },
    };
    for (const Case& c : cases) {
        const TRunResult run = Job(c.args);
        EXPECT_EQ(run.ExitCode, c.exitCode) << c.args[2];
        EXPECT_EQ(run.Err, c.err) << c.args[2];
    }
    EXPECT_EQ(ReadBytes(File("fresh.vjb")), saved);
}

TEST_F(JobCommandLine, ImportTakesTheColumnsTheSellerNames)
{
    WriteBytes(File("export.csv"), "Title;Internal;Code;Cost;Price\nMug;7;M-1;2;9,50\n");
    // Names two of the three columns and leaves the third to the program, which finds the name
    // under Title. Cost stands before Price in the sheet, so the amount 9.5 rather than 2 shows
    // that the named column was used.
    const TRunResult run = Job({ "import", "named.vjb", "export.csv", "--columns", "id=Code,amount=Price" });
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(
        run.Out, "name from Title, id from Code, amount from Price\nimported 1 products into named.vjb, which has 1\n");
    EXPECT_EQ(Job({ "show", "named.vjb" }).Out.substr(Job({ "show", "named.vjb" }).Out.find("products:")),
        "products: 1\nMug\tM-1\t9.5\n");
    // The left side of each pair must be one of the job's own fields. "price" is a common header
    // but no field, so this is a usage error with code 2, not a failure to read the sheet.
    const TRunResult bad = Job({ "import", "named.vjb", "export.csv", "--columns", "price=Price" });
    EXPECT_EQ(bad.ExitCode, 2);
    EXPECT_TRUE(bad.Err.starts_with(
        "dodediz-job import: --columns takes name=HEADER,id=HEADER,amount=HEADER (any of the three)\n"))
        << bad.Err;
}

TEST_F(JobCommandLine, BadSheetNamesTheLineAndLeavesTheJobFileAsItWas)
{
    struct Case {
        const char* sheet;
        const char* error;
    };
    const Case cases[] = {
        { "name,id,amount\nMug,M1,1\nCap,C2\n", "p.csv:3: the row ends before its amount column" },
        { "name,id,amount\nMug,M1,1\nCap,C2,twelve EUR\n", "p.csv:3: \"twelve EUR\" is an invalid float" },
        { "name,id,amount\nMug,M1,1\n\"Cap,C2,1\n", "p.csv:3: a quoted field is not closed" },
        { "name,id\nMug,M1\n", "p.csv:1: the header names no amount column" },
        { "name,id,amount\n", "\"p.csv\" holds no products: the job is not written" },
    };
    for (const auto& c : cases) {
        // Both files are written anew for each case, so a case that wrongly changed the job cannot
        // disturb the next one.
        WriteBytes(File("shop.vjb"), ShopJob);
        WriteBytes(File("p.csv"), c.sheet);
        // The argument "--" just ends the options, so the second round is a plain import that adds
        // to the job. Both ways of importing must fail alike, with the same message, nothing on
        // standard output and the old job still in place.
        for (const char* mode : { "--replace", "--" }) {
            const TRunResult run = Job({ "import", mode, "shop.vjb", "p.csv" });
            EXPECT_EQ(run.ExitCode, 1) << c.sheet;
            EXPECT_EQ(run.Err, std::string("dodediz-job: ") + c.error + "\n") << c.sheet;
            EXPECT_EQ(run.Out, "") << c.sheet;
            EXPECT_EQ(ReadBytes(File("shop.vjb")), ShopJob) << c.sheet;
        }
        // Nor is a missing job file made.
        EXPECT_EQ(Job({ "import", "none.vjb", "p.csv" }).ExitCode, 1);
        EXPECT_FALSE(fs::exists(File("none.vjb"))) << c.sheet;
    }
}

TEST_F(JobCommandLine, ExportThenImportGivesTheSameJobFileByteForByte)
{
    // Values that need quoting, a NUL byte, 8-bit text, amounts that need
    // every digit of their text.
    WriteBytes(File("start.vjb"), ShopJob);
    using namespace std::string_literals;
    // The s suffix makes the literal a std::string of its full length; as a plain C string it
    // would end at the NUL byte. 0.30000000000000004 needs 17 digits to come back as the same
    // double, and the 18-digit amount is larger than the whole numbers a double can hold exactly.
    // The byte order mark stands in the middle of the text here, so it is a product's id and must
    // be kept.
    WriteBytes(File("tricky.csv"),
        "name,id,amount\n"
        "\"Mug, \"\"large\"\"\",\"id;1\",0.30000000000000004\n"
        "\"two\nlines\",\"x\ty\",1e-7\n"
        "Tasse \xC3\xA0 caf\xC3\xA9,\xEF\xBB\xBF,123456789012345678\n"
        "\"nul\0byte\",N,-0\n"
        "=1+1,@x,19.99\n"s);
    ASSERT_EQ(Job({ "import", "--replace", "start.vjb", "tricky.csv" }).ExitCode, 0);
    // The reference is the job file after this first import, not the sheet. The round trip runs
    // from job to CSV to job, so the exported CSV may be written differently from the one above.
    const std::string job = ReadBytes(File("start.vjb"));

    const TRunResult exported = Job({ "export", "start.vjb" });
    ASSERT_EQ(exported.ExitCode, 0) << exported.Err;
    ASSERT_EQ(Job({ "export", "start.vjb", "out.csv" }).ExitCode, 0);
    // Without a file name export writes to standard output, and both ways must give the same
    // bytes.
    EXPECT_EQ(ReadBytes(File("out.csv")), exported.Out);

    // Over a job with the same settings and other products.
    WriteBytes(File("again.vjb"), ShopJob);
    // The option stands after the file names here, and in front of them in other tests; both
    // places must work. --replace is needed because again.vjb starts with the products of ShopJob.
    const TRunResult imported = Job({ "import", "again.vjb", "out.csv", "--replace" });
    ASSERT_EQ(imported.ExitCode, 0) << imported.Err;
    EXPECT_EQ(ReadBytes(File("again.vjb")), job);
}

TEST_F(JobCommandLine, UsageAndFailuresHaveTheirExitCodesAndTexts)
{
    WriteBytes(File("shop.vjb"), ShopJob);
    WriteBytes(File("bad.vjb"), "[Project Info]\nTotalItems=x\n");
    WriteBytes(File("good.csv"), "name,id,amount\nMug,M1,1\n");
    WriteBytes(File("empty.vjb"), "[Project Info]\r\nTotalItems=-1\r\n");
#ifdef _WIN32
    // Windows has no FIFO here: a folder is no job file either.
    ASSERT_TRUE(fs::create_directory(File("fifo.vjb")));
#else
    // Opening a FIFO for reading normally waits until something writes to it. The cases below show
    // that the program refuses it instead of waiting, whether it is given as the job or as the
    // sheet.
    ASSERT_EQ(mkfifo(File("fifo.vjb").c_str(), 0600), 0);
#endif
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* err;
    };
    // Code 2 goes with a wrong command line and a usage text, code 1 with a command that failed at
    // its work. The sheet in the --merge case does not exist, yet the message is about the option:
    // the arguments are judged before a file is opened. A folder given as the job file is refused
    // like a missing one, and export does not make the folder its output file would need.
    const Case cases[] = {
        { { "show" }, 2, "dodediz-job show: missing argument\nusage: dodediz-job show JOB.vjb\n" },
        { { "show", "a.vjb", "b.vjb" }, 2, "dodediz-job show: too many arguments\nusage: dodediz-job show JOB.vjb\n" },
        { { "import", "shop.vjb", "p.csv", "--merge" }, 2,
            "dodediz-job import: unknown option --merge\nusage: dodediz-job import JOB.vjb PRODUCTS.csv "
            "[--replace] [--columns name=HEADER,id=HEADER,amount=HEADER] [SETTING OPTIONS]\n" },
        { { "export" }, 2, "dodediz-job export: missing argument\nusage: dodediz-job export JOB.vjb [PRODUCTS.csv]\n" },
        { { "check", "a", "b" }, 2,
            "dodediz-job check: too many arguments\nusage: dodediz-job check [DIR] [--job JOB.vjb]\n" },
        { { "show", "missing.vjb" }, 1, "dodediz-job: Unable to open file \"missing.vjb\"\n" },
        { { "show", "bad.vjb" }, 1, "dodediz-job: \"x\" is an invalid integer\n" },
        { { "show", "fifo.vjb" }, 1, "dodediz-job: Unable to open file \"fifo.vjb\"\n" },
        { { "show", "." }, 1, "dodediz-job: Unable to open file \".\"\n" },
        { { "import", ".", "good.csv" }, 1, "dodediz-job: Unable to open file \".\"\n" },
        { { "import", "fifo.vjb", "good.csv" }, 1, "dodediz-job: Unable to open file \"fifo.vjb\"\n" },
        { { "import", "shop.vjb", "fifo.vjb" }, 1, "dodediz-job: Unable to open file \"fifo.vjb\"\n" },
        { { "export", "missing.vjb" }, 1, "dodediz-job: Unable to open file \"missing.vjb\"\n" },
        { { "import", "shop.vjb", "missing.csv" }, 1, "dodediz-job: Unable to open file \"missing.csv\"\n" },
        { { "export", "shop.vjb", "nofolder/p.csv" }, 1, "dodediz-job: Unable to create file \"nofolder/p.csv\"\n" },
        { { "check", "shop.vjb" }, 1, "dodediz-job: \"shop.vjb\" is not a folder\n" },
        { { "generate" }, 2,
            "dodediz-job generate: missing argument\nusage: dodediz-job generate JOB.vjb [--folder DIR]\n" },
        { { "generate", "shop.vjb", "--folder" }, 2,
            "dodediz-job generate: option --folder needs a value\nusage: dodediz-job generate JOB.vjb [--folder "
            "DIR]\n" },
        { { "generate", "missing.vjb" }, 1, "dodediz-job: Unable to open file \"missing.vjb\"\n" },
        { { "generate", "fifo.vjb" }, 1, "dodediz-job: Unable to open file \"fifo.vjb\"\n" },
        // Nothing is written for a job without products, nor outside a folder.
        { { "generate", "empty.vjb" }, 1, "dodediz-job: Create Products or Load a Job\n" },
        { { "generate", "shop.vjb", "--folder", "nofolder" }, 1,
            "dodediz-job: cannot work in the folder \"nofolder\": No such file or directory\n" },
        { { "generate", "shop.vjb", "--folder", "shop.vjb" }, 1,
            "dodediz-job: cannot work in the folder \"shop.vjb\": Not a directory\n" },
    };
    // Covers the whole table, so that a program waiting on the FIFO ends the test instead of
    // holding it up for good.
    Deadline deadline(60);
    for (const auto& c : cases) {
        const TRunResult run = Job(c.args);
        EXPECT_EQ(run.ExitCode, c.code) << c.args[0] << " " << c.args.size();
        EXPECT_EQ(run.Err, c.err);
        EXPECT_EQ(run.Out, "");
    }
    // Checked once after the table: none of the failing commands may have changed the good job,
    // and no generate that was refused may have left its batch file behind.
    EXPECT_EQ(ReadBytes(File("shop.vjb")), ShopJob);
    EXPECT_FALSE(std::filesystem::exists(File("Run.bat")));

    // Each subcommand's --help, anywhere before "--".
    for (const char* command : { "show", "import", "set", "export", "check", "generate", "links" }) {
        // "x" is no existing file, and for import it is also one argument too few. Help has to win
        // over both complaints, with code 0 and its text on standard output.
        const TRunResult help = Job({ command, "x", "--help" });
        EXPECT_EQ(help.ExitCode, 0) << command;
        EXPECT_TRUE(help.Out.starts_with(std::string("Usage: dodediz-job ") + command + " ")) << help.Out;
        EXPECT_EQ(help.Err, "");
    }
}

// Adds to the temporary folder the three files that signing needs: the seller's certificate, the
// private key that belongs to it, and PayPal's certificate. A test starts from this good state and
// spoils the part it is about.
class JobCheck : public JobCommandLine {
protected:
    // EveryProblemIsOneLine also calls this by hand to repair the folder between its cases, so it
    // must not rely on being run once.
    void SetUp() override
    {
        WriteBytes(File("my-pubcert.pem"), SellerIdentity().CertPem);
        WriteKeyFile(File("my-prvkey.pem"), SellerIdentity().KeyPem);
        WriteBytes(File("paypal_cert_pem.txt"), PayPalIdentity().CertPem);
    }
};

TEST_F(JobCheck, ReadyWhenTheToolCanSignWithTheFiles)
{
    const TRunResult run = Job({ "check" });
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_EQ(run.Out, "ready\n");
    // The same folder named, from elsewhere.
    const TRunResult named = RunProgram({ BinDir() + "/dodediz-job", "check", FDir.Path().string() }, "/");
    EXPECT_EQ(named.Out, "ready\n");
}

TEST_F(JobCheck, EveryProblemIsOneLine)
{
    const TTestIdentity other = MakeIdentity("Another shop");
    // Both ends of this certificate's validity lie in the past, so it has expired rather than not
    // yet begun.
    const TTestIdentity expired = MakeIdentity("Old shop", -30, -1);
    // A case spoils the good folder through its change function and lists the expected lines in
    // the order in which check prints them. Each text is just the start of a line, because some
    // lines go on with a part that varies, such as the date on which the certificate expired.
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> change;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
#ifndef _WIN32 // file modes and FIFOs
        { "key others may read", [](const TempDir& t) { chmod(t.File("my-prvkey.pem").c_str(), 0644); },
            { "\"my-prvkey.pem\" may be read by other users: chmod 600 it" } },
        { "a FIFO is not waited for",
            [](const TempDir& t) {
                fs::remove(t.File("paypal_cert_pem.txt"));
                mkfifo(t.File("paypal_cert_pem.txt").c_str(), 0644);
            },
            { "Unable to open file \"paypal_cert_pem.txt\": not a regular file" } },
#endif
        { "no files at all",
            [](const TempDir& t) {
                for (const char* name : { "my-pubcert.pem", "my-prvkey.pem", "paypal_cert_pem.txt" })
                    fs::remove(t.File(name));
            },
            { "Unable to open file \"my-pubcert.pem\": No such file or directory",
                "Unable to open file \"my-prvkey.pem\": No such file or directory",
                "Unable to open file \"paypal_cert_pem.txt\": No such file or directory" } },
        { "a key of another certificate",
            [&other](const TempDir& t) { WriteKeyFile(t.File("my-prvkey.pem"), other.KeyPem); },
            { "The private key in \"my-prvkey.pem\" does not match the certificate in \"my-pubcert.pem\"" } },
        { "a damaged key",
            [](const TempDir& t) { WriteKeyFile(t.File("my-prvkey.pem"), DamagedKeyPem(SellerIdentity().KeyPem)); },
            { "The private key in \"my-prvkey.pem\" makes signatures that its certificate does not verify: the key "
              "file is damaged" } },
        { "an expired certificate with its key",
            [&expired](const TempDir& t) {
                // The key is replaced together with the certificate. With the seller's usual key
                // the pair would not match, and expiry would no longer be the one problem
                // reported.
                WriteBytes(t.File("my-pubcert.pem"), expired.CertPem);
                WriteKeyFile(t.File("my-prvkey.pem"), expired.KeyPem);
            },
            { "the certificate in \"my-pubcert.pem\" has expired (valid until " } },
        { "PayPal's certificate is a key, the seller's key is a certificate",
            [](const TempDir& t) {
                // Both files are readable PEM of the wrong kind. Two lines are expected, the key's
                // first, which shows that check goes on after the first problem it finds.
                WriteBytes(t.File("paypal_cert_pem.txt"), PayPalIdentity().KeyPem);
                WriteKeyFile(t.File("my-prvkey.pem"), SellerIdentity().CertPem);
            },
            { "\"my-prvkey.pem\" holds no private key", "\"paypal_cert_pem.txt\" holds no certificate" } },
    };
    Deadline deadline(60);
    for (const auto& c : cases) {
        // The files are removed before they are written again. Overwriting would keep what an
        // earlier case did to the file itself, such as the wider mode of the key, and writing to a
        // leftover FIFO would wait for a reader.
        for (const char* name : { "my-pubcert.pem", "my-prvkey.pem", "paypal_cert_pem.txt" })
            fs::remove(File(name));
        SetUp();
        c.change(FDir);
        const TRunResult run = Job({ "check" });
        EXPECT_EQ(run.ExitCode, 1) << c.what;
        const std::vector<std::string> lines = SplitLines(run.Out);
        // Has to stop the test when the counts differ, because the loop below uses the index of
        // one list for the other.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.what << ":\n" << run.Out;
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].starts_with(c.lines[i])) << c.what << ": " << lines[i];
        EXPECT_EQ(run.Err, "") << c.what;
    }
}

TEST_F(JobCheck, AJobIsCheckedAgainstPayPalsRulesWithTheFolderItsPagesAreMadeIn)
{
    // The yen takes no decimals, so the amount is the whole number 1500. This job passes all the
    // checks, and the refused one is derived from it by two changes.
    const std::string clean
        = "[Project Info]\r\nTotalItems=0\r\nPayPalUsername=seller@example.com\r\ncert_id=ABC1\r\n"
          "Location=JP\r\nshipping=0\r\nCurrency=JPY\r\nReturnUrl=https://example.com/ok\r\n"
          "CancelUrl=https://example.com/no\r\n\r\n[Product 0]\r\nName=Mug\r\nId=M1\r\nAmount=1500\r\n";
    WriteBytes(File("clean.vjb"), clean);
    EXPECT_EQ(Job({ "check", "--job", "clean.vjb" }).Out, "ready\n");
    std::string refused = clean;
    // The numbers 11 and 18 are the lengths of the texts being replaced. The first change gives a
    // yen amount decimals, the second leaves the username empty. Both must be reported in one run,
    // the setting before the product.
    refused.replace(refused.find("Amount=1500"), 11, "Amount=19.95");
    refused.replace(refused.find("seller@example.com"), 18, "");
    WriteBytes(File("refused.vjb"), refused);
    const TRunResult run = Job({ "check", "--job", "refused.vjb" });
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out,
        "error: the PayPal username (business) is empty: PayPal would not know whom to pay\n"
        "error: \"Mug\" (19.95): an amount with decimals, which JPY does not take\n");

    // PayPal's certificate of one site with pages posting to the other.
    struct Case {
        const char* commonName;
        bool sandbox;
        const char* line; // nullptr: ready
    };
    // The four cases cross the two kinds of certificate with the two sites. The job is the clean
    // one throughout, so a complaint can come only from the pair. The common name in the
    // certificate tells which site it belongs to.
    const Case cases[] = {
        { "sandbox_api", false,
            "error: paypal_cert_pem.txt is PayPal's sandbox certificate (CN=sandbox_api), but the "
            "pages post to the live site: download the live one, or set DODEDIZ_SANDBOX=1\n" },
        { "sandbox_api", true, nullptr },
        { "live_api", true,
            "error: paypal_cert_pem.txt is PayPal's live certificate (CN=live_api), but the pages post "
            "to the sandbox (DODEDIZ_SANDBOX=1): download the sandbox one\n" },
        { "live_api", false, nullptr },
    };
    for (const Case& c : cases) {
        WriteBytes(File("paypal_cert_pem.txt"), MakeIdentity(c.commonName).CertPem);
        std::vector<TEnvChange> env;
        // Without an entry here the variable stays cleared by Job(), and the pages post to the
        // live site.
        if (c.sandbox)
            env.emplace_back("DODEDIZ_SANDBOX", "1");
        const TRunResult checked = Job({ "check", "--job", "clean.vjb" }, env);
        EXPECT_EQ(checked.Out, c.line ? c.line : "ready\n") << c.commonName << " " << c.sandbox;
        EXPECT_EQ(checked.ExitCode, c.line ? 1 : 0);
    }
}

// The second product costs nothing, which check reports as an error with code 1. generate treats
// it as advice: it still makes the page, ends with code 0 and adds the finding below its usual
// closing text.
TEST_F(JobCheck, GenerateMakesThePagesAndItsFinalBoxSaysWhatPayPalWouldRefuse)
{
    WriteBytes(File("shop.vjb"),
        "[Project Info]\r\nTotalItems=1\r\nPayPalUsername=seller@example.com\r\ncert_id=ABC1\r\nLocation=US\r\n"
        "shipping=0\r\nCurrency=USD\r\nReturnUrl=https://example.com/ok\r\nCancelUrl=https://example.com/no\r\n\r\n"
        "[Product 0]\r\nName=Mug\r\nId=M1\r\nAmount=8.5\r\n\r\n[Product 1]\r\nName=Free\r\nId=F\r\nAmount=0\r\n");
    const TRunResult run = Job({ "generate", "shop.vjb" });
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(
        run.Out, "All Done !\n\nPayPal may refuse these pages:\nerror: an amount of zero or below: \"Free\" (0)\n");
    // The tool, as the page's maker, still makes it.
    EXPECT_TRUE(fs::exists(File("Free.htm")));
}

TEST_F(JobCheck, AnEncryptedKeyIsCheckedAndSignedWithThePassphraseFromTheEnvironment)
{
    const std::string passphrase = "correct horse battery";
    // Takes the place of the plain key that SetUp wrote. It is the same key in encrypted form, so
    // it still matches the certificate and the passphrase is the one thing that is new.
    WriteKeyFile(File("my-prvkey.pem"), EncryptedKeyPem(SellerIdentity().KeyPem, passphrase));
    WriteBytes(File("shop.vjb"), ShopJob);
    const std::vector<TEnvChange> env { { "DODEDIZ_KEY_PASSPHRASE", passphrase } };

    const TRunResult checked = Job({ "check" }, env);
    EXPECT_EQ(checked.ExitCode, 0) << checked.Out << checked.Err;
    EXPECT_EQ(checked.Out, "ready\n");
    // The window's batch: the tool makes the pages with the same passphrase.
    const TRunResult generated = Job({ "generate", "shop.vjb" }, env);
    EXPECT_EQ(generated.ExitCode, 0) << generated.Err;
    EXPECT_EQ(generated.Out, "All Done !\n");
    // Opens the page with PayPal's key, as the receiving side would, and looks at who signed it.
    // This proves that the tool really unlocked the seller's key; a closing text that reports
    // success would not.
    const TOpenedButton opened = OpenButtonPage(ReadBytes(File("Mug.htm")), PayPalIdentity(), SellerIdentity());
    EXPECT_EQ(opened.Error, "");
    EXPECT_EQ(opened.SignerPem, SellerIdentity().CertPem);
    // The passphrase must not turn up in anything the two commands print, neither in the results
    // nor in the messages.
    EXPECT_EQ((checked.Out + checked.Err + generated.Out + generated.Err).find(passphrase), std::string::npos);
}

#ifndef _WIN32 // the stand-in tool is a shell script
TEST_F(JobCheck, GenerateHandsTheKeysPassphraseToTheToolAndTheRestAppToNoProgram)
{
    // A Dodediz.exe of the seller's own in the working folder is the tool
    // the batch's lines start: it tells what it was handed, and makes the
    // page its last argument names.
    TempDir records;
    const std::string seen = records.File("environment");
    // The script writes its environment to a file outside the working folder. The empty loop walks
    // through the arguments and leaves the last one in "page", which is the file it then creates.
    // A later start overwrites the record, so the file shows the environment of the last one.
    WriteBytes(File("Dodediz.exe"),
        "#!/bin/sh\n/usr/bin/env > '" + seen + "'\nfor page; do :; done\necho '<p>page</p>' > \"$page\"\n");
    // The file is started as a program, and a newly written file normally lacks the right to be
    // executed.
    fs::permissions(File("Dodediz.exe"), fs::perms::owner_all);
    WriteBytes(File("shop.vjb"), ShopJob);
    const std::string keyLog = records.File("tls-keys");
    // SSLKEYLOGFILE is the usual name of the file into which TLS libraries write their session
    // keys. It is set here, along with the REST app's two values, to show that none of them
    // reaches the tool.
    const TRunResult run = Job({ "generate", "shop.vjb" },
        { { "DODEDIZ_KEY_PASSPHRASE", "correct horse battery" }, { "DODEDIZ_PAYPAL_CLIENT_ID", "client-of-the-shop" },
            { "DODEDIZ_PAYPAL_CLIENT_SECRET", "secret-9d41" }, { "SSLKEYLOGFILE", keyLog } });
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // The added line break lets the search below match a whole line even when the variable is the
    // first one in the record.
    const std::string environment = "\n" + ReadBytes(seen);
    EXPECT_NE(environment.find("\nDODEDIZ_KEY_PASSPHRASE=correct horse battery\n"), std::string::npos) << environment;
    // The first text is the common start of both variable names. The two values are searched for
    // as well, so that they would be found even if they were passed on under another name.
    for (const char* absent : { "DODEDIZ_PAYPAL_CLIENT_", "client-of-the-shop", "secret-9d41", "SSLKEYLOGFILE" })
        EXPECT_EQ(environment.find(absent), std::string::npos) << absent;
}
#endif

} // namespace
