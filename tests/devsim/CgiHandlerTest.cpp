// The settings store answering CGIs, as a table: answer codes, exact key=value text, set
// round trips, refusals, and the upgrade steps with a real MD5 check.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "protocol/PercentEncode.h"
#include "protocol/SessionCipher.h"
#include "tests/protocol/HostileTexts.h"
#include "tools/devsim/CgiHandler.h"
#include "tools/devsim/SettingsSchema.h"

namespace devsim {
namespace {

// Feeds request texts straight into CgiHandler::handle, with no socket between, and checks the
// answer: its code, its key=value body, whether the login was accepted and which action it asks
// for. Tests that need a store build a fresh handler from Profile(), so the order of requests
// matters within a test but not between tests. Get() adds the login below, which names the account
// in both spellings; sets are written out and then read back, through a second CGI or through
// setting(), which asks the handler directly. The parser tests call CgiRequest::Parse alone.
constexpr const char* kLogin = "&loginuse=admin&loginpas=secret&user=admin&pwd=secret& ";

// Returned by value, so a test may change its copy before building a handler, as the
// recordEveryMin test does. The password must match kLogin, name and firmware are the expected
// alias and sys_ver, and the record list tests count on four recordings.
DeviceProfile Profile() {
    DeviceProfile p;
    p.id = "VSIM000001SIMAA";
    p.name = "Porch";
    p.password = "secret";
    p.firmware = "48.53.64.1";
    p.recordings = 4;
    return p;
}

// kLogin starts with '&', so the text reads "GET get_misc.cgi?&loginuse=admin..." and the parser
// has to skip an empty first pair. It ends in "& ", the blank that closes the query.
std::string Get(const std::string& cgi) {
    return "GET " + cgi + "?" + kLogin;
}

// The client finds a key by plain substring search, so each key's first occurrence must be
// its own line, not the tail of a longer key that comes earlier.
void ExpectKeysFindable(const std::string& body, const std::vector<std::string>& keys) {
    // If ftp_port= came before port=, the search for "port=" would land inside it, with '_' as the
    // byte before, and the check would fail. A key at the very start of the body has no byte
    // before it, hence the pos == 0 test ahead of body[pos - 1].
    for (const auto& k : keys) {
        size_t pos = body.find(k + "=");
        ASSERT_NE(pos, std::string::npos) << k;
        EXPECT_TRUE(pos == 0 || body[pos - 1] == '\n')
            << "key " << k << " first found inside another key";
    }
}

// The expected keys come from GroupKeys(), so a key added to a group is demanded from its CGI
// without a change to this table. get_params.cgi is the one row that spans all groups, so there a
// short key of one group can also meet a longer key of another.
TEST(CgiHandler, GetCgisAnswerTheirCodeAndEveryKeyOfTheRecord) {
    CgiHandler h(Profile(), 1000, 2);
    const struct {
        const char* cgi;
        uint16_t code;
        std::vector<Group> groups;
    } kCases[] = {
        {"get_params.cgi", 0x6002, GetAllGroups()},
        {"get_status.cgi", 0x6001, {Group::kStatus}},
        {"get_camera_params.cgi", 0x6003, {Group::kCameraParams}},
        {"get_misc.cgi", 0x6005, {Group::kMisc}},
        {"get_record.cgi", 0x6006, {Group::kRecordSchedule}},
        {"get_rtsp.cgi", 0x60AA, {Group::kRtsp}},
        {"get_apwifi.cgi", 0x6035, {Group::kApWifi}},
        {"get_alarm_ptz.cgi", 0x60CC, {Group::kAlarmPtz}},
        {"get_alarmpnp_cam.cgi", 0x60BF, {Group::kAlarmLinkage}},
        {"get_xg_params.cgi", 0x60E5, {Group::kPush}},
        {"get_preset_status.cgi", 0x60E3, {Group::kPresetStatus}},
        {"get_alarm_times.cgi", 0x60EC, {Group::kAlarmTimes}},
        {"get_bat_doorbell_param.cgi", 0x6101, {Group::kBatteryDoorbell}},
        {"get_area_alarm_switch.cgi", 0x6105, {Group::kAreaAlarmSwitch}},
        {"get_wifilist.cgi", 0x60DC, {Group::kWifiList}},
        {"zel_get_wifi_modules_params.cgi", 0x60D8, {Group::kSwitchModule}},
        {"get_p2p_user.cgi", 0x60EF, {Group::kP2pUser}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.cgi);
        CgiAnswer a = h.handle(Get(c.cgi));
        ASSERT_TRUE(a.answered);
        EXPECT_EQ(a.code, c.code);
        EXPECT_FALSE(a.binary);
        std::vector<std::string> keys;
        for (Group g : c.groups) {
            for (const auto& k : GroupKeys(g)) {
                keys.push_back(k);
            }
        }
        ExpectKeysFindable(a.body, keys);
    }
}

TEST(CgiHandler, NumbersAreUnquotedAndTextsQuoted) {
    CgiHandler h(Profile(), 1000, 2);
    std::string status = h.handle(Get("get_status.cgi")).body;
    EXPECT_NE(status.find("\nalias=\"Porch\";\r\n"), std::string::npos) << status;
    EXPECT_NE(status.find("deviceid=\"VSIM000001SIMAA\";"), std::string::npos);
    EXPECT_NE(status.find("sys_ver=\"48.53.64.1\";"), std::string::npos);
    EXPECT_NE(status.find("\nsdtotal=30436;\r\n"), std::string::npos);
    std::string all = h.handle(Get("get_params.cgi")).body;
    // The network record comes first, so "port=" finds the HTTP port and not ftp_port.
    EXPECT_EQ(all.find("port="), all.find("\nport=81;") + 1);
    EXPECT_NE(all.find("\nnow="), std::string::npos);
}

// All rows share one handler, so what a row sets stays in place for the rows after it. The names
// often differ between the two sides: dhcp is read back as dhcpen, ptz_preset as preset_onstart
// and wday[2]time[1]starthour as starthour[2][1]. A key renamed on either side breaks its row.
TEST(CgiHandler, SetThenGetRoundTrips) {
    CgiHandler h(Profile(), 1000, 2);
    const struct {
        std::string set;
        uint16_t code;
        std::string get;
        std::vector<std::string> expect;
    } kCases[] = {
        {"set_alias.cgi?alias=Garage", 0x600F, "get_status.cgi", {"alias=\"Garage\";"}},
        {"set_network.cgi?ipaddr=127.0.0.9&mask=255.0.0.0&gateway=127.0.0.1&dns1=127.0.0.1&dns2="
         "127.0.0.2&dhcp=0&port=8081",
         0x6021,
         "get_params.cgi",
         {"ip=\"127.0.0.9\";", "dhcpen=0;", "\nport=8081;", "dns2=\"127.0.0.2\";"}},
        {"set_wifi.cgi?enable=1&ssid=Lab&mode=0&encrypt=4&authtype=3&keyformat=0&defkey=0&key1=&"
         "key2=&key3=&key4=&key1_bits=0&key2_bits=0&key3_bits=0&key4_bits=0&wpa_psk=pw123&channel="
         "11",
         0x6011,
         "get_params.cgi",
         {"wifi_enable=1;", "wifi_ssid=\"Lab\";", "wifi_channel=11;", "wifi_wpa_psk=\"pw123\";"}},
        {"set_alarm.cgi?motion_armed=1&motion_sensitivity=9&preset=3&alarm_temp=1&record=1&"
         "schedule_mon_1=-1",
         0x600C,
         "get_params.cgi",
         {"alarm_motion_armed=1;", "alarm_motion_sensitivity=9;", "alarm_presetsit=3;",
          "alarm_temperture=1;", "alarm_record=1;", "alarm_schedule_mon_1=-1;"}},
        {"set_recordsch.cgi?record_cover=1&record_timer=15&time_schedule_enable=1&schedule_sat_2=7",
         0x6029,
         "get_record.cgi",
         {"record_cover_enable=1;", "record_timer=15;", "record_time_enable=1;",
          "record_schedule_sat_2=7;"}},
        {"set_misc.cgi?ptz_patrol_rate=5&ptz_dispreset=1&ptz_preset=2&led_mode=1&ptz_run_times=3",
         0x6017,
         "get_misc.cgi",
         {"ptz_patrol_rate=5;", "ptz_disppreset=1;", "preset_onstart=2;", "ptruntimes=3;"}},
        {"set_rtsp.cgi?rtspenable=1&rtspport=8554&rtspuser=cam&rtsppwd=pw",
         0x602D,
         "get_rtsp.cgi",
         {"rtspenable=1;", "rtspport=8554;", "rtspuser=\"cam\";"}},
        {"set_area_alarm_switch.cgi?alarmswitch[0]=1&alarmswitch[15]=1&",
         0x6104,
         "get_area_alarm_switch.cgi",
         {"alarmswitch[0]=1;", "alarmswitch[15]=1;", "alarmswitch[1]=0;"}},
        {"set_bat_doorbell_param.cgi?messagerecord=1&messagerecord_times=5&pir_enable=1&pir_alarm_"
         "count=2&broenable=0&bat_low_alert=20&pir_alarm_record=1",
         0x6100,
         "get_bat_doorbell_param.cgi",
         {"messagerecord_times=5;", "bat_low_alert=20;"}},
        {"set_alarm_times.cgi?wday[2]time[1]starthour=8&wday[2]time[1]endmin=30&",
         0x60EB,
         "get_alarm_times.cgi",
         {"starthour[2][1]=8;", "endmin[2][1]=30;"}},
        {"set_xg_params.cgi?access_id=a1&device_token=t1&secret_key=s1&phone_id=p1&environment=1&"
         "appdevicetype=2&used=1",
         0x60E4,
         "get_xg_params.cgi",
         {"num=1;", "access_id[0]=\"a1\";", "appdevicetype[0]=2;"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.set);
        CgiAnswer s = h.handle("GET " + c.set + kLogin);
        ASSERT_TRUE(s.answered);
        EXPECT_EQ(s.code, c.code);
        EXPECT_EQ(s.body, "result=0;\r\n");
        std::string body = h.handle(Get(c.get)).body;
        // One row also expects a value that its set did not name: alarmswitch[1] must still be 0
        // after switches 0 and 15 were turned on.
        for (const auto& e : c.expect) {
            EXPECT_NE(body.find(e), std::string::npos) << e << " in\n" << body;
        }
    }
}

// kLogin would add a second user and pwd beside the service's own, so the login is written by
// hand. user=dd must land in ddns_user while the request is still let in as admin, and the
// camera's own account must stay as it was.
TEST(CgiHandler, ShortLoginFormKeepsTheServiceAccountApart) {
    CgiHandler h(Profile(), 1000, 2);
    // set_ddns carries the DDNS account in user/pwd and the login in loginuse/loginpas.
    CgiAnswer a = h.handle(
        "GET "
        "set_ddns.cgi?service=3&user=dd&pwd=ddpw&host=h.example&proxy_svr=&proxy_port=0&ddns_mode=1"
        "&loginuse=admin&loginpas=secret& ");
    EXPECT_EQ(a.body, "result=0;\r\n");
    std::string all = h.handle(Get("get_params.cgi")).body;
    EXPECT_NE(all.find("ddns_user=\"dd\";"), std::string::npos);
    EXPECT_NE(all.find("ddns_service=3;"), std::string::npos);
    EXPECT_NE(all.find("ddns_mode=1;"), std::string::npos);
    EXPECT_TRUE(h.checkAccount("admin", "secret"));
}

// check_user.cgi answers a good and a bad login with the same code 0x60A0, so only the body tells
// them apart. For the other CGIs a refusal shows as authorised being false, with nothing read out
// and nothing stored.
TEST(CgiHandler, AccountIsCheckedOnEveryRequest) {
    CgiHandler h(Profile(), 1000, 2);
    const char* kWrong = "&loginuse=admin&loginpas=nope&user=admin&pwd=nope& ";
    CgiAnswer ok = h.handle(Get("check_user.cgi"));
    EXPECT_EQ(ok.code, 0x60A0);
    EXPECT_NE(ok.body.find("result= 0"), std::string::npos);
    CgiAnswer bad = h.handle(std::string("GET check_user.cgi?") + kWrong);
    EXPECT_EQ(bad.code, 0x60A0);
    EXPECT_EQ(bad.body.find("result=0"), std::string::npos);
    EXPECT_EQ(bad.body.find("result= 0"), std::string::npos);
    CgiAnswer get = h.handle(std::string("GET get_status.cgi?") + kWrong);
    EXPECT_FALSE(get.authorised);
    EXPECT_EQ(get.body.find("deviceid"), std::string::npos);
    CgiAnswer set = h.handle(std::string("GET set_alias.cgi?alias=X") + kWrong);
    EXPECT_FALSE(set.authorised);
    EXPECT_EQ(h.setting("alias"), "Porch");
    // A changed account takes effect at once.
    h.handle("GET set_users.cgi?user1=&user2=&user3=root&pwd1=&pwd2=&pwd3=toor" +
             std::string(kLogin));
    // user3 and pwd3 fill the slot that the login is checked against. The request that changed
    // them was still let in under the old account; after it, kLogin no longer fits this handler.
    EXPECT_TRUE(h.checkAccount("root", "toor"));
    EXPECT_FALSE(h.checkAccount("admin", "secret"));
}

// The alias is far over its limit and carries a quote and a semicolon, the characters that end a
// text in a key="value"; line. No '&' stands before evil=1, so it belongs to the alias value and
// is not a pair of its own.
TEST(CgiHandler, TextsAreBoundedAndCannotBreakTheAnswer) {
    CgiHandler h(Profile(), 1000, 2);
    std::string longAlias(300, 'a');
    h.handle("GET set_alias.cgi?alias=" + longAlias + "\";evil=1" + kLogin);
    std::string status = h.handle(Get("get_status.cgi")).body;
    EXPECT_EQ(h.setting("alias").size(), 95u);  // the record's alias field holds 96 bytes
    EXPECT_EQ(status.find("evil"), std::string::npos);
    // A set writes only its own record, and a set that names nothing it knows is refused.
    EXPECT_EQ(
        h.handle("GET set_rtsp.cgi?rtspport=1000&sys_ver=0.0.1&num=99999999" + std::string(kLogin))
            .body,
        "result=0;\r\n");
    // The set answers 0 because rtspport is a key of its record. sys_ver belongs to the status
    // record and num to the push record, so both are dropped without an error.
    EXPECT_EQ(h.setting("sys_ver"), "48.53.64.1");
    EXPECT_EQ(h.setting("num"), "0");
    // The user and pwd of the login do not count as known keys, otherwise this set would succeed.
    EXPECT_EQ(h.handle("GET set_rtsp.cgi?bogus=1" + std::string(kLogin)).body, "result=-1;\r\n");
}

// Stream, playback and pan-tilt requests give an action and no answer, while reboot gives both. In
// the livestream rows streamid picks the action: 10 starts, 16 stops and 4 with a filename plays a
// recording. The rows also mix the login forms: user/pwd alone, loginuse/loginpas alone, and both.
TEST(CgiHandler, StreamAndRebootRequestsBecomeActions) {
    CgiHandler h(Profile(), 1000, 2);
    using A = CgiAnswer::Action;
    const struct {
        std::string req;
        A action;
        bool answered;
    } kCases[] = {
        {"GET livestream.cgi?user=admin&pwd=secret&streamid=10&substream=1&", A::kStartLive, false},
        {"GET livestream.cgi?user=admin&pwd=secret&streamid=16&", A::kStopLive, false},
        {"GET audiostream.cgi?user=admin&pwd=secret&streamid=1& ", A::kStartAudio, false},
        {"GET livestream.cgi?streamid=4&filename=x.h264&offset=100" + std::string(kLogin),
         A::kPlayback, false},
        {"GET decoder_control.cgi?loginuse=admin&loginpas=secret&command=4&onestep=0 ", A::kPtz,
         false},
        {Get("reboot.cgi"), A::kReboot, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.req);
        CgiAnswer a = h.handle(c.req);
        EXPECT_EQ(a.action, c.action);
        EXPECT_EQ(a.answered, c.answered);
    }
    EXPECT_EQ(h.lastPtzCommand(), 4);
    EXPECT_EQ(h.handle("GET livestream.cgi?user=admin&pwd=bad&streamid=10&substream=0&").authorised,
              false);
}

TEST(CgiHandler, PanTiltHistoryIsKeptInOrderAndBounded) {
    CgiHandler h(Profile(), 1000, 2);
    const auto ptz = [&h](int command, const char* password = "secret") {
        h.handle("GET decoder_control.cgi?loginuse=admin&loginpas=" + std::string(password) +
                 "&command=" + std::to_string(command) + "&onestep=0 ");
    };
    EXPECT_EQ(h.setting("ptz"), "");
    ptz(0);
    ptz(1);
    ptz(34, "wrong");  // refused: not what the camera did
    ptz(35);
    EXPECT_EQ(h.setting("ptz"), "0:0 0:1 0:35");
    // Three commands were accepted before this loop, so 103 have arrived in all and the history
    // must be cut to kMaxPtzHistory. The last command is 99 % 8 = 3, which is why the text has to
    // end in "0:3".
    for (int i = 0; i < 100; ++i) {
        ptz(i % 8);
    }
    const std::string history = h.setting("ptz");
    EXPECT_EQ(static_cast<size_t>(std::count(history.begin(), history.end(), ' ') + 1),
              CgiHandler::kMaxPtzHistory);
    EXPECT_EQ(history.substr(history.size() - 3), "0:3") << "the newest entry is last";
    // Starting the stream twice with different substreams shows both parts of the setting: the
    // substream is the last one asked for, and the count covers both starts.
    h.handle("GET livestream.cgi?user=admin&pwd=secret&streamid=10&substream=1&");
    h.handle("GET livestream.cgi?user=admin&pwd=secret&streamid=10&substream=0&");
    EXPECT_EQ(h.setting("livestream"), "substream=0 starts=2");
}

// Commands 1 and 2 write the same lock state and 3 and 4 the same light state, each leaving the
// value that was sent. An accepted command is added to the history even when it has no state to
// report, as 9 and 8 show.
TEST(CgiHandler, WifiModuleCommandsSwitchTheirModuleAndAreKeptInOrder) {
    CgiHandler h(Profile(), 1000, 2);
    // cmd and value follow the blank that ends kLogin, so these requests also need the parser to
    // read on past that blank.
    const auto send = [&h](const std::string& cmd, const std::string& value) {
        return h.handle(Get("zel_control_wifi_modules.cgi") + "&cmd=" + cmd + "&value=" + value);
    };
    EXPECT_EQ(h.setting("modules"), "");
    const struct {
        const char* cmd;
        const char* value;
        const char* key;  // the module state it sets; nullptr: none to report
        const char* state;
    } kCases[] = {
        {"1", "1", "zel_wifi_lock", "1"},
        {"2", "0", "zel_wifi_lock", "0"},
        {"3", "1", "zel_wifi_light_status", "1"},
        {"4", "0", "zel_wifi_light_status", "0"},
        {"5", "1", "zel_wifi_socket_status", "1"},
        {"9", "1", nullptr, nullptr},
        {"8", "1", nullptr, nullptr},
    };
    std::string expected;
    for (const auto& c : kCases) {
        const CgiAnswer a = send(c.cmd, c.value);
        EXPECT_EQ(a.code, 0x60D7);
        EXPECT_EQ(a.body, "result=0;\r\n") << c.cmd;
        if (c.key != nullptr) {
            EXPECT_EQ(h.setting(c.key), c.state) << c.cmd;
        }
        expected += (expected.empty() ? "" : " ") + std::string(c.cmd) + ":" + c.value;
    }
    EXPECT_EQ(h.setting("modules"), expected);
    // Commands the modules do not have, or a value that is neither on nor off: refused and
    // not recorded.
    for (const auto& [cmd, value] : std::vector<std::pair<std::string, std::string>>{
             {"0", "1"}, {"10", "1"}, {"-1", "0"}, {"3", "7"}, {"x", "1"}}) {
        EXPECT_EQ(send(cmd, value).body, "result=-1;\r\n") << cmd << " " << value;
    }
    EXPECT_EQ(h.setting("modules"), expected);
    // Command 4 last set the light to 0, so the refused command 3 with value 7 must leave that 0
    // in place.
    EXPECT_EQ(h.setting("zel_wifi_light_status"), "0");
    // The seven accepted rows and these 100 make 107 commands, so the history has to be cut to
    // kMaxModuleHistory.
    for (int i = 0; i < 100; ++i) {
        send("9", "1");
    }
    const std::string history = h.setting("modules");
    EXPECT_EQ(static_cast<size_t>(std::count(history.begin(), history.end(), ' ') + 1),
              CgiHandler::kMaxModuleHistory);
}
// One CGI is asked in two ways: with dates it selects by start time and answers 0x6007, with only
// a page it counts through the list and answers 0x6067. The expected names, sizes and times come
// from recordings(), so none are fixed in the test.
TEST(CgiHandler, RecordListByTimeRangeAndByPage) {
    CgiHandler h(Profile(), 1000, 2);
    auto recs = h.recordings();
    ASSERT_EQ(recs.size(), 4u);
    // Both ends are inclusive: the range runs from the start of the second recording to the start
    // of the third and must give exactly those two.
    std::string range = "start_date=" + std::to_string(recs[1].startSeconds) +
                        "&end_date=" + std::to_string(recs[2].startSeconds) +
                        "&file_mode=0&file_index=0&PageIndex=0&PageSize=2048";
    CgiAnswer a = h.handle("GET get_record_file.cgi?" + range + kLogin);
    EXPECT_EQ(a.code, 0x6007);
    EXPECT_NE(a.body.find("record_num0=2;"), std::string::npos) << a.body;
    EXPECT_NE(a.body.find("record_name0[0]=\"" + recs[1].name + "\";"), std::string::npos);
    // The index in brackets counts within the answer and not on the card, so entry 1 here is
    // recs[2].
    EXPECT_NE(a.body.find("record_size0[1]=" + std::to_string(recs[2].sizeBytes) + ";"),
              std::string::npos);
    EXPECT_NE(a.body.find("record_alarm0[0]="), std::string::npos);
    // Pages count from 0, so four recordings in pages of 3 leave 4 - 3 = 1 for page 1.
    CgiAnswer page =
        h.handle("GET get_record_file.cgi?PageIndex=1&PageSize=3" + std::string(kLogin));
    EXPECT_EQ(page.code, 0x6067);
    EXPECT_NE(page.body.find("record_num0=1;"), std::string::npos) << page.body;
    CgiAnswer none =
        h.handle("GET get_record_file.cgi?start_date=5&end_date=4" + std::string(kLogin));
    EXPECT_NE(none.body.find("record_num0=0;"), std::string::npos);
}

// recordEveryMin is in minutes and startSeconds in seconds, so neighbours lie 300 * 60 = 18000 s
// apart, oldest first. That is exactly five hours, so all four recordings share the minute past
// the hour that is checked on the last one.
TEST(CgiHandler, RecordEverySpacesTheCardsRecordings) {
    DeviceProfile p = Profile();
    p.recordEveryMin = 300;
    p.recordings = 4;
    CgiHandler h(p, 1000, 2);
    const auto recs = h.recordings();
    ASSERT_EQ(recs.size(), 4u);
    for (size_t i = 1; i < recs.size(); ++i) {
        EXPECT_EQ(recs[i].startSeconds - recs[i - 1].startSeconds, 300 * 60) << i;
    }
    EXPECT_EQ(recs.back().startSeconds % 3600, 600);  // ten past a full hour
}

// Walks the upgrade in its order: announce with size and MD5, start, data, the blocks, end,
// confirm, reboot. The MD5 is judged at the end step, so a damaged image is accepted block by
// block and refused only there; after that, confirming must not ask for a reboot.
TEST(CgiHandler, FirmwareUpgradeChecksTheMd5OfTheReceivedBytes) {
    std::string image(40000, '\0');
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>(i * 7);
    }
    std::string md5 = vantor::md5hex(image);
    for (bool corrupt : {false, true}) {
        SCOPED_TRACE(corrupt ? "corrupted" : "intact");
        CgiHandler h(Profile(), 1000, 2);
        std::string announce =
            "GET "
            "p2p_upgrade_firmware.cgi?filename=fw.bin&filetype=1&filever=9.9.9&filesize=40000&"
            "filemd5=" +
            md5 + "&forceflag=0" + kLogin;
        CgiAnswer a1 = h.handle(announce);
        EXPECT_EQ(a1.code, 0x60C0);
        EXPECT_EQ(a1.body, "result= 0;\r\n");
        EXPECT_EQ(h.handle(Get("p2p_transfer_firmware_start.cgi")).body, "result= 0;\r\n");
        EXPECT_EQ(h.handle(Get("p2p_transfer_firmware_data.cgi")).body, "result= 0;\r\n");
        std::string sent = image;
        if (corrupt) {
            // One flipped bit leaves the length at the announced 40000 bytes, so only the MD5 can
            // tell the two images apart.
            sent[123] ^= 1;
        }
        // The blocks are 16384, 16384 and 7232 bytes; min() keeps the last one inside the image.
        for (size_t off = 0; off < sent.size(); off += 16384) {
            size_t n = std::min<size_t>(16384, sent.size() - off);
            CgiAnswer d = h.handleFileData(reinterpret_cast<const uint8_t*>(sent.data() + off), n);
            EXPECT_EQ(d.code, 0x60C2);
            EXPECT_EQ(d.body, "result= 1;\r\n");
        }
        CgiAnswer end = h.handle(Get("p2p_transfer_firmware_end.cgi"));
        EXPECT_EQ(end.code, 0x60C3);
        EXPECT_EQ(end.body, corrupt ? "result= -5;\r\n" : "result= 2;\r\n");
        CgiAnswer confirm = h.handle("GET p2p_upgrade_confirm.cgi?confirm=1" + std::string(kLogin));
        EXPECT_EQ(confirm.code, 0x60C4);
        EXPECT_EQ(confirm.action == CgiAnswer::Action::kReboot, !corrupt);
        // Runs in both rounds on purpose: completing a reboot may install the announced filever
        // only if the end step found the MD5 right.
        h.completeReboot();
        EXPECT_EQ(h.setting("sys_ver"), corrupt ? "48.53.64.1" : "9.9.9");
    }
}

// setUpgradeFailure() makes one step answer with its error. Each row sends just that step to a new
// handler, so the forced answer must not depend on the steps that normally come first. kSilent is
// checked apart because it gives no answer at all.
TEST(CgiHandler, UpgradeFailureSwitchesAndOverlongData) {
    const struct {
        FirmwareUpgrade::Failure f;
        const char* cgi;
        const char* answer;
    } kCases[] = {
        {FirmwareUpgrade::Failure::kVersionMismatch,
         "p2p_upgrade_firmware.cgi?filesize=10&filemd5=x", "result= -3;\r\n"},
        {FirmwareUpgrade::Failure::kCancel, "p2p_transfer_firmware_start.cgi?", "result= -8;\r\n"},
        {FirmwareUpgrade::Failure::kTransferError, "p2p_transfer_firmware_data.cgi?",
         "result= -2;\r\n"},
        {FirmwareUpgrade::Failure::kMd5, "p2p_transfer_firmware_end.cgi?", "result= -5;\r\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.cgi);
        CgiHandler h(Profile(), 1000, 2);
        h.setUpgradeFailure(c.f);
        EXPECT_EQ(h.handle(std::string("GET ") + c.cgi + kLogin).body, c.answer);
    }
    CgiHandler h(Profile(), 1000, 2);
    h.setUpgradeFailure(FirmwareUpgrade::Failure::kSilent);
    EXPECT_FALSE(h.handle(Get("p2p_transfer_firmware_start.cgi")).answered);
    // More data than announced is refused instead of growing without bound.
    CgiHandler g(Profile(), 1000, 2);
    g.handle("GET p2p_upgrade_firmware.cgi?filesize=4&filemd5=x" + std::string(kLogin));
    const uint8_t bytes[8] = {};
    EXPECT_EQ(g.handleFileData(bytes, 8).body, "result= -2;\r\n");
}

// The rows cover HTTP text after the query, set off by a blank or glued to the last '&', a slash
// before the name, and a missing GET. A name with a path in it, or with nothing before .cgi, is
// refused. An empty key means that the row checks the name alone.
TEST(CgiHandler, RequestParserCopesWithTheWireForms) {
    const struct {
        const char* text;
        bool ok;
        const char* name;
        const char* key;
        const char* value;
    } kCases[] = {
        {"GET get_status.cgi?&loginuse=a&loginpas=b&user=a&pwd=b& HTTP/1.1\r\nHost: x\r\n\r\n",
         true, "get_status.cgi", "loginpas", "b"},
        {"GET livestream.cgi?user=a&pwd=b&streamid=10&substream=0&HTTP/1.1\r\n", true,
         "livestream.cgi", "substream", "0"},
        {"GET /get_misc.cgi?x=1", true, "get_misc.cgi", "x", "1"},
        {"check_user.cgi?", true, "check_user.cgi", "", ""},
        {"GET ../etc/passwd", false, "", "", ""},
        {"", false, "", "", ""},
        {"GET .cgi?a=b", false, "", "", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        CgiRequest r = CgiRequest::Parse(c.text);
        EXPECT_EQ(r.ok(), c.ok);
        if (!c.ok) {
            continue;
        }
        EXPECT_EQ(r.name(), c.name);
        if (*c.key) {
            EXPECT_EQ(r.get(c.key), c.value);
        }
    }
}

std::string Hex(const std::string& s) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    // unsigned char is needed here: where char is signed, a byte such as 0xC3 would be negative
    // and c >> 4 would index before the table.
    for (unsigned char c : s) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0x0F]);
    }
    return out;
}

