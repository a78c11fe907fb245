// Requests, answers and framing of the recorder protocol, without a transport.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "morsk_records.h"
#include "naslib/AnswerDispatcher.h"
#include "naslib/CAPNasPacket.h"
#include "naslib/ChannelReaders.h"
#include "naslib/CommandTable.h"
#include "naslib/HttpExchange.h"
#include "naslib/RecordDecoder.h"
#include "protocol/MediaFrameHead.h"
#include "protocol/MediaStreamFramer.h"
#include "protocol/PercentEncode.h"
#include "protocol/PlaybackPacer.h"
#include "tests/protocol/HostileTexts.h"

using namespace vantor;
using namespace vantor::morsk;

namespace {

std::string Build(int type, const void* record, int size, bool tcp = false) {
    CAPNasPacket p;
    p.SetUser("admin", "123");
    p.SetHost("127.0.0.1", 81);
    p.setTcpMode(tcp ? 1 : 0);
    std::vector<char> out(kRequestTextBytes);
    // Starts at -1 so that a builder that reports success without setting the length fails the
    // strlen comparison. That comparison also fixes the rule that the length leaves out the
    // terminator.
    int len = -1;
    if (p.BuildCommand(type, record, size, out.data(), out.size(), &len) == 0) {
        return "<none>";
    }
    EXPECT_EQ(len, static_cast<int>(std::strlen(out.data())));
    return std::string(out.data(), static_cast<size_t>(len));
}

template <typename T>
std::string BuildRec(int type, const T& rec) {
    return Build(type, &rec, sizeof rec);
}

}  // namespace

TEST(NasRequest, ExactTexts) {
    NasWifi wifi{};
    wifi.enable = 1;
    std::strcpy(wifi.ssid, "home");
    wifi.channel = 6;
    wifi.mode = 0;
    wifi.encrypt = 4;
    std::strcpy(wifi.psk, "secret");
    NasDateTime dt{};
    dt.now = 1700000000;
    dt.tz = -3600;
    dt.ntpEnable = 1;
    std::strcpy(dt.ntpServer, "pool.ntp.org");
    dt.ntpInterval = 24;
    dt.ntpSync = 1;
    NasDateTime dtNoNow = dt;
    dtNoNow.now = 0;
    NasCameraControl cc{2, 5, 7};
    NasAlarmCamSet acs{3, 4, 0};
    NasRecordSearch rs{1, 2, 3, 0, 20240101, 20240102};
    NasPlayback pb{};
    pb.partition = 1;
    std::strcpy(pb.fileName, "/rec/a.h264");
    pb.fileSize = 1000;
    pb.fileOffset = 50;
    pb.mode = 10;
    NasSceneQuery sq{2};
    NasFtp ftp{};
    std::strcpy(ftp.server, "f.example");
    ftp.port = 21;
    std::strcpy(ftp.user, "u");
    std::strcpy(ftp.pwd, "p");
    std::strcpy(ftp.dir, "/d");
    ftp.mode = 1;
    NasNetwork net{};
    std::strcpy(net.ipAddr, "10.0.0.2");
    std::strcpy(net.mask, "255.0.0.0");
    std::strcpy(net.gateway, "10.0.0.1");
    std::strcpy(net.dns1, "1.1.1.1");
    std::strcpy(net.dns2, "8.8.8.8");
    net.httpPort = 80;
    net.rtspPort = 554;
    net.dhcp = 0;
    NasAlarmValue av{};
    av.moduleValue = 9;
    av.zone = 1;
    av.position = 2;
    std::strcpy(av.name, "door");
    av.clear = 0;
    NasPlugDelay pd{1, 30};
    NasPnpServer pnp{};
    std::strcpy(pnp.server, "S");
    pnp.port = 1;
    NasAlarmCamControl ctl{4, 5};
    struct Case {
        int type;
        std::string got;
        std::string want;
    } cases[] = {
        {0x2101, Build(0x2101, nullptr, 0), "GET get_status.cgi?&user=admin&pwd=123& "},
        {0x2203, Build(0x2203, nullptr, 0), "GET check_user.cgi?&user=admin&pwd=123& "},
        {0x2010, Build(0x2010, &wifi, 7), "GET set_default.cgi?&user=admin&pwd=123& "},
        {0x2005, BuildRec(0x2005, wifi),
         "GET set_wifi.cgi?enable=1&ssid=home&mode=0&encrypt=4&wpa_psk=secret&channel=6"
         "&user=admin&pwd=123& "},
        {0x2006, BuildRec(0x2006, dt),
         "GET set_datetime.cgi?now=1700000000&tz=-3600&ntp_enable=1&ntp_svr=pool.ntp.org"
         "&ntpinterval=24&ntpsync=1&user=admin&pwd=123& "},
        {0x2006, BuildRec(0x2006, dtNoNow),
         "GET set_datetime.cgi?tz=-3600&ntp_enable=1&ntp_svr=pool.ntp.org&ntpinterval=24"
         "&ntpsync=1&user=admin&pwd=123& "},
        {0x2018, BuildRec(0x2018, cc),
         "/camera_control.cgi?param=5&value=7&channel=2&user=admin&pwd=123&"},
        {0x2019, BuildRec(0x2019, ctl),
         "GET /alarmcam_control.cgi?command=4&value=5&user=admin&pwd=123& "},
        {0x2017, BuildRec(0x2017, acs),
         "GET set_alarm_cam.cgi?zone=3&sit=4&clearall=0&user=admin&pwd=123& "},
        {0x2114, BuildRec(0x2114, rs),
         "GET get_record_file.cgi?partition=1&mode=2&startdate=20240101&enddate=20240102"
         "&alarmtype=3&channel=0&user=admin&pwd=123& "},
        {0x2206, BuildRec(0x2206, pb),
         "GET nas_recordplay.cgi?mode=10&partition=1&filename=%2Frec%2Fa.h264&fileoffset=50"
         "&filesize=1000&user=admin&pwd=123& "},
        {0x211F, BuildRec(0x211F, sq), "GET get_channel_scene.cgi?channel=2&user=admin&pwd=123& "},
        {0x2003, BuildRec(0x2003, ftp),
         "GET set_ftp.cgi?ftpsvr=f.example&port=21&ftpuser=u&ftppwd=p&ftpdir=%2Fd&ftpmode=1"
         "&user=admin&pwd=123& "},
        {0x2000, BuildRec(0x2000, net),
         "GET set_network.cgi?ipaddr=10.0.0.2&mask=255.0.0.0&gateway=10.0.0.1&dns1=1.1.1.1"
         "&dns2=8.8.8.8&port=80&rtspport=554&dhcp=0&user=admin&pwd=123& "},
        {0x201C, BuildRec(0x201C, av),
         "GET set_alarm_value.cgi?clear=0&modulevalue=9&zone=1&sit=2&modulealias=door"
         "&user=admin&pwd=123& "},
        {0x2013, BuildRec(0x2013, pd),
         "GET set_smart_plug_task_delay.cgi?enable=1&minute=30&user=admin&pwd=123& "},
        {0x200C, BuildRec(0x200C, pnp),
         "GET set_pnp_server.cgi?Pnpserver=S&pnpport=1&pnpuser=&pnppwd=&user=admin&pwd=123& "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.want) << std::hex << c.type;
    }
}

