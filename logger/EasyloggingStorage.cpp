// The one translation unit that holds easylogging++'s global storage.
#include <easylogging++.h>

INITIALIZE_EASYLOGGINGPP