// The split at '&' and '=' has to come before decoding; the other way round, a %26 inside the
// alias would end it early. next=1 and the login behind the alias show that the value stopped
// where it should.
TEST(CgiRequest, ValuesArePercentDecodedAfterTheSplit) {
    std::vector<std::string> values = vantor::test::HostileTexts();
    values.push_back(vantor::test::HostileFill(CgiRequest::kMaxValueBytes));
    // The length is passed because the constructor would otherwise stop at the first zero byte. 3
    // + 1 + 6 characters make 10, and the eleventh is the literal's own terminator, so the value
    // holds a zero byte inside and another at its end.
    values.push_back(std::string("nul\0inside", 11));
    for (const std::string& v : values) {
        SCOPED_TRACE(v);
        CgiRequest r = CgiRequest::Parse("GET set_alias.cgi?alias=" + vantor::PercentEncode(v) +
                                         "&next=1" + kLogin + "HTTP/1.1\r\nHost: x\r\n\r\n");
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.get("alias"), v);
        EXPECT_EQ(r.get("next"), "1");
        EXPECT_EQ(r.loginPassword(), "secret");
        // Six pairs: alias, next, loginuse, loginpas, user and pwd. A seventh would mean that part
        // of the value, or of the HTTP lines, was taken for a pair.
        EXPECT_EQ(r.params().size(), 6u);
    }
    // '+' is itself (the clients send a blank as %20); a '%' without two hex digits is kept;
    // hex digits of either case; keys decode too; the value bound holds after decoding.
    const struct {
        // In %%41 the first '%' is followed by "%4", which is no hex pair, so it is kept and
        // reading goes on at the next '%', where %41 gives A.
        const char* query;
        const char* value;
    } cases[] = {
        {"v=a+b", "a+b"},   {"v=%2B%20", "+ "},     {"v=100%", "100%"},
        {"v=%4", "%4"},     {"v=%zz%4g", "%zz%4g"}, {"v=%2f%2F", "//"},
        {"%76=key", "key"}, {"v=%%41", "%A"},       {"v=%25%32%36", "%26"},  // decoded once only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(CgiRequest::Parse(std::string("x.cgi?") + c.query).get("v"), c.value);
    }
    // Each encoded '&' takes three bytes, so a limit on the raw text would cut far too early. The
    // five surplus characters are dropped without failing the request.
    const std::string over =
        vantor::PercentEncode(std::string(CgiRequest::kMaxValueBytes + 5, '&'));
    EXPECT_EQ(CgiRequest::Parse("x.cgi?v=" + over).get("v"),
              std::string(CgiRequest::kMaxValueBytes, '&'));
}

