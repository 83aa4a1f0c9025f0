// Peak memory of the encryption tool making one page whose item name is
// huge, inside this process as the batch interpreter runs it (a program
// cannot get an argument of more than 128 KiB from the system).
//
//   tool-line-memory FOLDER [MB]
//
// FOLDER holds my-pubcert.pem, my-prvkey.pem and paypal_cert_pem.txt (see
// scripts/make-demo.sh); the page is written there as Big.htm. Prints the
// peak resident memory before the run (the arguments themselves) and after
// it, and what the run added over the value's size.

#include "TButtonTool.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

long PeakKiB()
{
    struct rusage usage { };
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || chdir(argv[1]) != 0) {
        std::fprintf(stderr, "usage: tool-line-memory FOLDER [MB]\n");
        return 2;
    }
    const std::size_t megabytes = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 100;
    const std::size_t size = megabytes << 20;

    std::vector<std::string> args { "dodediz", "my-pubcert.pem", "my-prvkey.pem", "paypal_cert_pem.txt", "",
        "Big.htm" };
    std::string& variables = args[4];
    variables.reserve(size + 400);
    variables.append("cmd=_xclick,business=seller-test-only@example.com,item_name=");
    variables.append(size, 'x');
    variables.append(",item_number=B-1,amount=2.5,currency_code=USD,lc=US,cert_id=TESTONLYCERTID,no_shipping=1,"
                     "no_note=1,return= https://example.com/thanks,cancel_return=https://example.com/cancel,"
                     "bn=PP-BuyNowBF");
    const long before = PeakKiB();

    dodediz::encrypt::TButtonTool tool;
    std::string messages;
    const int code = tool.Run(args, messages);
    const long after = PeakKiB();
    std::fputs(messages.c_str(), stderr);
    if (code != 0)
        return code;
    const double valueKiB = static_cast<double>(size) / 1024;
    std::printf("item_name %zu MiB: peak %ld KiB before the run, %ld KiB after; the run added %.2f times the "
                "value's size, the whole peak is %.2f times it\n",
        megabytes, before, after, static_cast<double>(after - before) / valueKiB,
        static_cast<double>(after) / valueKiB);
    return 0;
}
