// Compiled against the include root of each layer by the layering tests:
// the generate layer sees its own header, the job layer below must not.
#include "generate/PaymentCommandLine.h"
