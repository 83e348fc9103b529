#pragma once

// The workspace API is exported for the host app and the tests; the mv* functions are
// exported with C linkage so the plug-in can find them with dlsym.
#define MORVANEHOST_EXPORT __attribute__((visibility("default")))