// Follows each text through two stages: received:alias shows in hex what the parser delivered, and
// alias shows what the store kept. This tells a decoding error from the store's own filtering.
TEST(CgiHandler, EncodedTextsArriveWholeAndInjectNothing) {
    CgiHandler h(Profile(), 1000, 2);
    const std::string adminBefore = h.setting("user3_name");
    EXPECT_EQ(h.setting("received:alias"), "-");
    for (const std::string& v : vantor::test::HostileTexts()) {
        SCOPED_TRACE(v);
        CgiAnswer a = h.handle("GET set_alias.cgi?alias=" + vantor::PercentEncode(v) + kLogin);
        EXPECT_TRUE(a.authorised);
        EXPECT_EQ(h.setting("received:alias"), Hex(v));
        // The store keeps what its answers can carry: all but quotes, ';' and line breaks.
        std::string kept;
        for (char c : v) {
            if (c != '"' && c != ';' && c != '\r' && c != '\n') {
                kept.push_back(c);
            }
        }
        EXPECT_EQ(h.setting("alias"), kept);
        EXPECT_EQ(h.setting("user3_name"), adminBefore);
        EXPECT_EQ(h.setting("user3_pwd"), "secret");
    }
    // A password of request syntax logs in, as itself only.
    const std::string pw = "p&w d=x%+#?";
    h.handle("GET set_users.cgi?user1=&user2=&user3=admin&pwd1=&pwd2=&pwd3=" +
             vantor::PercentEncode(pw) + kLogin);
    EXPECT_TRUE(h.checkAccount("admin", pw));
    const std::string login = "&loginuse=admin&loginpas=" + vantor::PercentEncode(pw) + "& ";
    EXPECT_TRUE(h.handle("GET get_status.cgi?" + login).authorised);
    // Unencoded, the value of loginpas ends at its first '&', so only "p" is compared with the
    // password.
    EXPECT_FALSE(h.handle("GET get_status.cgi?&loginuse=admin&loginpas=p&w d=x%+#?& ").authorised);
}

}  // namespace
}  // namespace devsim
