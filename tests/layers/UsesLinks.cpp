// Compiled against the include roots of the application layer and of the
// windows: the windows see the Payment Links, the application layer does not.
#include "links/TLinkPlan.h"
