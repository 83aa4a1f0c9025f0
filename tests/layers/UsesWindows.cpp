// Compiled against the include root of the application layer and of the
// program's entry: only the entry sees the windows.
#include "ui/RunMainWindow.h"
