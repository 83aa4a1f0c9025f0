/*
 * Runs a batch in a fresh folder and turns what it leaves into text, so that runs in different
 * modes can be compared with ==. RunBatchIn lets the caller fill the folder, starts the
 * interpreter there and hands the folder to DescribeFolder, which walks the tree and opens
 * encrypted pages with the test identities. Differences then tells where two outcomes part, and
 * relies on the sorted file lists that DescribeFolder returns.
 */
#include "BatchComparison.h"

#include "EncryptTestSupport.h"
#include "TestSupport.h"

#include <algorithm>
#include <functional>
#include <sstream>

#include <sys/stat.h>

namespace dodediz::test {

namespace fs = std::filesystem;

namespace {

// Made at the first call and kept, so the key PrepareSellerFolder writes and the certificate
// SignerName looks for belong to one identity.
const TTestIdentity& OtherIdentity()
{
    static const TTestIdentity identity = MakeIdentity("Someone else - TEST ONLY");
    return identity;
}

std::string SignerName(const std::string& pem)
{
    if (pem == SellerIdentity().CertPem)
        return "seller";
    if (pem == OtherIdentity().CertPem)
        return "someone else";
    return pem.empty() ? "none" : "unknown";
}

// A page without its encrypted value, which differs at every run, and what
// PayPal reads out of that value.
std::string DescribePage(const std::string& page)
{
    // DescribeEntries calls this just for bytes that hold the same text, so the search for the
    // start succeeds; keep the two literals alike.
    const std::string open = "name=\"encrypted\" value=\"";
    const auto start = page.find(open);
    const auto end = page.find('"', start + open.size());
    // The frame by its hash: the pages compare as a whole, the report stays short.
    std::ostringstream text;
    // std::hash promises equal results only within one execution of a program, so compare
    // descriptions made in the same process and don't store them.
    text << "page frame " << std::hex << std::hash<std::string>()(page.substr(0, start) + page.substr(end));
    const auto opened = OpenButtonPage(page, PayPalIdentity(), SellerIdentity(), false);
    // The failure becomes part of the description: two runs whose pages fail to open in the same
    // way still compare as equal.
    if (!opened.Error.empty())
        return text.str() + " | cannot open: " + opened.Error;
    text << " | signer " << SignerName(opened.SignerPem);
    for (const auto& line : opened.Lines)
        text << " | " << line;
    return text.str();
}

} // namespace

std::string TBatchMode::Name() const
{
    return Jobs == 0 ? "as programs" : "in process at " + std::to_string(Jobs);
}

void PrepareSellerFolder(const fs::path& dir)
{
    WriteBytes((dir / "my-pubcert.pem").string(), SellerIdentity().CertPem);
    WriteKeyFile((dir / "my-prvkey.pem").string(), SellerIdentity().KeyPem);
    WriteKeyFile((dir / "other-key.pem").string(), OtherIdentity().KeyPem);
    WriteBytes((dir / "paypal_cert_pem.txt").string(), PayPalIdentity().CertPem);
}

namespace {

// Entries by lstat only: links (also links in a loop) are described, never
// followed.
void DescribeEntries(const fs::path& root, const fs::path& dir, std::vector<std::string>& files)
{
    for (const auto& entry : fs::directory_iterator(dir)) {
        const fs::path& path = entry.path();
        struct stat st { };
        if (lstat(path.c_str(), &st) != 0)
            continue;
        std::ostringstream line;
        // The path is relative to the root, so the differing names of two work folders don't count
        // as a difference. A key file's line begins "my-prvkey.pem mode 600: ".
        line << path.lexically_relative(root).string() << " mode " << std::oct << (st.st_mode & 07777) << std::dec
             << ": ";
        if (S_ISLNK(st.st_mode)) {
            line << "link to " << fs::read_symlink(path).string();
        } else if (S_ISDIR(st.st_mode)) {
            line << "folder";
            DescribeEntries(root, path, files);
        } else if (S_ISREG(st.st_mode)) {
            const std::string bytes = ReadBytes(path.string());
            line << (bytes.find("name=\"encrypted\" value=\"") != std::string::npos ? DescribePage(bytes) : bytes);
        } else {
            line << "other file type";
        }
        files.push_back(line.str());
    }
}

} // namespace

std::vector<std::string> DescribeFolder(const fs::path& dir)
{
    std::vector<std::string> files;
    DescribeEntries(dir, dir, files);
    // A directory iterator gives entries in no particular order, and set_difference in Differences
    // needs sorted input.
    std::sort(files.begin(), files.end());
    return files;
}

TBatchOutcome RunBatchIn(
    const TBatchMode& mode, const std::string& batch, const std::function<void(const fs::path&)>& prepare)
{
    // The interpreter's copy goes into a folder of its own, as anything extra in the work folder
    // would appear among the outcome's files.
    TempDir work, solo;
    std::string interpreter = BinDir() + "/dodediz-bat";
    if (mode.Jobs == 0) {
        fs::copy_file(interpreter, solo.Path() / "dodediz-bat");
        interpreter = (solo.Path() / "dodediz-bat").string();
    }
    prepare(work.Path());
    WriteBytes(work.File("Run.bat"), batch);
    // DODEDIZ_JOBS is at least 1: Jobs 0 passes "1", Jobs 4 passes "4".
    const auto result = RunProgram({ interpreter, "Run.bat" }, work.Path().string(),
        { { "PATH", BinDir() + ":/usr/bin:/bin" }, { "DODEDIZ_JOBS", std::to_string(std::max(mode.Jobs, 1)) },
            { "DODEDIZ_KEY_PASSPHRASE", std::nullopt }, { "DODEDIZ_SANDBOX", std::nullopt },
            { "DODEDIZ_PROGRESS_FD", std::nullopt } });
    TBatchOutcome outcome;
    outcome.ExitCode = result.ExitCode;
    outcome.Out = result.Out;
    outcome.Err = result.Err;
    outcome.Files = DescribeFolder(work.Path());
    return outcome;
}

std::string Differences(const TBatchOutcome& expected, const TBatchOutcome& actual)
{
    std::ostringstream text;
    if (expected.ExitCode != actual.ExitCode)
        text << "exit code " << expected.ExitCode << " against " << actual.ExitCode << "\n";
    if (expected.Out != actual.Out)
        text << "output:\n" << expected.Out << "against:\n" << actual.Out;
    if (expected.Err != actual.Err)
        text << "error output:\n" << expected.Err << "against:\n" << actual.Err;
    std::vector<std::string> onlyExpected, onlyActual;
    // A file that both runs left but with other bytes or another mode is in both results, once
    // with each description.
    std::set_difference(expected.Files.begin(), expected.Files.end(), actual.Files.begin(), actual.Files.end(),
        std::back_inserter(onlyExpected));
    std::set_difference(actual.Files.begin(), actual.Files.end(), expected.Files.begin(), expected.Files.end(),
        std::back_inserter(onlyActual));
    for (const auto& file : onlyExpected)
        text << "only line by line: " << file << "\n";
    for (const auto& file : onlyActual)
        text << "only here: " << file << "\n";
    // Enough to see the difference; a whole batch of them is too much.
    std::string report = text.str();
    if (report.size() > 6000)
        report = report.substr(0, 6000) + "...\n";
    return report;
}

} // namespace dodediz::test
