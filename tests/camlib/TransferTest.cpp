// Firmware transfer through the library's exports against the device simulator over the P2P
// transport (loopback): blocks and progress, the outcome of every failing step, a local file
// that is missing or shrinks mid-way, a second transfer while busy, and stop during a
// transfer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ClientProbe.h"
#include "DevsimChild.h"
#include "darvel.h"
#include "protocol/SessionCipher.h"

namespace {

// Each test works against its own simulated device and a freshly written image whose path, size
// and MD5 are put in rec_. Connect opens the session and waits until it is online, Device changes
// how the simulator answers, and Transfer starts a transfer and waits for its 0x2717 result.
// Results reach probe_ through callbacks, so tests wait on the probe and hold probe_.mu while they
// read its lists. The size of 40000 bytes gives two full blocks of 16384 and a remainder of 7232.
constexpr int kFileBytes = 40000;

class DarvelTransfer : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VANTOR_PPPP_DISCOVERY_MS", "400", 1);
        device_net_work_init(nullptr);
        // The sum stays between 100000 and 899999, so the id has six digits for any pid: pid 1234
        // gives VTRF101234SIMAA.
        devId_ = "VTRF" + std::to_string(100000 + getpid() % 800000) + "SIMAA";
        ASSERT_TRUE(sim_.Start("id=" + devId_ + ",user=admin,password=pw,httpPort=-1"));

        path_ = ::testing::TempDir() + "/vantor_fw_" + std::to_string(getpid()) + ".bin";
        std::string image(kFileBytes, '\0');
        for (int i = 0; i < kFileBytes; ++i) {
            // i * 7 alone repeats every 256 bytes, which would make the full blocks identical.
            // Adding i / 251 shifts the pattern: byte 0 is 0, but byte 16384, the first of the
            // second block, is 65. A swapped or repeated block therefore changes the digest.
            image[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
        }
        FILE* f = fopen(path_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fwrite(image.data(), 1, image.size(), f), image.size());
        fclose(f);
        memset(&rec_, 0, sizeof(rec_));
        snprintf(rec_.localPath, sizeof(rec_.localPath), "%s", path_.c_str());
        strcpy(rec_.deviceName, "fw.bin");
        strcpy(rec_.version, "9.9.9");
        rec_.fileSize = kFileBytes;
        std::string md5 = vantor::md5hex(image);
        // Copies exactly the field's size rather than up to a terminator; the digest comparison
        // reads it back with the same length.
        memcpy(rec_.md5, md5.data(), sizeof(rec_.md5));
    }
    void TearDown() override {
        // id_ is still -1 when SetUp or the creation failed, and TearDown runs even then.
        if (id_ >= 0) {
            device_net_work_stop(id_);
            device_net_work_destroyInstance(id_);
        }
        unlink(path_.c_str());
    }
    // A session that is online; stepWait_ms shortens the transfer's answer wait.
    void Connect(const char* stepWait_ms) {
        if (stepWait_ms != nullptr) {
            setenv("VANTOR_DARVEL_TRANSFER_WAIT_MS", stepWait_ms, 1);
        } else {
            unsetenv("VANTOR_DARVEL_TRANSFER_WAIT_MS");
        }
        id_ =
            device_net_work_createInstanceEx("admin", "pw", devId_.c_str(), "", 0, DARVEL_KIND_P2P);
        // The override is in the environment only while the instance is created, so later tests in
        // this process start without it.
        unsetenv("VANTOR_DARVEL_TRANSFER_WAIT_MS");
        ASSERT_GE(id_, 0);
        // The probe has to be attached before the start, or the online event could pass before
        // anything records it.
        probe_.attach(id_);
        ASSERT_EQ(device_net_work_start(id_), 1);
        ASSERT_TRUE(probe_.waitEvent(DARVEL_EVENT_ONLINE, 30000));
    }
    // The assertion ends only this helper, not the calling test, so after a refused command the
    // test goes on with its failure already recorded.
    void Device(const std::string& command) {
        const std::string answer = sim_.Command(command);
        ASSERT_EQ(answer.rfind("ok", 0), 0u) << answer;
    }
    // Takes no lock itself, because callers such as Transfer already hold probe_.mu, and locking
    // the same mutex again here would deadlock.
    std::vector<int> Results(int type) {
        std::vector<int> v;
        for (auto& r : probe_.results) {
            if (r.first == type) {
                v.push_back(r.second);
            }
        }
        return v;
    }
    // The outcome of the next transfer (clears earlier results first).
    int Transfer() {
        {
            // An outcome left from an earlier transfer would satisfy the wait below at once and be
            // returned as the new one. The inner scope gives up the mutex before the transfer
            // starts.
            std::lock_guard<std::mutex> g(probe_.mu);
            probe_.results.clear();
        }
        if (device_net_work_transmit_file(id_, &rec_) != 1) {
            // -100 (start refused) and -101 (no outcome within 60 s) lie apart from the outcomes
            // the tests expect, so a failed comparison shows which step went wrong.
            return -100;
        }
        if (!probe_.waitFor([&] { return !Results(0x2717).empty(); }, 60000)) {
            return -101;
        }
        std::lock_guard<std::mutex> g(probe_.mu);
        return Results(0x2717).front();
    }

