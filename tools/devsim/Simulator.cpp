/*
 * Brings up a simulated fleet and turns text commands into calls on its devices. start() raises
 * the devices first, then the ONVIF faces, then the LAN search, because the last two work from
 * running devices; stop() takes them down in the opposite order. execute() splits a line into
 * words, picks devices with select(), applies the command to each in turn and answers with a count
 * or a text. devices_ is the shared state: start() fills it, stop() empties it, and pointers from
 * find() and select() are good only until then. execute() alone takes commandMutex_, so stop()
 * must not run while a command is in progress.
 */
#include "Simulator.h"

#include <sstream>
#include <thread>

#include "CgiRequest.h"
#include "platform/sync/LockGuard.h"

namespace devsim {

namespace {

// Accepts a name from the table or a plain number, so kinds without a name can be raised too:
// "pir" and "6" both give 6. On false *kind is left as it was.
bool ParseAlarmKind(const std::string& t, uint32_t* kind) {
    static const struct {
        const char* name;
        uint32_t kind;
    } kNames[] = {{"motion", 1}, {"io", 2}, {"sound", 3}, {"pir", 6}, {"bell", 7}};
    for (const auto& n : kNames) {
        if (t == n.name) {
            *kind = n.kind;
            return true;
        }
    }
    // At most nine digits pass, so the largest value, 999999999, fits in uint32_t. The digit test
    // also turns away signs and misspelt names.
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || t.size() > 9) {
        return false;
    }
    *kind = static_cast<uint32_t>(ParseLeadingInt(t));
    return true;
}

}  // namespace

// After an explicit stop() or a failed start() this runs stop() a second time, which then finds no
// devices. loops_ is declared before devices_ and so outlives them, as the devices hold a
// reference to it.
Simulator::~Simulator() {
    stop();
}

// execute() does not read this text, so a change to a command's words or limits there has to be
// made here as well.
const char* Simulator::CommandHelp() {
    return "Control commands (ID is a device ID or * for every device):\n"
           "  list                          one line per device: id kind p2p-port http-address\n"
           "  onvif                         one line per ONVIF face: id onvif=address rtsp=port\n"
           "  onvif-ptz ID                  the ONVIF face's PTZ state (moving, velocity, counts)\n"
           "  alarm ID [KIND] [CHANNEL]     alarm on channel 5 and on TCP live streams;\n"
           "                                KIND motion|io|sound|pir|bell or a number (default "
           "motion);\n"
           "                                CHANNEL: the recorder camera 0-3 (default 0)\n"
           "  accessory ID CODE             a recorder that is pairing hears accessory CODE\n"
           "  alarm-close ID                close the alarm channel (answer code 0x6041)\n"
           "  notice ID KIND                state notice 200-204 on TCP live streams\n"
           "  drop ID                       close every session and connection\n"
           "  offline ID | online ID        leave or rejoin (not online to clients, search "
           "silent)\n"
           "  reboot ID                     as reboot.cgi: offline, back after 1.5 s\n"
           "  unreachable ID 1|0            P2P clients find the device but every connect "
           "times out\n"
           "  stall ID CHANNEL MS           send nothing on channel 0-5 for MS (0 ends it)\n"
           "  delay ID MS                   answer every command MS late\n"
           "  clock ID SECONDS              stamp P2P media SECONDS off the real clock (0 ends "
           "it)\n"
           "  malformed ID MODE             one-shot bad output: badstart truncated garbage\n"
           "                                badmagic oversize shortalarm none\n"
           "  upgrade-fail ID MODE          firmware steps: none version cancel transfer md5 "
           "silent\n"
           "  talk-file ID PATH|-           write received talk data to PATH (- stops)\n"
           "  hold ID OFFSET|off            the next P2P playback stops at file byte OFFSET\n"
           "                                (channel 4 stalls until \"stall ID 4 0\")\n"
           "  recording ID NAME FRAMES [CH [PART]]\n"
           "                                put a recording of FRAMES frames of the loop on the\n"
           "                                camera's card, or on a recorder's channel CH and\n"
           "                                partition PART (replaces one of that name there);\n"
           "                                answers its size in bytes\n"
           "  hostile ID MODE [ARG]         off maxlen chunked slowloris [MS per byte]\n"
           "                                alarmflood [COUNT] media (bounded in time and bytes)\n"
           "  stats ID                      sessions, talk blocks/bytes, reboots, playbacks\n"
           "  get ID KEY                    the current value of a setting\n"
           "  get ID received:KEY           KEY's value in the last request that carried it, as\n"
           "                                decoded from the request, in hex (\"-\": none yet)\n"
           "  get ID view                   where a steered camera points: PAN,TILT steps\n"
           "  set ID KEY VALUE              changes a setting on the device (no blanks in VALUE)\n"
           "  quit                          end the simulator\n";
}

