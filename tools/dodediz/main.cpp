// dodediz: makes one encrypted PayPal "Buy Now" page.
//
//   dodediz SELLER_CERT SELLER_KEY PAYPAL_CERT VARIABLES PAGE
//
// Each line of the window's Run.bat calls this once per product.

#include "TButtonTool.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    dodediz::encrypt::TButtonTool tool;
    std::string messages;
    int exitCode = tool.Run(std::vector<std::string>(argv, argv + argc), messages);
    std::fputs(messages.c_str(), stderr);
    return exitCode;
}