    std::string devId_;
    vantor::test::DevsimChild sim_;
    std::string path_;
    DarvelTransferRecord rec_;
    int id_ = -1;
    ClientProbe probe_;
};

TEST_F(DarvelTransfer, WholeFileInBlocksWithProgressThenConfirm) {
    Connect(nullptr);
    ASSERT_EQ(device_net_work_transmit_file(id_, &rec_), 1);
    EXPECT_EQ(device_net_work_transmit_file(id_, &rec_), -7);  // busy
    ASSERT_TRUE(probe_.waitFor([&] { return !Results(0x2717).empty(); }, 60000));
    {
        std::lock_guard<std::mutex> g(probe_.mu);
        // Progress values are running totals, not block sizes: the last step from 32768 to 40000
        // is the 7232-byte remainder.
        EXPECT_EQ(Results(0x2718), (std::vector<int>{16384, 32768, 40000}));
        EXPECT_EQ(Results(0x2717), std::vector<int>{9});
    }
    // The device's digest of what it received.
    ASSERT_GT(device_net_work_GetParamEx(id_, 0x271A, "fw.bin", 6), 0);
    // The request only asks; the digest arrives later as data of type 0x271A, so the test waits
    // for it before comparing.
    ASSERT_TRUE(probe_.waitFor([&] {
        for (auto& d : probe_.data) {
            if (d.first == 0x271A) {
                return true;
            }
        }
        return false;
    }));
    {
        std::lock_guard<std::mutex> g(probe_.mu);
        for (auto& d : probe_.data) {
            if (d.first == 0x271A) {
                EXPECT_EQ(std::string(d.second.begin(), d.second.end()),
                          std::string(rec_.md5, sizeof(rec_.md5)));
            }
        }
    }
    int32_t confirm[9] = {1};
    ASSERT_GT(device_net_work_set_param(id_, 0x2719, confirm, sizeof(confirm)), 0);
    EXPECT_TRUE(probe_.waitFor([&] { return !Results(0x2719).empty(); }));
}

TEST_F(DarvelTransfer, EveryFailingStepHasItsOutcome) {
    // The short wait lets the silent case end well inside Transfer's 60 s. All cases share this
    // one session, which also shows that a failed transfer does not block the next.
    Connect("2000");
    struct Case {
        const char* mode;
        int outcome;
    };
    // silent last: a silent device stays silent.
    for (const Case& c : {Case{"version", 4}, Case{"cancel", 5}, Case{"transfer", 6},
                          Case{"md5", 8}, Case{"silent", 3}}) {
        Device("upgrade-fail " + devId_ + " " + c.mode);
        EXPECT_EQ(Transfer(), c.outcome) << c.mode;
    }
}

TEST_F(DarvelTransfer, LocalFileMissingOrShrinking) {
    Connect(nullptr);
    std::string kept = rec_.localPath;
    snprintf(rec_.localPath, sizeof(rec_.localPath), "%s.missing", kept.c_str());
    // A missing file does not make the start call fail, which would give -100; it is reported as
    // the transfer's outcome.
    EXPECT_EQ(Transfer(), 7);
    snprintf(rec_.localPath, sizeof(rec_.localPath), "%s", kept.c_str());
    // The file is cut to 20 000 bytes once the first block is acknowledged: the transfer must
    // not end as if the whole image had been sent.
    static std::string* pathForCut = nullptr;
    // The callback below captures nothing and its user pointer already carries the probe, so the
    // path reaches it through a static.
    pathForCut = &path_;
    device_net_work_param_callback(
        id_, &ClientProbe::OnData,
        [](int type, int value, void* u) {
            // After the first 16384 bytes only 3616 of the remaining 20000 are left, so the second
            // block cannot be filled.
            if (type == 0x2718 && value == 16384) {
                EXPECT_EQ(truncate(pathForCut->c_str(), 20000), 0);
            }
            // Passing the result on keeps the probe's list complete; without it Transfer would
            // never see an outcome and would return -101.
            ClientProbe::OnResult(type, value, u);
        },
        &probe_);
    EXPECT_EQ(Transfer(), 6);
}

TEST_F(DarvelTransfer, StopEndsATransferWithoutOutcome) {
    Connect(nullptr);  // the device's 15 s wait
    Device("upgrade-fail " + devId_ + " silent");
    ASSERT_EQ(device_net_work_transmit_file(id_, &rec_), 1);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(device_net_work_stop(id_), 1);
    // The limit is below the device's 15 s wait, so a stop that sat out that wait would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    std::lock_guard<std::mutex> g(probe_.mu);
    EXPECT_TRUE(Results(0x2717).empty());
}

}  // namespace