bool Simulator::start(const std::vector<DeviceProfile>& devices, int lanSearchPort,
                      std::string* error) {
    for (const auto& p : devices) {
        auto d = std::make_unique<SimDevice>(p, loops_);
        std::string why;
        // A device joins devices_ only once it has started. One that fails is still held by d and
        // is destroyed on return, while stop() ends those started before it.
        if (!d->start(&why)) {
            *error = "device " + p.id + " could not start: " + why;
            stop();
            return false;
        }
        devices_.push_back(std::move(d));
    }
    {
        // The ONVIF faces get plain pointers and own nothing. The devices live on the heap behind
        // unique_ptr, so their addresses hold until stop() clears the list.
        std::vector<SimDevice*> raw;
        for (auto& d : devices_) {
            raw.push_back(d.get());
        }
        if (!onvif_.start(raw, loops_.content(), onvifDiscoveryPort_, error)) {
            stop();
            return false;
        }
    }
    if (lanSearchPort != 0) {
        // Zero has already been ruled out, so port 0 here comes from a negative argument and lets
        // the system choose a free port; lanSearchPort() then tells which one.
        uint16_t port = lanSearchPort > 0 ? static_cast<uint16_t>(lanSearchPort) : 0;
        // The list is built afresh on each call, so a device taken offline drops out of the search
        // answers and returns once it is online again. The callback reads devices_ without a lock,
        // which relies on the list staying unchanged from here until stop() has ended the
        // responder.
        bool ok = lan_.start(port, [this] {
            std::vector<LanSearchResponder::Entry> out;
            for (const auto& d : devices_) {
                if (!d->online()) {
                    continue;
                }
                LanSearchResponder::Entry e;
                e.address = d->profile().host;
                // httpPort() is -1 for a device without an HTTP front; cast directly it would
                // become 65535, so it is sent as 0.
                e.port = static_cast<uint16_t>(d->httpPort() > 0 ? d->httpPort() : 0);
                e.id = d->profile().id;
                e.name = d->profile().name;
                e.kind = static_cast<uint8_t>(d->profile().kind);
                e.fingerprint = d->p2pFingerprint();
                out.push_back(e);
            }
            return out;
        });
        // A failed search port ends the whole run, including the devices and ONVIF faces that are
        // already up.
        if (!ok) {
            *error = "LAN search port " + std::to_string(lanSearchPort) + " cannot be bound";
            stop();
            return false;
        }
    }
    return true;
}

void Simulator::stop() {
    // The search callback walks devices_ and the ONVIF faces hold pointers into it, so both must
    // end before a device goes away.
    lan_.stop();
    onvif_.stop();
    // Devices stop independently; stopping them side by side keeps a large fleet's shutdown
    // as short as one device's.
    std::vector<std::thread> stoppers;
    for (auto& d : devices_) {
        // The thread copies the plain pointer, since the loop variable d is gone by the time the
        // thread may run.
        SimDevice* raw = d.get();
        stoppers.emplace_back([raw] { raw->stop(); });
    }
    // Every stopper has to finish before the list is cleared, because clearing destroys the
    // devices they are working on.
    for (auto& t : stoppers) {
        t.join();
    }
    devices_.clear();
}

// Exact match on the ID, with null when there is none; "*" has no special meaning here, unlike in
// select().
SimDevice* Simulator::find(const std::string& id) {
    for (auto& d : devices_) {
        if (d->profile().id == id) {
            return d.get();
        }
    }
    return nullptr;
}

// Returns the devices in fleet order, or an empty list for an unknown ID; "*" on an empty fleet
// gives an empty list too.
std::vector<SimDevice*> Simulator::select(const std::string& id) {
    std::vector<SimDevice*> out;
    for (auto& d : devices_) {
        if (id == "*" || d->profile().id == id) {
            out.push_back(d.get());
        }
    }
    return out;
}

// Each line ends with a newline, the last one included. A device without P2P shows "p2p=-1" and
// one without HTTP shows "http=-".
std::string Simulator::listing() {
    std::string out;
    for (auto& d : devices_) {
        const auto& p = d->profile();
        out +=
            p.id + " " + KindName(p.kind) + " p2p=" + std::to_string(d->p2pPort()) + " http=" +
            (d->httpPort() > 0 ? p.host + ":" + std::to_string(d->httpPort()) : std::string("-")) +
            (p.battery ? " battery" : "") + "\n";
    }
    return out;
}

