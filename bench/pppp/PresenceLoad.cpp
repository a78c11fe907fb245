// Idle devices on a signalling broker, for measuring what each costs the broker: N MQTT 5
// connections that sign in as a device does (last will "offline", retained "online", a QoS 1
// subscription to the device's offer topic) and then sit idle, sending their keep-alives as
// devices do (every 5 s, as DevicePresence does, unless KEEPALIVE is given). All on one thread.
// Usage: pppp_presence_load N HOST PORT USER PASSWORD SECONDS [KEEPALIVE]
// Prints "connected N" once all are in, then stays SECONDS and leaves.
#include <mosquitto.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 7 && argc != 8) {
        std::fprintf(stderr,
                     "usage: pppp_presence_load N HOST PORT USER PASSWORD SECONDS [KEEPALIVE]\n");
        return 2;
    }
    const int keepAlive_s = argc == 8 ? std::atoi(argv[7]) : 5;  // the devices' own interval
    const int n = std::atoi(argv[1]);
    const int port = std::atoi(argv[3]);
    const int seconds = std::atoi(argv[6]);
    if (n < 1 || n > 20000 || port < 1 || port > 65535 || seconds < 0 || seconds > 3600 ||
        keepAlive_s < 5 || keepAlive_s > 3600) {
        return 2;
    }
    mosquitto_lib_init();
    std::vector<mosquitto*> clients;
    for (int i = 0; i < n; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "LOAD%06d", i);
        std::string state = std::string("p2p/v1/dev/") + id + "/state";
        std::string in = std::string("p2p/v1/dev/") + id + "/in";
        mosquitto* m = mosquitto_new(id, true, nullptr);
        mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
        mosquitto_username_pw_set(m, argv[4], argv[5]);
        mosquitto_will_set_v5(m, state.c_str(), 7, "offline", 1, true, nullptr);
        if (mosquitto_connect(m, argv[2], port, keepAlive_s) != MOSQ_ERR_SUCCESS) {
            std::fprintf(stderr, "connect %d failed\n", i);
            return 1;
        }
        mosquitto_subscribe(m, nullptr, in.c_str(), 1);
        mosquitto_publish(m, nullptr, state.c_str(), 6, "online", 1, true);
        clients.push_back(m);
        for (int k = 0; k < 3; ++k) {
            mosquitto_loop(m, 0, 1);
        }
    }
    // Let every CONNACK, SUBACK and PUBACK come in.
    for (int round = 0; round < 20; ++round) {
        for (mosquitto* m : clients) {
            mosquitto_loop(m, 0, 1);
        }
    }
    std::printf("connected %d\n", n);
    std::fflush(stdout);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        for (mosquitto* m : clients) {
            mosquitto_loop(m, 0, 1);  // sends each connection's keep-alive when it is due
        }
        struct pollfd none = {-1, 0, 0};
        poll(&none, 0, 500);
    }
    for (mosquitto* m : clients) {
        mosquitto_disconnect(m);
        mosquitto_destroy(m);
    }
    return 0;
}
