#include "CVantorApp.h"

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds only: the session bus connection (desktop notifications, the tray, the
// platform plugin) keeps libdbus's and Qt D-Bus's objects until the process ends; they are not
// ours, and a leak report would turn every clean exit into a failure.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libQt6DBus.so\n";
}
#endif

int main(int argc, char** argv) {
    return vantor::client::CVantorApp::Run(argc, argv);
}
