// Helper process for the peer-death and broker tests: runs an echo device for the ID given on
// the command line (announced on the brokers of an initialisation string given as a second
// argument; a third names the addresses ICE gathers on, for the NAT lab), prints "ready" once it
// listens, and runs until it is killed (or 600 s pass, as long as the NAT lab lives, so a
// forgotten helper never lingers).
#include <unistd.h>

#include <cstdio>

#include "TestSupport.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        return 2;
    }
    pppptest::useLoopbackEnvironment();
    if (argc == 4) {
        setenv("VANTOR_PPPP_ICE_ADDRS", argv[3], 1);
    }
    pppptest::EchoDevice device(argv[1]);
    if (device.handle() < 0) {
        return 1;
    }
    if (argc >= 3 && PPPP_Device_UseServers(device.handle(), argv[2]) != 0) {
        return 3;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (int i = 0; i < 600; ++i) {
        sleep(1);
    }
    return 0;
}