// Checks the start, the joints between groups and the end of texts that are too long to spell out.
// A search that ends in "&user=admin" also proves that the key before it is the last parameter.
TEST(NasRequest, LongFormsKeepTheirKeyOrder) {
    NasRecordSchedule rs{};
    rs.cameraGpio = 7;
    rs.cameraMotion = 8;
    // Numbers the slots from 1 so that a value tells its position: slot 0 is sun_0=1, and slot 20
    // is day 6, part 2, so sat_2=21. The week starts on Sunday with three slots a day.
    for (int i = 0; i < NAS_SCHEDULE_SLOTS; ++i) {
        rs.schedule[i] = i + 1;
    }
    std::string s = BuildRec(0x2007, rs);
    // Calling rfind with position 0 can match at the very start and nowhere else, which makes it a
    // prefix test.
    EXPECT_EQ(s.rfind("GET set_record_schdule.cgi?record_cover_enable=0&record_time_enable=0"
                      "&recorcameragpio=7&recorcameramotion=8&record_audio_enable=0"
                      "&time_schedule_enable=0&record_camera0=0",
                      0),
              0u)
        << s;
    EXPECT_NE(s.find("&schedule_sun_0=1&schedule_sun_1=2"), std::string::npos) << s;
    EXPECT_NE(s.find("&schedule_sat_2=21&user=admin"), std::string::npos) << s;

    NasCameras cams{};
    std::strcpy(cams.camera[3].alias, "yard");
    cams.camera[3].streamId = 11;
    std::string c = BuildRec(0x200A, cams);
    EXPECT_EQ(c.rfind("GET set_camera.cgi?cameraalia0=&cameradeviceid0=", 0), 0u) << c;
    // Camera 0's stream ID is followed directly by camera 1's alias, so the keys are grouped by
    // camera and not by kind.
    EXPECT_NE(c.find("&camerastreamid0=0&cameraalia1="), std::string::npos) << c;
    EXPECT_NE(c.find("&cameraalia3=yard&"), std::string::npos) << c;
    // Camera 3 closes the list: its stream ID is followed by the login.
    EXPECT_NE(c.find("&camerastreamid3=11&user=admin&pwd=123& "), std::string::npos) << c;

    NasAlarm al{};
    al.scheduleEnable = 1;
    al.cameraEnable[3] = 1;
    // Index 20 is 6 * 3 + 2, the third slot of Saturday, hence sat_2=5 below.
    al.schedule[20] = 5;
    std::string a = BuildRec(0x200D, al);
    EXPECT_EQ(a.rfind("GET set_alarm.cgi?alarm_schedule_enable=1&smoke=0&pir=0", 0), 0u) << a;
    // Fixes the place of the four camera flags, between the upload interval and the schedule.
    EXPECT_NE(a.find("&upload_interval=0&cameraenable0=0&cameraenable1=0&cameraenable2=0"
                     "&cameraenable3=1&alarm_schedule_sun_0=0"),
              std::string::npos)
        << a;
    EXPECT_NE(a.find("&alarm_schedule_sat_2=5&user="), std::string::npos) << a;
}

