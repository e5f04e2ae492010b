// The entry point of the Vestrel program.
#include "shell/app/VestrelApp.h"

wxIMPLEMENT_APP(CVestrelApp);
