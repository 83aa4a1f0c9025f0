#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace dodediz::test {

// What one run of a batch left: the interpreter's exit code and output,
// and the working folder described file by file (type, mode, a link's
// target, a page's frame with its decrypted lines and signer, any other
// file's bytes), so that two runs compare as a whole.
struct TBatchOutcome {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
    std::vector<std::string> Files;

    bool operator==(const TBatchOutcome&) const = default;
};

// How a batch runs: line by line as programs (a copy of the interpreter
// alone in a folder, which finds our tool in PATH as any other program), or
// in process at a number of workers.
struct TBatchMode {
    int Jobs = 0; // 0: as programs
    std::string Name() const;
};

// Runs `batch` as Run.bat in a fresh folder that `prepare` fills.
TBatchOutcome RunBatchIn(
    const TBatchMode& mode, const std::string& batch, const std::function<void(const std::filesystem::path&)>& prepare);

// The folder as TBatchOutcome describes it.
std::vector<std::string> DescribeFolder(const std::filesystem::path& dir);

// The lines where two outcomes differ, empty when they agree.
std::string Differences(const TBatchOutcome& expected, const TBatchOutcome& actual);

// The seller's files: my-pubcert.pem, my-prvkey.pem (mode 600),
// paypal_cert_pem.txt, and other-key.pem, a key of someone else.
void PrepareSellerFolder(const std::filesystem::path& dir);

} // namespace dodediz::test
