// Loads job files with the program's own reader, as Load Job does, and says
// for each whether it loaded:
//
//   dodediz-job-probe FILE...   prints "FILE: N products" or "FILE: ERROR"
//                               per file; exits 1 when one did not load
#include "FakeJobWindow.h"
#include "base/EDodedizError.h"
#include "job/TProject.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    int result = 0;
    for (int i = 1; i < argc; ++i) {
        dodediz::TProject job;
        dodediz::test::FakeJobWindow window;
        try {
            job.LoadFromFile(argv[i], window);
            if (static_cast<std::size_t>(job.ProductCount()) != window.Lines.size())
                throw std::runtime_error("the list does not show every product");
            std::printf("%s: %d products\n", argv[i], job.ProductCount());
        } catch (const dodediz::EDodedizError& error) {
            std::printf("%s: %s\n", argv[i], error.Message().c_str());
            result = 1;
        } catch (const std::exception& error) {
            std::printf("%s: %s\n", argv[i], error.what());
            result = 1;
        }
    }
    return result;
}
