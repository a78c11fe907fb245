// Answer decoding and request building of the camera library, each against a reference run
// in the same process: decoding the get-all answer (eight records, ~150 keys) is compared with
// one plain strstr per key over the same text, the floor of any key/value decoder; building a
// set_alarm request (36 values) with formatting the same values by snprintf into one buffer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "camlib/AnswerSink.h"
#include "camlib/CAPCameraPacket.h"
#include "camlib/CameraAnswerDispatcher.h"

namespace {

// Times the library's answer decoder and its request builder, each followed by a hand-written loop
// doing bare string work of the same kind. Both decoding runs start from the text of GetAllAnswer,
// a chain of key=value; entries that ends with 21 schedule words, seven days times three. The
// dispatcher turns that text into calls on CountSink, while the strstr loop only looks the keys
// up. Texts, packets and buffers are made ahead of the timed loops, so their cost stays out of the
// figures.
std::string GetAllAnswer() {
    std::string t =
        "ip=\"10.0.0.2\";mask=\"255.0.0.0\";gateway=\"10.0.0.1\";dns1=\"1.1.1.1\";dns2=\"\";"
        "dhcpen=1;port=81;user1_name=\"a\";user1_pwd=\"b\";user2_name=\"c\";user2_pwd=\"d\";"
        "user3_name=\"admin\";user3_pwd=\"pw\";ddns_service=2;ddns_user=\"u\";ddns_pwd=\"p\";"
        "ddns_host=\"h\";ddns_proxy_svr=\"s\";ddns_mode=1;ddns_proxy_port=9;ddns_status=4;"
        "ftp_svr=\"f\";ftp_user=\"u\";ftp_pwd=\"p\";ftp_dir=\"/\";ftp_port=21;ftp_mode=0;"
        "ftp_upload_interval=30;mail_svr=\"m\";mail_user=\"u\";mail_pwd=\"p\";mail_sender=\"s\";"
        "mail_receiver1=\"r\";mail_receiver2=\"\";mail_receiver3=\"\";mail_receiver4=\"\";"
        "mail_port=25;mailssl=1;smtpupload=0;wifi_enable=1;wifi_ssid=\"home\";wifi_channel=6;"
        "wifi_wpa_psk=\"secret\";now=1700000000;tz=0;ntp_enable=1;ntp_svr=\"pool\";"
        "alarm_motion_armed=1;alarm_motion_sensitivity=5;alarm_input_armed=0;"
        "alarm_ioin_level=0;alarm_iolinkage=0;alarm_ioout_level=0;alarm_presetsit=0;"
        "alarm_mail=1;alarm_upload_interval=0;alarm_schedule_enable=1;alarm_record=1;";
    const char* days[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    for (const char* d : days) {
        for (int w = 0; w < 3; ++w) {
            t += "alarm_schedule_" + std::string(d) + "_" + std::to_string(w) + "=-1;";
        }
    }
    return t;
}

// The other overrides stay empty so that the sink adds next to nothing to the decoding time. n is
// not reset between iterations; it adds up over the whole run.
struct CountSink : vantor::darvel::AnswerSink {
    int n = 0;
    void OnParamData(int, const char*, int) override { ++n; }
    void OnParamResult(int, int) override {}
    void OnRecordFile(const DarvelRecordListEntry&) override {}
    void OnDeviceLog(int, int, int, int) override {}
    void OnAccountAccepted() override {}
    void OnTransferStep(int) override {}
    void QueueFollowUp(int) override {}
};

void BM_DecodeGetAll(benchmark::State& state) {
    std::string text = GetAllAnswer();
    vantor::darvel::CAPCameraPacket packet;
    vantor::darvel::CameraAnswerDispatcher d(packet);
    CountSink sink;
    for (auto _ : state) {
        d.DispatchAnswerCode(0x6002, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                             sink);
    }
    // Checked once after the loop, to keep the test out of the timing: 1000 iterations must have
    // given exactly 8000 calls, and a higher count fails the run as well.
    if (sink.n != static_cast<int>(state.iterations()) * 8) {
        state.SkipWithError("records lost");
    }
}
BENCHMARK(BM_DecodeGetAll);

void BM_ReferenceStrstrPerKey(benchmark::State& state) {
    std::string text = GetAllAnswer();
    std::vector<std::string> keys;
    for (size_t i = 0; i < text.size();) {
        size_t eq = text.find('=', i);
        // If no '=' is left, eq is npos and this search returns npos too, so the test below ends
        // the loop. For the first entry eq is 2 and semi 13: the key kept is "ip=", and the next
        // one starts at 14. This holds only while no value contains '=' or ';'.
        size_t semi = text.find(';', eq);
        if (eq == std::string::npos || semi == std::string::npos) {
            break;
        }
        keys.push_back(text.substr(i, eq - i + 1));
        i = semi + 1;
    }
    for (auto _ : state) {
        size_t found = 0;
        for (const auto& k : keys) {
            // Each search starts again at the front of the text, so a key near the end costs a
            // scan of almost all of it.
            found += strstr(text.c_str(), k.c_str()) != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_ReferenceStrstrPerKey);

void BM_BuildSetAlarm(benchmark::State& state) {
    vantor::darvel::CAPCameraPacket packet;
    packet.SetUser("admin", "pw");
    // Value-initialised once, so each iteration encodes the same record.
    DarvelAlarmRecord rec{};
    std::vector<char> out(65536);
    for (auto _ : state) {
        int n = 0;
        benchmark::DoNotOptimize(
            packet.BuildCommand(0x2017, &rec, sizeof(rec), out.data(), out.size(), &n));
    }
}
BENCHMARK(BM_BuildSetAlarm);

void BM_ReferenceSnprintf36(benchmark::State& state) {
    char out[4096];
    for (auto _ : state) {
        int n = 0;
        for (int i = 0; i < 36; ++i) {
            // snprintf returns the length without the closing zero, so the next piece overwrites
            // that zero. The first ten pieces take 15 characters and the other 26 take 17, 592 in
            // all, so n stays far below 4096 and the remaining size cannot wrap around.
            n += snprintf(out + n, sizeof(out) - static_cast<size_t>(n), "&schedule_x_%d=%d", i, i);
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ReferenceSnprintf36);

}  // namespace

BENCHMARK_MAIN();
