// Saves a made-up job through the core, for scripts/fault-kill-save.sh,
// which kills it at random moments of the save.
//
//   fault_save_job FILE PRODUCTS KIND
//
// KIND ("old" or "new") sets the names, identifiers, amounts and settings,
// so that the two jobs differ in every product. Prints "saving" once the job
// is built and the save begins, then "saved MICROSECONDS" when it is done.

#include "FakeJobWindow.h"
#include "job/TProduct.h"
#include "job/TProject.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

namespace {

using TQuietWindow = dodediz::test::FakeJobWindow;

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FILE PRODUCTS KIND\n", argv[0]);
        return 2;
    }
    const std::string fileName = argv[1];
    const int count = std::stoi(argv[2]);
    const std::string kind = argv[3];

    dodediz::TProject job;
    for (int i = 0; i < count; ++i) {
        job.AddProduct(std::make_unique<dodediz::TProduct>(kind + " product number " + std::to_string(i),
            kind + "-" + std::to_string(i * 7), (kind == "old" ? 1.25 : 19.95) + i));
    }
    TQuietWindow window;
    window.Settings = { kind + "@example.com", "CERT-" + kind, "US", kind == "new", "EUR",
        "https://example.com/" + kind + "/ok", "https://example.com/" + kind + "/cancel" };

    std::printf("saving\n");
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    try {
        job.SaveToFile(fileName, window);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const auto elapsed
        = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::printf("saved %lld\n", static_cast<long long>(elapsed.count()));
    return 0;
}
