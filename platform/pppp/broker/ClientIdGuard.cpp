// mosquitto 2 plugin: refuses a sign-in whose client ID is not bound to its account (see
// ClientIdRule.h), before the broker would hand that ID's session to the newcomer. It decides
// nothing about passwords: an allowed ID defers to the broker's own password file.
//
//   plugin /usr/lib/vantor/vantor_mqtt_guard.so
//   plugin_opt_service_accounts watcher
//
// The broker calls it on its own thread only.
#include <mosquitto.h>
#include <mosquitto_broker.h>
#include <mosquitto_plugin.h>

#include <cstring>
#include <string>
#include <vector>

#include "ClientIdRule.h"

namespace {

struct GuardState {
    std::vector<std::string> serviceAccounts;
};

mosquitto_plugin_id_t* g_id = nullptr;
GuardState g_state;

int onBasicAuth(int, void* eventData, void* userdata) {
    auto* ev = static_cast<mosquitto_evt_basic_auth*>(eventData);
    auto* state = static_cast<GuardState*>(userdata);
    const char* id = mosquitto_client_id(ev->client);
    const std::string clientId = id != nullptr ? id : "";
    const std::string user = ev->username != nullptr ? ev->username : "";
    if (vantor::pppp::broker::ClientIdAllowed(clientId, user, state->serviceAccounts)) {
        return MOSQ_ERR_PLUGIN_DEFER;
    }
    mosquitto_log_printf(MOSQ_LOG_NOTICE, "vantor guard: refused client ID '%s' for account '%s'",
                         clientId.c_str(), user.c_str());
    return MOSQ_ERR_AUTH;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int mosquitto_plugin_version(int count,
                                                                    const int* versions) {
    for (int i = 0; i < count; ++i) {
        if (versions[i] == 5) {
            return 5;
        }
    }
    return -1;
}

__attribute__((visibility("default"))) int mosquitto_plugin_init(mosquitto_plugin_id_t* id,
                                                                 void** userdata,
                                                                 mosquitto_opt* options,
                                                                 int optionCount) {
    g_id = id;
    g_state = GuardState{};
    for (int i = 0; i < optionCount; ++i) {
        if (options[i].key != nullptr && options[i].value != nullptr &&
            std::strcmp(options[i].key, "service_accounts") == 0) {
            g_state.serviceAccounts = vantor::pppp::broker::SplitAccountList(options[i].value);
        }
    }
    *userdata = &g_state;
    return mosquitto_callback_register(id, MOSQ_EVT_BASIC_AUTH, onBasicAuth, nullptr, &g_state);
}

__attribute__((visibility("default"))) int mosquitto_plugin_cleanup(void*, mosquitto_opt*, int) {
    if (g_id != nullptr) {
        mosquitto_callback_unregister(g_id, MOSQ_EVT_BASIC_AUTH, onBasicAuth, nullptr);
    }
    g_id = nullptr;
    return MOSQ_ERR_SUCCESS;
}

}  // extern "C"