// These requests have builders of their own and put the login before the parameters, unlike the
// table commands. A stop is the start request with streamid=16 and an "&" in place of the last
// blank.
TEST(NasRequest, StreamPtzAndTcpTail) {
    CAPNasPacket p;
    p.SetUser("admin", "123");
    p.SetHost("127.0.0.1", 81);
    char out[2048];
    int len = 0;
    struct Case {
        std::function<int()> build;
        std::string want;
    } cases[] = {
        {[&] { return p.BuildNasLiveStart(80, 2, out, sizeof out, &len); },
         "GET livestream.cgi?user=admin&pwd=123&streamid=80&channel=2 "},
        {[&] { return p.BuildNasLiveStop(2, out, sizeof out, &len); },
         "GET livestream.cgi?user=admin&pwd=123&streamid=16&channel=2&"},
        {[&] { return p.BuildNasAudioStart(3, 1, out, sizeof out, &len); },
         "GET audiostream.cgi?user=admin&pwd=123&streamid=3&channel=1 "},
        {[&] { return p.BuildNasAudioStop(1, out, sizeof out, &len); },
         "GET audiostream.cgi?user=admin&pwd=123&streamid=16&channel=1&"},
        {[&] { return p.BuildNasPtz(25, 3, out, sizeof out, &len); },
         "/decoder_control.cgi?loginuse=admin&loginpas=123&command=25&onestep=0&channel=3"},
    };
    // The builders share one output buffer and length, so each text has to be compared before the
    // next one is built.
    for (const auto& c : cases) {
        ASSERT_EQ(c.build(), 1);
        EXPECT_EQ(std::string(out, static_cast<size_t>(len)), c.want);
    }
    // In TCP mode the same request line gains the HTTP version behind its last blank, then the
    // headers.
    std::string tcp = Build(0x2101, nullptr, 0, true);
    EXPECT_EQ(tcp.rfind("GET get_status.cgi?&user=admin&pwd=123& HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(tcp.find("Host: 127.0.0.1:81\r\n"), std::string::npos);
    // The empty line must come last, since it ends the header block and no body follows.
    EXPECT_EQ(tcp.substr(tcp.size() - 4), "\r\n\r\n");

    // The accepted and refused values sit next to each other at the range edges: 7 and 8, 24 and
    // 25, 61 and 62, 89 and 90, 95 and 96, with -1 just below zero.
    for (int cmd : {0, 7, 25, 61, 90, 95}) {
        EXPECT_TRUE(CAPNasPacket::IsPtzCommand(cmd)) << cmd;
    }
    for (int cmd : {-1, 8, 24, 62, 89, 96}) {
        EXPECT_FALSE(CAPNasPacket::IsPtzCommand(cmd)) << cmd;
    }
}

// A command that needs a record is refused when the pointer is null or the size is wrong; too
// large is as bad as too small.
TEST(NasRequest, SizeRulesAndUnterminatedTexts) {
    std::vector<char> big(6692, 0);
    NasAlarmCamSet acs{1, 2, 0};
    EXPECT_EQ(Build(0x2017, big.data(), 6692), "<none>");
    EXPECT_NE(Build(0x2017, &acs, 12), "<none>");
    EXPECT_EQ(Build(0x2005, nullptr, 144), "<none>");  // record required
    // One byte short of the 144 used in the line above; the buffer itself is larger, so the stated
    // size alone causes the refusal.
    EXPECT_EQ(Build(0x2005, big.data(), 143), "<none>");
    EXPECT_EQ(Build(0x2103, nullptr, 0), "<none>");  // no such type
    EXPECT_EQ(Build(0x211F, nullptr, 0), "<none>");  // the scene query needs its channel

    NasAlias alias;
    // With no zero byte in the field, the builder has to stop at the field's 32 bytes; reading on
    // to a terminator would run past the record.
    std::memset(alias.alias, 'A', sizeof alias.alias);  // no terminator
    EXPECT_EQ(BuildRec(0x2008, alias),
              "GET set_alias.cgi?alias=" + std::string(32, 'A') + "&user=admin&pwd=123& ");

    // Every row builds: record rows from a zeroed record of their size, the others bare.
    size_t n = 0;
    const NasCommandRow* rows = NasCommandRows(&n);
    // Must be raised together with the table when a command is added.
    ASSERT_EQ(n, 66u);
    for (size_t i = 0; i < n; ++i) {
        // The extra byte keeps the vector non-empty for rows whose request size is 0, so data()
        // still points at real storage; the size passed on stays the row's own.
        std::vector<char> rec(rows[i].requestBytes + 1, 0);
        std::string s = Build(rows[i].type, rec.data(), rows[i].requestBytes);
        EXPECT_NE(s, "<none>") << std::hex << rows[i].type;
        // Ties the text to its row: a build that succeeds with another command's name fails here.
        EXPECT_NE(s.find(rows[i].cgi), std::string::npos) << std::hex << rows[i].type;
    }
}

// Every row with a request record: a record whose every byte is a character of request
// syntax gives a request with exactly the syntax of a plain record (texts are encoded, and
// numbers print as digits whatever their bytes).
TEST(NasRequest, NoTextArgumentAddsRequestSyntax) {
    size_t n = 0;
    const NasCommandRow* rows = NasCommandRows(&n);
    auto count = [](const std::string& s, char c) { return std::count(s.begin(), s.end(), c); };
    int withText = 0;
    for (size_t i = 0; i < n; ++i) {
        if (rows[i].requestBytes == 0) {
            continue;
        }
        const std::vector<char> plain(rows[i].requestBytes, 'A');
        const std::string base = Build(rows[i].type, plain.data(), rows[i].requestBytes);
        bool text = false;
        for (char fill : std::string("&= ;#?%\n\"'+")) {
            SCOPED_TRACE(testing::Message() << std::hex << rows[i].type << " fill " << int(fill));
            const std::vector<char> hostile(rows[i].requestBytes, fill);
            const std::string s = Build(rows[i].type, hostile.data(), rows[i].requestBytes);
            for (char c : std::string("&=?# ;\n\r\"'+")) {
                EXPECT_EQ(count(s, c), count(base, c)) << s;
            }
            text = text || s.find('%') != std::string::npos;
        }
        withText += text ? 1 : 0;
    }
    EXPECT_GE(withText, 15);

    for (const std::string& v : vantor::test::HostileTexts()) {
        SCOPED_TRACE(v);
        NasAlias alias{};
        std::memcpy(alias.alias, v.data(), v.size());
        EXPECT_EQ(BuildRec(0x2008, alias),
                  "GET set_alias.cgi?alias=" + vantor::PercentEncode(v) + "&user=admin&pwd=123& ");
    }
}

// ---- answers ----

namespace {

// Turns the callbacks into short texts, so that one vector comparison checks which calls came,
// with what values and in what order. Types print in decimal: 0x2005 appears as 8197.
struct Sink : NasAnswerSink {
    std::vector<std::string> calls;
    std::vector<char> lastRecord;
    std::vector<NasRecordFileEntry> files;
    void OnRecord(int type, const void* r, int size) override {
        calls.push_back("record " + std::to_string(type) + " " + std::to_string(size));
        // Copies the bytes so that a test can look at the record after the dispatch has returned.
        lastRecord.assign(static_cast<const char*>(r), static_cast<const char*>(r) + size);
    }
    void OnResult(int type, int result) override {
        calls.push_back("result " + std::to_string(type) + " " + std::to_string(result));
    }
    // File entries are kept apart from calls, so a comparison of calls doesn't show them.
    void OnRecordFile(const NasRecordFileEntry& e) override { files.push_back(e); }
    void OnAccountResult(int r) override { calls.push_back("account " + std::to_string(r)); }
    void OnFollowUp(int type) override { calls.push_back("queue " + std::to_string(type)); }
    // Reads the last record as T after checking that its size fits. The reference points into
    // lastRecord and is good until the next record arrives.
    template <typename T>
    const T& rec() const {
        EXPECT_EQ(lastRecord.size(), sizeof(T));
        return *reinterpret_cast<const T*>(lastRecord.data());
    }
};

// Builds a complete status answer, or one that lacks just cam3status when withCam3 is false.
// Values follow from the index, so partition 3 has size 103 and camera 3 has status 4.
std::string Status(bool withCam3) {
    std::string t =
        "sys_ver=\"1.2\";deviceid=\"NAS-1\";alias=\"box\";apssid=\"ap\";apencrypt=1;"
        "externssid=\"ext\";externsignale=50;externstatus=1;internet=1;mac=\"00:11\";"
        "wifimac=\"00:22\";alarm_status=0;p2pstatus=1;dns_status=0;upnp_status=0;externwifi=0;"
        "record_sd_status=1;sdtotal=100;sdfree=50;sdlevel=3;harddiskstatus=1;hdpartitionnum=2;";
    for (int i = 0; i < 16; ++i) {
        t += "harddisk" + std::to_string(i) + "status=" + std::to_string(i) + ";";
    }
    for (int i = 0; i < 16; ++i) {
        t += "Partition" + std::to_string(i) + "size=" + std::to_string(100 + i) + ";";
    }
    for (int i = 0; i < (withCam3 ? 4 : 3); ++i) {
        t += "cam" + std::to_string(i) + "status=" + std::to_string(i + 1) + ";";
    }
    return t;
}

// Writes the format n times with "#" replaced by the index. For index 15, "keyvalue[#]=1#;"
// becomes keyvalue[15]=115.
std::string Repeat(const std::string& fmt, int n) {
    std::string t;
    for (int i = 0; i < n; ++i) {
        std::string s = fmt;
        // Searching again from the start is fine because the digits put in hold no "#", so the
        // loop runs out of marks.
        for (size_t at; (at = s.find("#")) != std::string::npos;) {
            s.replace(at, 1, std::to_string(i));
        }
        t += s;
    }
    return t;
}

}  // namespace

// Checks what an answer sets off: a record, a result, an account result, a follow-up request or
// nothing. The follow-ups read in decimal: 8704 is 0x2200, 8713 is 0x2209 and 8714 is 0x220A.
TEST(NasAnswer, DispatchTable) {
    // An empty want list means that the answer must cause no call, which is a real expectation and
    // not a gap in the table.
    struct Case {
        int answerId;
        std::string text;
        std::vector<std::string> want;
    } cases[] = {
        {0x703C, "result= 0;", {"result 8197 1", "queue 8704"}},  // set_wifi: reboot follows
        {0x703C, "result=\"ok\";", {"result 8197 1", "queue 8704"}},
        {0x703C, "result=-1;", {"result 8197 0"}},
        {0x703C, "result=0;", {"result 8197 0"}},  // only the blank form means ok
        {0x703A, "result= 0;", {"result 8192 1", "queue 8704"}},
        {0x7032, "result= 0;", {"result 8198 1"}},
        {0x7042, "result= 0;", {}},              // set_alarm_cam: never reported
        {0x7051, "result= 0;", {}},              // reboot
        {0x7053, "result= 0;", {"queue 8713"}},  // wifi scan -> result query
        {0x7053, "result=-1;", {}},
        {0x7059, "result=\"ok\";", {"queue 8714"}},  // camera search -> result query
        {0x7055, "result= 0;", {"account 1"}},
        {0x7055, "result=-2;", {"account 0"}},
        {0x7055, "\x81\xa6\xcb\xf0;", {"account -3"}},  // damaged: no result, not a refusal
        {0x7FFF, "result= 0;", {}},                     // unknown answer ID
        {0x7001, Status(true), {"record 8449 492"}},
        {0x7001, Status(false), {}},  // strict: one key missing drops it
        {0x700E, "ap_number=40;", {"record 8463 2948"}},
        {0x700E, "ap_number=0;", {}},
        {0x7063, "searchcamertotal=0;", {}},
        {0x7063, "searchcamertotal=2;", {"record 8467 6532"}},
        {0x7103, "count=0;", {}},
        {0x7103, "count=3;", {"record 8470 356"}},
        {0x7069, "searchalarmtotal=-1;", {}},
        {0x7017, "", {"record 8474 6692"}},  // lenient: always delivered
        {0x7004, "", {"record 8455 124"}},
        {0x706B, "", {"record 8479 1664"}},
        {0x7102, "enable=1;", {}},
        {0x7102, "minute=30;enable=1;", {"record 8471 8"}},
        {0x7015, "app_version=\"2.0\";", {"record 8473 16"}},
        {0x7068, "Isconfig=1;", {"record 8476 68"}},
        {0x7202, "direct_ssid=\"plug\";", {"record 8213 32"}},
    };
    for (const auto& c : cases) {
        // A new packet and sink for each case keep the calls of one answer out of the next
        // comparison.
        CAPPacket p;
        Sink s;
        AnswerDispatcher::DispatchAnswerId(p, c.answerId, c.text.c_str(), s);
        EXPECT_EQ(s.calls, c.want) << std::hex << c.answerId << " " << c.text;
    }
    // TCP answers go by the type sent: the scan result query delivers record 0x210F.
    CAPPacket p;
    Sink s;
    // The type sent, 0x2209, differs from the type of the record that comes back, 0x210F or 8463.
    AnswerDispatcher::DispatchType(p, 0x2209, "ap_number=1;", s);
    EXPECT_EQ(s.calls, std::vector<std::string>{"record 8463 2948"});
}

TEST(NasAnswer, RecordContentsCountsAndCuts) {
    CAPPacket p;
    {
        Sink s;
        AnswerDispatcher::DispatchAnswerId(p, 0x7001, Status(true).c_str(), s);
        const auto& r = s.rec<NasStatus>();
        EXPECT_STREQ(r.deviceId, "NAS-1");
        EXPECT_EQ(r.externSignal, 50);
        EXPECT_EQ(r.hardDisk[15], 15);
        EXPECT_EQ(r.partitionSize[3], 103);
        EXPECT_EQ(r.camStatus[3], 4);
    }
    {
        Sink s;
        // Both the count and the entries go to 40, while the record takes 32: the count must be
        // cut along with the entries, leaving index 31 as the last.
        std::string t =
            "ap_number=40;" + Repeat(
                                  "ap_ssid[#]=\"net#\";ap_mac[#]=\"0a:1b:2c:3d:4e:5f\";"
                                  "ap_security[#]=2;ap_dbm0[#]=\"-61\";ap_dbm1[#]=\"40\";"
                                  "ap_mode[#]=1;ap_channel[#]=#;",
                                  40);
        AnswerDispatcher::DispatchAnswerId(p, 0x700E, t.c_str(), s);
        const auto& r = s.rec<NasWifiScan>();
        EXPECT_EQ(r.count, 32);
        EXPECT_STREQ(r.ap[31].ssid, "net31");
        EXPECT_EQ(r.ap[31].channel, 31);
        // The signal arrives as quoted text and must still end up as a signed number.
        EXPECT_EQ(r.ap[0].dbm0, -61);
        // The address text is turned into six raw bytes, not copied as characters.
        const uint8_t mac[6] = {0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f};
        EXPECT_EQ(std::memcmp(r.ap[5].mac, mac, 6), 0);
    }
    {
        Sink s;
        // Twelve timers are announced and eight are kept, indexes 0 to 7.
        std::string t = "count=12;" + Repeat("used#=1;enable#=1;starttime#=#;sun#=1;", 12);
        AnswerDispatcher::DispatchAnswerId(p, 0x7103, t.c_str(), s);
        const auto& r = s.rec<NasPlugTimers>();
        EXPECT_EQ(r.count, 8);
        EXPECT_EQ(r.timer[7].startTime, 7);
        // Sunday is the last day of a timer, index 6, whereas the recording schedule starts its
        // week with Sunday.
        EXPECT_EQ(r.timer[7].day[6], 1);
    }
    {
        Sink s;
        // Twenty values are cut to 16. The last one kept is index 15, whose text reads 1 followed
        // by 15, so 115.
        std::string t = "searchalarmtotal=20;" + Repeat("keyvalue[#]=1#;", 20);
        AnswerDispatcher::DispatchAnswerId(p, 0x7069, t.c_str(), s);
        const auto& r = s.rec<NasAlarmList>();
        EXPECT_EQ(r.count, 16);
        EXPECT_EQ(r.keyValue[15], 115);
    }
    {
        Sink s;
        // The order of the keys matters here: with enable ahead of minute the record still comes,
        // but its enable is 0. The dispatch table has the other order.
        AnswerDispatcher::DispatchAnswerId(p, 0x7102, "enable=1;minute=30;", s);
        const auto& r = s.rec<NasPlugDelay>();
        EXPECT_EQ(r.enable, 0);
        EXPECT_EQ(r.minutes, 30);
    }
    {
        Sink s;  // a value longer than its field is cut, the record still comes
        AnswerDispatcher::DispatchAnswerId(p, 0x7015, "app_version=\"0123456789abcdefXYZ\";", s);
        // The 19 characters are cut to 15, which leaves the last of the field's 16 bytes for the
        // terminator.
        EXPECT_STREQ(s.rec<NasAppVersion>().version, "0123456789abcde");
    }
    {
        Sink s;
        // Uses two different indexes, 7 and 15, so that swapping zone and position would put the
        // values in another entry. The audio flag has one index, the zone, and zonestatus has
        // none.
        std::string t =
            "alarmcam[7][15]=3;alarmalias[7][15]=\"back door\";alarmaudio[7]=1;"
            "zonestatus=5;";
        AnswerDispatcher::DispatchAnswerId(p, 0x7017, t.c_str(), s);
        const auto& r = s.rec<NasAccessories>();
        EXPECT_EQ(r.entry[7][15].cam, 3);
        EXPECT_STREQ(r.entry[7][15].alias, "back door");
        EXPECT_EQ(r.zoneAudio[7], 1);
        EXPECT_EQ(r.zoneStatus, 5);
    }
}

// Zero, negative and missing counts give no entries. A huge count is capped, and the capped
// entries are delivered even though the text holds no keys for them.
TEST(NasAnswer, RecordFiles) {
    struct Case {
        std::string text;
        size_t files;
    } cases[] = {
        {"record_num0=0;", 0},
        {"record_num0=-4;", 0},
        {"nothing=1;", 0},
        {"record_num0=2;record_name0[0]=\"a.h264\";record_size0[0]=10;"
         "record_name0[1]=\"b.h264\";record_partition0[1]=3;record_endtime0[1]=99;",
         2},
        {"record_num0=99999999;", static_cast<size_t>(kNasRecordFileMaxEntries)},
    };
    for (const auto& c : cases) {
        CAPPacket p;
        Sink s;
        AnswerDispatcher::DispatchAnswerId(p, 0x7005, c.text.c_str(), s);
        // Stops the test on a wrong count, because the checks further down index into the list.
        ASSERT_EQ(s.files.size(), c.files) << c.text;
    }
    CAPPacket p;
    Sink s;
    // Takes the two-file case by its position in the table, so a case inserted before it would
    // break the checks that follow.
    AnswerDispatcher::DispatchAnswerId(p, 0x7005, cases[3].text.c_str(), s);
    EXPECT_EQ(s.files[0].total, 2);
    // The entries count from 1 while the keys in the text count from 0: record_name0[0] arrives as
    // index 1.
    EXPECT_EQ(s.files[0].index, 1);
    EXPECT_STREQ(s.files[0].name, "a.h264");
    EXPECT_EQ(s.files[0].size, 10);
    EXPECT_EQ(s.files[1].index, 2);
    EXPECT_STREQ(s.files[1].name, "b.h264");
    EXPECT_EQ(s.files[1].partition, 3);
    EXPECT_EQ(s.files[1].endTime, 99);
}

// Several types share a code (1 and 5 give 33, 3 and 4 give 36), while 64, 95 and 96 pass through
// unchanged. A type without a code maps to -1.
TEST(NasAnswer, AlarmMapping) {
    struct Case {
        int32_t type;
        int code;
    } cases[] = {{0, 25},  {1, 33},  {5, 33},  {2, 32},  {3, 36},  {4, 36},
                 {6, 37},  {7, 38},  {8, 39},  {9, 40},  {10, 41}, {64, 64},
                 {95, 95}, {96, 96}, {11, -1}, {63, -1}, {97, -1}, {-1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(RecordDecoder::MapAlarmType(c.type), c.code) << c.type;
        int code = -1;
        char payload[4];
        // The payload is the type's four bytes in the machine's own byte order.
        std::memcpy(payload, &c.type, 4);
        // The payload form must succeed for exactly those types that have a code.
        EXPECT_EQ(NasAlarmFromPayload(payload, 4, &code), c.code >= 0) << c.type;
    }
    int32_t t = 1;
    // Type 1 has a code, so it is the length of 3 that makes this fail.
    EXPECT_FALSE(NasAlarmFromPayload(reinterpret_cast<const char*>(&t), 3, nullptr));
}

// ---- framing ----

namespace {

// A scripted channel: bytes to hand out, then a transport error.
struct ScriptedChannel {
    std::string bytes;
    size_t at = 0;
    int endCode = -14;
    // The returned function captures this object, so the channel has to outlive the reader that
    // uses it. Position and bytes live here, and repeated calls carry on where the last one
    // stopped.
    ChannelReadFn fn() {
        return [this](int, char* d, int* size, uint32_t) {
            size_t left = bytes.size() - at;
            if (left == 0) {
                *size = 0;
                // Reached when the script is used up; without an error here a reader with running
                // still true would have nothing to end it.
                return endCode;
            }
            // The size goes in as the number of bytes wanted and comes out as the number
            // delivered.
            size_t n = std::min(left, static_cast<size_t>(*size));
            std::memcpy(d, bytes.data() + at, n);
            at += n;
            // A read that gets just part of what it asked for returns -3 and reports the part, so
            // the reader can tell a cut from a full read.
            if (static_cast<int>(n) < *size) {
                *size = static_cast<int>(n);
                return -3;
            }
            return 0;
        };
    }
};

// Makes the raw bytes of a command head. The length is whatever the caller states, which need not
// match what the test appends.
std::string Head(uint16_t start, uint16_t cmd, uint32_t len, uint16_t channel = 0) {
    NasCmdHead h{start, cmd, len, 0, 0, channel, 0};
    return std::string(reinterpret_cast<const char*>(&h), sizeof h);
}

// Makes a whole frame whose stated length matches its data. The magic can be replaced to get a
// frame that must be refused.
std::string Frame(uint8_t kind, uint32_t dataLen, uint32_t magic = kMediaFrameMagic) {
    MediaFrameHead h{};
    h.magic = magic;
    h.kind = kind;
    h.dataLen = dataLen;
    return std::string(reinterpret_cast<const char*>(&h), sizeof h) + std::string(dataLen, 'x');
}

}  // namespace

// The first answer is delivered, the empty one is dropped, and the oversize one is read and thrown
// away. That 0x7004 still arrives shows that the reader kept its place in the stream. The last
// head has another start value, which ends the run before its payload is delivered.
TEST(NasFraming, HeadReaderDropsOversizeAndEndsOnBadStart) {
    ScriptedChannel ch;
    ch.bytes = Head(0x0A01, 0x7001, 3) + "abc" + Head(0x0A01, 0x7002, 0) +
               Head(0x0A01, 0x7003, kNasAnswerMaxBytes + 1) +
               std::string(kNasAnswerMaxBytes + 1, 'z') + Head(0x0A01, 0x7004, 2) + "ok" +
               Head(0x0B01, 0x7005, 2) + "no";
    // Stays true throughout, so the run can end through the data or a read error, not through a
    // stop request.
    std::atomic<bool> running{true};
    std::vector<std::pair<int, std::string>> got;
    NasHeadReader reader;
    auto end = reader.Run(ch.fn(), 0, running, [&](const NasCmdHead& h, const char* p, int n) {
        // The payload has a zero byte right behind it, which lets it be parsed as a C string
        // although the length doesn't count that byte.
        EXPECT_EQ(p[n], 0);
        got.emplace_back(h.cmd, std::string(p, static_cast<size_t>(n)));
    });
    EXPECT_EQ(end, NasHeadReader::End::kBadStart);
    std::vector<std::pair<int, std::string>> want = {{0x7001, "abc"}, {0x7004, "ok"}};
    EXPECT_EQ(got, want);
}

// The data limit is inclusive: 2048 passes and 2049 ends the run. Frames ahead of the oversize one
// are still delivered, and a frame without data counts as a frame.
TEST(NasFraming, MediaReaderEndsOnlyOnOversize) {
    struct Case {
        size_t maxData;
        std::string bytes;
        NasMediaReader::End end;
        int frames;
    } cases[] = {
        {2048, Frame(5, 2048) + Frame(5, 0) + Frame(5, 10), NasMediaReader::End::kReadError, 3},
        {2048, Frame(5, 16) + Frame(5, 2049), NasMediaReader::End::kOversize, 1},
        {0x80000, Frame(0, 0x80001), NasMediaReader::End::kOversize, 0},
        // frames growing past the reader's first buffer, up to the bound, and small again
        {0x80000, Frame(5, 100) + Frame(0, 0x9000) + Frame(5, 0x80000) + Frame(5, 3),
         NasMediaReader::End::kReadError, 4},
    };
    for (auto& c : cases) {
        ScriptedChannel ch;
        ch.bytes = c.bytes;
        std::atomic<bool> running{true};
        int frames = 0;
        NasMediaReader reader(c.maxData);
        EXPECT_EQ(reader.Run(ch.fn(), 1, running,
                             [&](const char* f, int n) {
                                 ++frames;
                                 MediaFrameHead h;
                                 // Copies the head out, since the callback's byte pointer need not
                                 // be aligned for the struct.
                                 std::memcpy(&h, f, sizeof h);
                                 EXPECT_EQ(h.magic, kMediaFrameMagic);
                                 // The delivered length covers the head as well as the data.
                                 EXPECT_EQ(h.dataLen + sizeof h, static_cast<size_t>(n));
                                 EXPECT_EQ(std::string(f + sizeof h, h.dataLen),
                                           std::string(h.dataLen, 'x'));
                             }),
                  c.end);
        EXPECT_EQ(frames, c.frames);
    }
}

TEST(NasFraming, StreamFramerCutsAcrossReceives) {
    BufferedStreamFramer f;
    // Must come before space(), which hands out the buffer that this call provides.
    ASSERT_TRUE(f.Ensure());
    std::string bytes = Frame(0, 100) + Frame(33, 0) + Frame(1, 5000);
    std::vector<int> lengths;
    auto deliver = [&](const char*, int n) { lengths.push_back(n); };
    // Steps of 37 bytes put the cuts in awkward places. The fourth receive holds the last 21 bytes
    // of the first frame and 16 of the next 32-byte head, so the framer must wait for the rest of
    // a head as well as for data.
    for (size_t at = 0; at < bytes.size(); at += 37) {
        size_t n = std::min<size_t>(37, bytes.size() - at);
        // Asks for the write position again on each round, because it changes as bytes are
        // committed and frames taken out.
        std::memcpy(f.space(), bytes.data() + at, n);
        ASSERT_TRUE(f.Commit(n, deliver));
    }
    EXPECT_EQ(lengths, (std::vector<int>{132, 32, 5032}));
    // Nothing may be left over once the last frame has been delivered.
    EXPECT_EQ(f.fill(), 0u);

    struct Bad {
        // One wrong magic and two lengths at byte 16. The lengths are 0x80001 and 0x7FFE1; the
        // second plus the 32-byte head also makes 0x80001, so the limit of 0x80000 has to count
        // the head.
        std::string head;
    } bad[] = {{Frame(0, 0, 0x12345678)},
               {Frame(0, 0).replace(16, 4, std::string("\x01\x00\x08\x00", 4))},
               {Frame(0, 0).replace(16, 4, std::string("\xe1\xff\x07\x00", 4))}};
    for (const auto& b : bad) {
        // A new framer for each head, so that a refusal can't come from the bytes before.
        BufferedStreamFramer g;
        ASSERT_TRUE(g.Ensure());
        std::memcpy(g.space(), b.head.data(), 32);
        // The refusal must come from the head alone, without waiting for the announced data.
        EXPECT_FALSE(g.Commit(32, deliver));
    }
}

TEST(NasFraming, PacerTable) {
    struct Step {
        uint8_t kind;
        uint32_t sec;
        uint16_t ms;
        uint32_t seq;
        int pause;
    };
    // The steps form one sequence, since a pause depends on the frame before. From 10 s 40 ms to
    // 11 s 20 ms is 980 ms; back from 11 s 60 ms to 11 s 10 ms would be -50 and becomes 0; on to
    // 15 s 10 ms would be 4000 and becomes 1000.
    std::vector<Step> steps = {
        {0, 10, 0, 1, 40},      // first frame: default
        {1, 10, 40, 2, 40},     // consecutive: difference
        {1, 11, 20, 3, 980},    // across a second
        {1, 11, 60, 9, 40},     // gap in sequence: default
        {1, 11, 10, 10, 0},     // backwards: clamped
        {1, 15, 10, 11, 1000},  // far jump: clamped
        {6, 15, 10, 12, 125},   // end of recording
        {1, 15, 50, 13, -1},    // nothing paced after the end
    };
    // One pacer runs through the whole table; a new one per step would take each frame for a first
    // one.
    PlaybackPacer p(PlaybackPacer::KindRule::kRecorder);
    for (const auto& s : steps) {
        EXPECT_EQ(p.Next(s.kind, s.sec, s.ms, s.seq), s.pause) << s.seq;
    }
    p.Restart();
    // After the restart the pacer is no longer at the end and has forgotten the earlier time, so
    // this frame gets the default of a first frame.
    EXPECT_EQ(p.Next(1, 16, 0, 1), 40);
}

TEST(NasHttp, HeaderRules) {
    // The header name matches in either case, and the blank behind the colon may be missing.
    // Another header or a negative length gives -1, which keeps them apart from a real length of
    // 0.
    EXPECT_EQ(NasContentLength("Content-Length: 12\r\n"), 12);
    EXPECT_EQ(NasContentLength("content-length:7\r\n"), 7);
    EXPECT_EQ(NasContentLength("Content-Type: text\r\n"), -1);
    EXPECT_EQ(NasContentLength("Content-Length: -5\r\n"), -1);
    char ip[kNasIpv4TextBytes];
    EXPECT_TRUE(ResolveNasIpv4("127.0.0.1", ip, sizeof ip));
    EXPECT_STREQ(ip, "127.0.0.1");
    // An IPv6 address is refused, as is an empty host.
    EXPECT_FALSE(ResolveNasIpv4("::1", ip, sizeof ip));
    EXPECT_FALSE(ResolveNasIpv4("", ip, sizeof ip));
}

// Without a length header the body counts as 0 bytes even though text follows. The longest body
// accepted is 127999 bytes; at 128000 the response is an error, as it is with an overlong header
// line or no status line.
TEST(NasHttp, ResponseBounds) {
    struct Case {
        std::string response;
        int want;  // -1: any error
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 5},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nhello", 0},
        {"HTTP/1.1 200 OK\r\nX-Long: " + std::string(1100, 'a') +
             "\r\nContent-Length: 5\r\n\r\nhello",
         -1},
        {"HTTP/1.1 200 OK\r\nContent-Length: 128000\r\n\r\n" + std::string(128000, 'b'), -1},
        {"HTTP/1.1 200 OK\r\nContent-Length: 127999\r\n\r\n" + std::string(127999, 'b'), 127999},
        {"garbage\r\n\r\n", -1},
    };
    for (const auto& c : cases) {
        int sv[2];
        // A connected local pair stands in for the network: the client reads one end and the test
        // writes the other.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        // Writing needs its own thread, because a large response can fill the socket's buffer and
        // send would then block with nobody reading.
        std::thread writer([&] {
            size_t at = 0;
            while (at < c.response.size()) {
                // One send may take just a part, hence the loop. MSG_NOSIGNAL turns a closed
                // reader into an error return, where SIGPIPE would end the test program.
                ssize_t n =
                    send(sv[1], c.response.data() + at, c.response.size() - at, MSG_NOSIGNAL);
                if (n <= 0) {
                    break;
                }
                at += static_cast<size_t>(n);
            }
            // Tells the client that no more data will come, so a short response ends at once and
            // not by time-out.
            shutdown(sv[1], SHUT_WR);
        });
        HttpTimeouts t;
        t.readWait_ms = 1000;
        CAPHttpClient client(t);
        // From here on the client closes this end, which is why the test itself closes just sv[1].
        client.socket().Adopt(sv[0]);
        std::vector<char> body(kNasHttpBodyBytes);
        int r = ReadNasResponse(client, body.data(), body.size());
        if (c.want < 0) {
            EXPECT_LT(r, 0) << c.response.substr(0, 40);
        } else {
            EXPECT_EQ(r, c.want) << c.response.substr(0, 40);
        }
        if (c.want == 5) {
            EXPECT_STREQ(body.data(), "hello");
        }
        // Let the writer finish even when the reader stopped early.
        client.Close();
        writer.join();
        // Comes after the join because the writer uses this descriptor until it ends.
        close(sv[1]);
    }
}
