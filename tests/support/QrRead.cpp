// dodediz-qr-read FILE...: the text of every QR code a real reader finds in
// each picture (PNG, or SVG), one line each, for the scripts' checks.
#include "QrReader.h"

#include <cstdio>
#include <exception>

int main(int argc, char* argv[])
{
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        try {
            for (const std::string& text : dodediz::test::ReadQrCodesOfFile(argv[i]))
                std::printf("%s\n", text.c_str());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "dodediz-qr-read: %s\n", error.what());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
