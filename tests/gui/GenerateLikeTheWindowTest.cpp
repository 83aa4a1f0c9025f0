// `dodediz-job generate` against the window's Generate Buy Now Buttons on
// the same job, with the real interpreter and tool: the same batch file,
// the same pages once decrypted, the same final words.
#include "EncryptTestSupport.h"
#include "GuiTestSupport.h"

#include "job/TProject.h"
#include "ui/TForm1.h"

#include "TestSupport.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dodediz::test {
namespace {

namespace fs = std::filesystem;

// The pages of a folder: each one's text with its encrypted button taken
// out, and what PayPal reads in that button.
std::map<std::string, std::pair<std::string, std::vector<std::string>>> OpenedPages(const fs::path& folder)
{
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> pages;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".htm")
            continue;
        const std::string page = ReadBytes(entry.path().string());
        const std::string button = Between(page, "-----BEGIN PKCS7-----", "-----END PKCS7-----");
        std::string rest = page;
        if (const auto at = rest.find(button); !button.empty() && at != std::string::npos)
            rest.erase(at, button.size());
        const auto opened = OpenButtonPage(page, PayPalIdentity(), SellerIdentity());
        pages[entry.path().filename().string()]
            = { rest, opened.Error.empty() ? opened.Lines : std::vector { opened.Error } };
    }
    return pages;
}

std::string AsLines(QString text)
{
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n')).toStdString() + "\n";
}

class GenerateLikeTheWindow : public WindowTest {
protected:
    void SetUp() override
    {
        // These tests are registered only where the programs are built: one
        // that is missing is a fault, never a reason to skip.
        for (const char* program : { "dodediz-job", "dodediz-bat", "dodediz" })
            ASSERT_TRUE(fs::exists(BinDir() + "/" + program)) << program << " is not in " << BinDir();
        for (const fs::path& folder : { FWindowDir, FToolDir }) {
            fs::create_directory(folder);
            WriteBytes((folder / "my-pubcert.pem").string(), SellerIdentity().CertPem);
            WriteKeyFile((folder / "my-prvkey.pem").string(), SellerIdentity().KeyPem);
            WriteBytes((folder / "paypal_cert_pem.txt").string(), PayPalIdentity().CertPem);
        }
    }

    TempDir FDir;
    fs::path FWindowDir = FDir.Path() / "window";
    fs::path FToolDir = FDir.Path() / "tool";
};

TEST_F(GenerateLikeTheWindow, TheSameBatchPagesAndWords)
{
    CurrentDir here(FWindowDir);
    Form().ShowSettings({ "seller@example.com", "CERT42", "IT", true, "EUR", "https://example.com/thanks",
        "https://example.com/cancel" });
    // Two names that make one page, an apostrophe the pages lose, a
    // percent sign the batch doubles.
    for (const char* name : { "Red/Mug", "Bob's cap", "Red Mug", "Caf\xC3\xA9 50% off" })
        Add(name, "ID-1", "19.95");
    Dialogs().FileAnswers.push_back(QString::fromStdString((FDir.Path() / "job.vjb").string()));
    Form().ButtonSaveJob->click();

    struct Case {
        const char* what;
        bool withCertificate;
    };
    for (const Case c : { Case { "every file there", true }, Case { "no certificate", false } }) {
        SCOPED_TRACE(c.what);
        if (!c.withCertificate) {
            for (const fs::path& folder : { FWindowDir, FToolDir })
                fs::remove(folder / "my-pubcert.pem");
        }
        Dialogs().Boxes.clear();
        Form().ButtonGenerateBuyNowButtons->click();
        WaitForRun();
        ASSERT_EQ(Messages().size(), 1);
        const QString box = Messages()[0];

        const auto tool = RunProgram(
            { BinDir() + "/dodediz-job", "generate", (FDir.Path() / "job.vjb").string(), "--folder", "tool" },
            FDir.Path().string());
        EXPECT_EQ(ReadBytes((FToolDir / "Run.bat").string()), ReadBytes((FWindowDir / "Run.bat").string()));
        EXPECT_EQ(ReadBytes((FToolDir / "Run.log").string()), ReadBytes((FWindowDir / "Run.log").string()));
        if (c.withCertificate) {
            EXPECT_EQ(tool.ExitCode, 0);
            EXPECT_EQ(tool.Out, AsLines(box));
            EXPECT_EQ(tool.Err, "") << "no bar when standard error is no terminal";
            EXPECT_NE(tool.Out.find("\"Red Mug.htm\" was made by 2 products"), std::string::npos) << tool.Out;
            const auto pages = OpenedPages(FWindowDir);
            EXPECT_EQ(pages.size(), 3u);
            EXPECT_EQ(OpenedPages(FToolDir), pages);
        } else {
            ASSERT_TRUE(box.endsWith(ErrorBoxTail())) << box.toStdString();
            EXPECT_EQ(tool.ExitCode, 1);
            EXPECT_EQ(tool.Out, "");
            EXPECT_EQ(tool.Err, "dodediz-job: " + AsLines(box.chopped(ErrorBoxTail().size())));
            EXPECT_NE(tool.Err.find("my-pubcert.pem"), std::string::npos) << "the tool's line: " << tool.Err;
        }
    }
}

// On a terminal, standard error shows the bar of pages done, full at the
// end of the batch and wiped before the final words.
TEST_F(GenerateLikeTheWindow, OnATerminalABarShowsThePagesDone)
{
    WriteBytes((FToolDir / "job.vjb").string(),
        "[Project "
        "Info]\r\nTotalItems=2\r\nPayPalUsername=seller@example.com\r\ncert_id=C1\r\nLocation=US\r\nshipping="
        "0\r\nCurrency=USD\r\nReturnUrl=https://example.com/thanks\r\nCancelUrl=https://example.com/cancel\r\n\r\n"
        "[Product 0]\r\nName=A\r\nId=1\r\nAmount=1\r\n\r\n[Product 1]\r\nName=B\r\nId=2\r\nAmount=2\r\n\r\n"
        "[Product 2]\r\nName=C\r\nId=3\r\nAmount=3\r\n");
    const std::string program = BinDir() + "/dodediz-job";
    const std::string out = (FDir.Path() / "out").string();
    Deadline deadline(60);
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Standard output to a file: only standard error is the terminal.
        const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (file < 0 || ::dup2(file, STDOUT_FILENO) < 0 || ::chdir(FToolDir.c_str()) != 0)
            ::_exit(126);
        ::execl(program.c_str(), "dodediz-job", "generate", "job.vjb", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string shown;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got <= 0)
            break; // EIO once the child has closed the terminal
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(terminal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
    EXPECT_NE(shown.find("\r[" + std::string(30, '#') + "] 3 of 3 pages"), std::string::npos) << shown;
    EXPECT_TRUE(shown.ends_with("\r\033[K")) << shown;
    EXPECT_EQ(ReadBytes(out), "All Done !\n");
}

} // namespace
} // namespace dodediz::test
