// A differential fuzzer of the batch interpreter: random batches of our
// tool's lines and of other programs' lines (cp, mv, rm, ln -s, touch -r,
// chmod) over a few names that reach the same files in different ways
// (pages that are also key names, links to keys, names differing in
// letter case, names ending in a backslash), each run line by line as
// programs and in process at 1, 2 and 8 workers in a fresh copy of the
// same folder. Every run must leave the same files (list, modes, links,
// decrypted pages and their signer), the same error lines in the same
// order and the same exit code. On a difference it prints the seed and the
// batch and fails.
//
//   differential_batch [--seed N] [--batches N | --seconds N]
//
// Needs DODEDIZ_BIN_DIR (the build's programs) and the openssl tool.
#include "BatchComparison.h"
#include "EncryptTestSupport.h"
#include "TestSupport.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

using namespace dodediz::test;
namespace fs = std::filesystem;

namespace {

void PrepareFuzzFolder(const fs::path& dir)
{
    PrepareSellerFolder(dir);
    fs::create_symlink("my-prvkey.pem", dir / "kl.pem");
    fs::create_symlink("other-key.pem", dir / "ko.pem");
    fs::create_directory(dir / "sub");
    fs::create_symlink("sub", dir / "dl");
    fs::create_symlink("../my-prvkey.pem", dir / "sub" / "key.pem");
    WriteBytes((dir / "Page.htm").string(), "an old page\n");
    WriteBytes((dir / "Mug\\").string(), "an old mug\n");
}

class TBatchMaker {
public:
    explicit TBatchMaker(std::uint64_t seed)
        : FRandom(seed)
    {
    }

    std::string Batch()
    {
        std::string batch;
        const int lines = Pick(4, 24);
        for (int i = 0; i < lines; ++i)
            batch += (Pick(0, 99) < 70 ? ToolLine(i) : OtherLine()) + "\r\n";
        return batch;
    }

private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }

    template<std::size_t N> const char* From(const char* const (&names)[N])
    {
        return names[static_cast<std::size_t>(Pick(0, static_cast<int>(N) - 1))];
    }

    static std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

    // Names of keys, pages and links, several of them one file.
    const char* Name()
    {
        static const char* const names[] = { "my-prvkey.pem", "kl.pem", "ko.pem", "other-key.pem", "Page.htm",
            "page.htm", "PAGE.htm", "Mug\\", "./Mug\\", "mug\\", "sub/../Page.htm", "sub/Page.htm", "Dodediz.exe",
            "missing.pem", "sub", "dl", "dl/Page.htm", "dl/../kl.pem" };
        return From(names);
    }

    std::string ToolLine(int index)
    {
        static const char* const programs[] = { "Dodediz.exe", "dodediz", "DODEDIZ.EXE" };
        static const char* const keys[] = { "my-prvkey.pem", "my-prvkey.pem", "kl.pem", "kl.pem", "other-key.pem",
            "ko.pem", "Page.htm", "Mug\\", "dl/../kl.pem", "dl/key.pem" };
        static const char* const pages[]
            = { "Page.htm", "page.htm", "PAGE.htm", "Mug\\", "./Mug\\", "mug\\", "sub/../Page.htm", "sub/Page.htm",
                  "dl/Page.htm", "my-prvkey.pem", "kl.pem", "Dodediz.exe", "One.htm", "One.htm" };
        const std::string cert = Pick(0, 9) == 0 ? "missing.pem" : "my-pubcert.pem";
        const std::string business = Pick(0, 9) == 0 ? "" : "business=seller@example.com,";
        const std::string variables
            = "cmd=_xclick," + business + "item_name=V" + std::to_string(index) + ",amount=1.5,cert_id=C1";
        return std::string(From(programs)) + " " + cert + " " + Quoted(From(keys)) + " paypal_cert_pem.txt "
            + Quoted(variables) + " " + Quoted(From(pages));
    }

    std::string OtherLine()
    {
        switch (Pick(0, 5)) {
        case 0:
            return "cp " + Quoted(Name()) + " " + Quoted(Name());
        case 1:
            return "mv " + Quoted(Name()) + " " + Quoted(Name());
        case 2:
            return "rm -f " + Quoted(Name());
        case 3:
            return "ln -sf " + Quoted(Name()) + " " + Quoted(Name());
        case 4:
            return "touch -r " + Quoted(Name()) + " " + Quoted(Name());
        default: {
            static const char* const modes[] = { "600", "644", "400", "000", "755" };
            return std::string("chmod ") + From(modes) + " " + Quoted(Name());
        }
        }
    }

    std::mt19937_64 FRandom;
};

// Whether the batch of this seed runs alike everywhere; prints it if not.
bool SameEverywhere(std::uint64_t seed)
{
    const std::string batch = TBatchMaker(seed).Batch();
    const TBatchOutcome expected = RunBatchIn({ 0 }, batch, PrepareFuzzFolder);
    for (int jobs : { 1, 2, 8 }) {
        const TBatchMode mode { jobs };
        const std::string differences = Differences(expected, RunBatchIn(mode, batch, PrepareFuzzFolder));
        if (!differences.empty()) {
            std::cout << "seed " << seed << ": line by line and " << mode.Name() << " differ\nbatch:\n"
                      << batch << "differences:\n"
                      << differences << std::flush;
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t seed = 1;
    long batches = 30;
    long seconds = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const long value = std::strtol(argv[i + 1], nullptr, 10);
        if (option == "--seed")
            seed = static_cast<std::uint64_t>(value);
        else if (option == "--batches")
            batches = value;
        else if (option == "--seconds")
            seconds = value;
        else {
            std::cerr << "usage: differential_batch [--seed N] [--batches N | --seconds N]\n";
            return 2;
        }
    }
    try {
        const auto start = std::chrono::steady_clock::now();
        auto goOn = [&](long done) {
            if (seconds > 0)
                return std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds);
            return done < batches;
        };
        long done = 0;
        for (; goOn(done); ++done) {
            if (!SameEverywhere(seed + static_cast<std::uint64_t>(done)))
                return 1;
        }
        std::cout << done << " batches from seed " << seed << " ran alike line by line and in process\n";
        return 0;
    } catch (const std::exception& error) {
        std::cout << "cannot run the batches: " << error.what() << "\n";
        return 1;
    }
}