std::string Simulator::execute(const std::string& rawLine) {
    // Held until the reply is ready, so a command for "*" reaches the whole fleet before another
    // command starts.
    vantor::LockGuard g(commandMutex_);
    // Anything past kMaxCommandBytes is cut off without an error. Words are then split at blanks,
    // missing ones stay empty and any after the sixth are ignored: "alarm cam1 io 2" gives cmd
    // "alarm", id "cam1", a1 "io", a2 "2".
    std::string line = rawLine.substr(0, kMaxCommandBytes);
    std::istringstream in(line);
    std::string cmd, id, a1, a2, a3, a4;
    in >> cmd >> id >> a1 >> a2 >> a3 >> a4;
    if (cmd.empty()) {
        return "error empty command";
    }
    if (cmd == "quit") {
        // Only sets the flag; the devices keep running until stop() is called.
        quit_ = true;
        return "ok bye";
    }
    // These, like "list" and "help", are answered before the device lookup, as they can come
    // without an ID or do their own lookup.
    if (cmd == "onvif" || cmd == "onvif-ptz") {
        return onvif_.execute(cmd, id);
    }
    if (cmd == "list") {
        return "ok " + std::to_string(devices_.size()) + "\n" + listing();
    }
    if (cmd == "help") {
        return std::string("ok\n") + CommandHelp();
    }
    // Checked before the ID, so a misspelt command is reported as such and not as a missing
    // device. A new device command needs an entry here as well as a branch in the loop below.
    static const char* kDeviceCommands[] = {
        "alarm",     "alarm-close", "notice",    "drop",         "offline",   "online",  "reboot",
        "stall",     "delay",       "malformed", "upgrade-fail", "talk-file", "stats",   "get",
        "accessory", "unreachable", "recording", "hold",         "set",       "hostile", "clock"};
    bool known = false;
    for (const char* c : kDeviceCommands) {
        known = known || cmd == c;
    }
    if (!known) {
        return "error unknown command '" + cmd + "' (try help)";
    }
    auto targets = select(id);
    if (targets.empty()) {
        return "error no device '" + id + "'";
    }
    int total = 0;
    std::string report;
    // The words are the same for each device, so a malformed one returns on the first pass, before
    // anything has changed. A refusal by a device itself, such as a recording it cannot add, ends
    // the loop with the earlier devices already changed.
    for (SimDevice* d : targets) {
        if (cmd == "alarm") {
            uint32_t kind = 1;
            if (!a1.empty() && !ParseAlarmKind(a1, &kind)) {
                return "error bad alarm kind";
            }
            // The range is tested on the wide value, before the cast to uint16_t could wrap a
            // large or negative number into 0-3.
            long long channel = a2.empty() ? 0 : ParseLeadingInt(a2);
            if (channel < 0 || channel > 3) {
                return "error alarm channel is 0-3";
            }
            // The count adds what the device reached and what its ONVIF face reports, so one alarm
            // can count in both.
            total += d->raiseAlarm(kind, static_cast<uint16_t>(channel));
            total += onvif_.raiseMotion(d->profile().id, kind);
        } else if (cmd == "accessory") {
            if (a1.empty() || a1.find_first_not_of("0123456789") != std::string::npos ||
                a1.size() > 9) {
                return "error accessory code is a number";
            }
            total += d->handler().hearAccessory(static_cast<int>(ParseLeadingInt(a1))) ? 1 : 0;
        } else if (cmd == "alarm-close") {
            total += d->closeAlarmChannel();
        } else if (cmd == "notice") {
            long long k = ParseLeadingInt(a1);
            if (k < 200 || k > 204) {
                return "error notice kind is 200-204";
            }
            total += d->pushStateNotice(static_cast<uint8_t>(k));
        } else if (cmd == "hold" && a1 == "off") {
            // -1 clears the hold. This branch must come before the general one, whose digit test
            // would refuse "off"; that test also keeps a typed -1 out.
            d->faults().holdPlaybackAt(-1);
        } else if (cmd == "hold") {
            if (a1.empty() || a1.find_first_not_of("0123456789") != std::string::npos ||
                a1.size() > 12) {
                return "error hold needs a byte offset";
            }
            d->faults().holdPlaybackAt(ParseLeadingInt(a1));
        } else if (cmd == "recording") {
            if (a1.empty() || a2.empty() ||
                a2.find_first_not_of("0123456789") != std::string::npos || a2.size() > 7) {
                return "error recording needs a name and a frame count";
            }
            // An omitted word passes and later becomes 0; otherwise one or two digits are allowed,
            // so 0-99. Whether the device has such a channel or partition is not checked here.
            const auto small = [](const std::string& t) {
                return t.empty() ||
                       (t.size() <= 2 && t.find_first_not_of("0123456789") == std::string::npos);
            };
            if (!small(a3) || !small(a4)) {
                return "error recording channel and partition are numbers";
            }
            const int channel = a3.empty() ? 0 : static_cast<int>(ParseLeadingInt(a3));
            const int partition = a4.empty() ? 0 : static_cast<int>(ParseLeadingInt(a4));
            const int64_t size = d->addRecording(a1, ParseLeadingInt(a2), channel, partition);
            if (size < 0) {
                return "error cannot add recording " + a1;
            }
            // Assigned, not appended: with "*" the reply carries the size from the last device
            // only.
            report = std::to_string(size);
        } else if (cmd == "drop") {
            d->dropSessions();
        } else if (cmd == "offline" || cmd == "online") {
            d->setOnline(cmd == "online");
        } else if (cmd == "unreachable") {
            if (a1 != "0" && a1 != "1") {
                return "error unreachable takes 1 or 0";
            }
            if (!d->setUnreachable(a1 == "1")) {
                return "error cannot open the tarpit";
            }
        } else if (cmd == "reboot") {
            d->requestReboot();
        } else if (cmd == "stall") {
            long long ch = ParseLeadingInt(a1);
            if (a1.empty() || ch < 0 || ch >= DeviceFaults::kChannels) {
                return "error channel is 0-5";
            }
            d->faults().stall(static_cast<int>(ch), static_cast<int>(ParseLeadingInt(a2)));
        } else if (cmd == "delay") {
            d->faults().setAnswerDelay(static_cast<int>(ParseLeadingInt(a1)));
        } else if (cmd == "clock") {
            // A minus sign is let through, unlike in "hold", because the offset may go either way:
            // "-3600" is accepted.
            if (a1.empty() || a1.size() > 11 ||
                a1.find_first_not_of("-0123456789", 0) != std::string::npos) {
                return "error clock needs an offset in seconds";
            }
            d->faults().setClockOffset(ParseLeadingInt(a1));
        } else if (cmd == "malformed") {
            DeviceFaults::Malformed m;
            if (!DeviceFaults::Parse(a1, &m)) {
                return "error unknown malformed mode";
            }
            d->faults().arm(m);
        } else if (cmd == "hostile") {
            HostileMode::Mode m;
            if (!HostileMode::Parse(a1, &m)) {
                return "error unknown hostile mode";
            }
            long long arg = a2.empty() ? 0 : ParseLeadingInt(a2);
            // set() runs only once the argument is within 0 to kMaxFloodAlarms, and it can still
            // refuse the value for the chosen mode.
            if (arg < 0 || arg > HostileMode::kMaxFloodAlarms ||
                !d->faults().hostile().set(m, static_cast<int>(arg))) {
                return "error hostile argument out of range";
            }
            if (m == HostileMode::Mode::kAlarmFlood) {
                // The count is read back from the hostile state after set() and not taken from
                // arg, so the flood uses what that state holds.
                d->startAlarmFlood(d->faults().hostile().floodAlarms());
            }
            // Counts devices switched, so "hostile * off" on three devices answers "ok 3".
            ++total;
        } else if (cmd == "upgrade-fail") {
            FirmwareUpgrade::Failure f;
            if (!ParseFailure(a1, &f)) {
                return "error unknown upgrade failure";
            }
            d->handler().setUpgradeFailure(f);
        } else if (cmd == "talk-file") {
            // "-" becomes an empty path, which is how setTalkFile() is told to stop writing.
            if (!d->setTalkFile(a1 == "-" ? std::string() : a1)) {
                return "error cannot open " + a1;
            }
        } else if (cmd == "stats") {
            // One line per device, so "stats *" reports the whole fleet.
            report += (report.empty() ? "" : "\n") + d->profile().id +
                      " sessions=" + std::to_string(d->sessionCount()) +
                      " talk_blocks=" + std::to_string(d->talkBlocks()) +
                      " talk_bytes=" + std::to_string(d->talkBytes()) +
                      " reboots=" + std::to_string(d->reboots()) +
                      " holds=" + std::to_string(d->faults().holds()) +
                      " online=" + (d->online() ? "1" : "0") +
                      " hostile=" + HostileMode::Name(d->faults().hostile().mode()) +
                      " flood_sent=" + std::to_string(d->floodSent()) +
                      " playbacks=" + std::to_string(d->playbacks()) +
                      " last_playback=" + (d->lastPlayback().empty() ? "-" : d->lastPlayback());
        } else if (cmd == "set") {
            // A setting changed on the device itself (as its own web page would).
            total += d->handler().setSetting(a1, a2) ? 1 : 0;
        } else if (cmd == "get") {
            if (!report.empty()) {
                report += '\n';
            }
            // The key is passed on whole, so forms such as "received:KEY" and "view" are left to
            // the handler.
            report += d->handler().setting(a1);
        } else {
            return "error unknown command '" + cmd + "'";
        }
    }
    // These three answer with text, the rest with a count. Commands that add nothing to total,
    // such as "drop", "reboot" or "delay", answer "ok 0" on success, so a caller should test for
    // "ok" and not for a number above zero.
    if (cmd == "stats" || cmd == "get" || cmd == "recording") {
        return "ok " + report;
    }
    return "ok " + std::to_string(total);
}

}  // namespace devsim
