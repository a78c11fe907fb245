// Texts of request syntax through the library's exports to the device simulator, over P2P
// and over TCP/HTTP: each arrives as the one value it is, byte for byte (what the simulator
// decoded is read back as hex), injects nothing into the other settings, and a password of
// such characters logs in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "ClientProbe.h"
#include "DevsimChild.h"
#include "darvel.h"
#include "tests/protocol/HostileTexts.h"

namespace {

std::string Hex(const std::string& s) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0x0F]);
    }
    return out;
}

class DarvelHostileText : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        setenv("VANTOR_PPPP_DISCOVERY_MS", "400", 1);
        device_net_work_init(nullptr);
        devId_ = "VHTX" + std::to_string(100000 + getpid() % 800000) + "SIMAA";
        ASSERT_TRUE(sim_.Start("id=" + devId_ + ",user=admin,password=pw,httpPort=0"));
        ASSERT_GT(sim_.http_port(), 0);
    }
    void TearDown() override {
        for (int id : open_) {
            device_net_work_stop(id);
            device_net_work_destroyInstance(id);
        }
    }
    int Open(ClientProbe& probe, const char* password) {
        const bool p2p = GetParam() == DARVEL_KIND_P2P;
        int id = device_net_work_createInstanceEx("admin", password, p2p ? devId_.c_str() : "",
                                                  p2p ? "" : "127.0.0.1",
                                                  p2p ? 0 : sim_.http_port(), GetParam());
        EXPECT_GE(id, 0);
        if (id < 0) {
            return id;
        }
        open_.push_back(id);
        probe.attach(id);
        EXPECT_EQ(device_net_work_start(id), 1);
        if (p2p) {
            EXPECT_TRUE(probe.waitEvent(DARVEL_EVENT_ONLINE, 30000));
        }
        return id;
    }
    // What the simulator decoded for `key` in the last request that carried it, as hex.
    std::string Received(const std::string& key) {
        const std::string a = sim_.Command("get " + devId_ + " received:" + key);
        return a.rfind("ok ", 0) == 0 ? a.substr(3, a.find_last_not_of("\r\n") - 2) : a;
    }
    std::string Setting(const std::string& key) {
        const std::string a = sim_.Command("get " + devId_ + " " + key);
        return a.size() > 3 ? a.substr(3, a.find_last_not_of("\r\n") - 2) : std::string();
    }
    // Polls the simulator (which cannot signal the test) until the value arrived.
    bool Arrives(const std::string& key, const std::string& value) {
        return Eventually([&] { return Received(key) == Hex(value); });
    }
    bool Stored(const std::string& key, const std::string& value) {
        return Eventually([&] { return Setting(key) == value; });
    }
    template <typename F>
    bool Eventually(F done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // The device answers a query: the account was accepted.
    bool Answers(ClientProbe& probe, int id) {
        if (device_net_work_get_param(id, DARVEL_GET_STATUS) != 1) {
            return false;
        }
        return probe.waitFor(
            [&] {
                for (auto& d : probe.data) {
                    if (d.first == DARVEL_GET_STATUS) {
                        return true;
                    }
                }
                return false;
            },
            20000);
    }

    std::string devId_;
    vantor::test::DevsimChild sim_;
    std::vector<int> open_;
};

TEST_P(DarvelHostileText, TextsArriveWholeAndInjectNothing) {
    ClientProbe probe;
    const int id = Open(probe, "pw");
    ASSERT_GE(id, 0);
    ASSERT_TRUE(Answers(probe, id));
    std::vector<std::string> texts = vantor::test::HostileTexts();
    texts.push_back(vantor::test::HostileFill(sizeof(DarvelAliasRecord::alias) - 1));
    for (const std::string& v : texts) {
        SCOPED_TRACE(v);
        DarvelAliasRecord alias{};
        memcpy(alias.alias, v.data(), v.size());
        ASSERT_EQ(device_net_work_set_param(id, DARVEL_SET_ALIAS, &alias, sizeof alias), 1);
        EXPECT_TRUE(Arrives("alias", v)) << Received("alias");
    }
    // An FTP password and user (the short login form).
    DarvelFtpRecord ftp{};
    strcpy(ftp.pwd, "ftp&pass word");
    strcpy(ftp.user, "a&user3=mallory&pwd3=owned");
    ASSERT_EQ(device_net_work_set_param(id, DARVEL_SET_FTP, &ftp, sizeof ftp), 1);
    EXPECT_TRUE(Stored("ftp_pwd", "ftp&pass word")) << Setting("ftp_pwd");
    EXPECT_TRUE(Stored("ftp_user", "a&user3=mallory&pwd3=owned"));
    // Nothing of the texts became a parameter of its own.
    EXPECT_EQ(Setting("user3_name"), "admin");
    EXPECT_EQ(Setting("user3_pwd"), "pw");
    EXPECT_EQ(Received("user3"), "-");
    EXPECT_EQ(Received("x"), "-");
    // A Wi-Fi key at full width, last: the device leaves the network to join the new one.
    DarvelWifiRecord wifi{};
    const std::string key = vantor::test::HostileFill(sizeof wifi.wpaPsk - 1);
    memcpy(wifi.wpaPsk, key.data(), key.size());
    strcpy(wifi.ssid, "My&Home=Wifi 2024");
    ASSERT_EQ(device_net_work_set_param(id, DARVEL_SET_WIFI, &wifi, sizeof wifi), 1);
    EXPECT_TRUE(Arrives("wpa_psk", key));
    EXPECT_TRUE(Arrives("ssid", "My&Home=Wifi 2024"));
}

TEST_P(DarvelHostileText, PasswordOfRequestSyntaxLogsIn) {
    const std::string pw = "p&w d=x%+#?/";
    {
        ClientProbe probe;
        const int id = Open(probe, "pw");
        ASSERT_GE(id, 0);
        DarvelUsersRecord users{};
        strcpy(users.user3, "admin");
        strcpy(users.pwd3, pw.c_str());
        ASSERT_EQ(device_net_work_set_param(id, DARVEL_SET_USERS, &users, sizeof users), 1);
        ASSERT_TRUE(Arrives("pwd3", pw));
        ASSERT_TRUE(Stored("user3_pwd", pw));
    }
    ClientProbe probe;
    const int id = Open(probe, pw.c_str());
    ASSERT_GE(id, 0);
    EXPECT_TRUE(Answers(probe, id));
    EXPECT_EQ(Received("loginpas"), Hex(pw));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DarvelHostileText,
                         ::testing::Values(DARVEL_KIND_P2P, DARVEL_KIND_TCP), [](const auto& info) {
                             return std::string(info.param == DARVEL_KIND_P2P ? "P2p" : "Tcp");
                         });

}  // namespace
