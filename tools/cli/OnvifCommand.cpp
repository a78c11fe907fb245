/*
 * Runs one ONVIF camera command per call and turns its outcome into an exit code. RunOnvifCommand
 * parses the options and answers discovery at once; for the rest it reads the password, connects
 * one OnvifClient and hands it to the chosen action. Actions that need a profile or video source
 * look it up first unless one was named. Results go to standard output and errors to standard
 * error, with text from the camera passed through printable() before it is printed as a result.
 */
#include "OnvifCommand.h"

#include <signal.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CliExit.h"
#include "PasswordInput.h"
#include "onvif/OnvifClient.h"
#include "onvif/WsDiscovery.h"

namespace vantor::cli {

using namespace vantor::onvif;

// Printed in full by --help and after each message from usage(). The defaults and ranges quoted
// here are set in RunOnvifCommand and ptz(), so a change there has to be repeated in this text.
const char kOnvifUsage[] =
    "usage: vantor-cli onvif [--timeout-ms N] discover\n"
    "       vantor-cli onvif (--host H [--port N] | --url XADDR) [--user U] [--password-file "
    "FILE]\n"
    "                        [--timeout-ms N] [--profile TOKEN] COMMAND\n"
    "  --host H --port N          the camera's address and HTTP port (default 80)\n"
    "  --url XADDR                the device service URL as discover printed it\n"
    "  --user U                   user name (default admin); the password as for the other\n"
    "                             commands (--password-file, VANTOR_PASSWORD, standard input)\n"
    "  --timeout-ms N             discovery time, and the bound of each request (default 5000)\n"
    "  --profile TOKEN            media profile (default: the camera's first)\n"
    "commands:\n"
    "  discover                   WS-Discovery of network video transmitters\n"
    "  info                       device information, clock offset and services\n"
    "  profiles                   media profiles with their stream URIs\n"
    "  snapshot FILE              store the profile's JPEG snapshot\n"
    "  ptz left|right|up|down|zoomin|zoomout [MS]   move for MS ms (default 500), then stop\n"
    "  ptz stop | home | presets | preset-set NAME | preset-goto TOKEN\n"
    "  imaging [brightness=N] [contrast=N]   show, or change, the video source's imaging\n"
    "  events SECONDS             print the camera's events for SECONDS (PullPoint)\n"
    "exit codes: 0 success; 1 the camera refused or answered badly; 2 usage error;\n"
    "  4 the camera refused the user name or password; 5 no connection or answer in time.\n"
    "environment: VANTOR_ONVIF_DISCOVERY_ADDR (discovery address, host[:port]), VANTOR_PASSWORD\n";

namespace {

// Returns the exit code as well as printing, so a caller can report and leave in one return
// statement.
int usage(const char* why) {
    std::fprintf(stderr, "vantor-cli onvif: %s\n%s", why, kOnvifUsage);
    return kExitUsage;
}

// Gives scripts a distinct code by cause: a refused account ends as 4, a time-out and a failed
// connection both as 5, and a status not listed here as 1.
int fail(const OnvifResult& r, const char* what) {
    std::fprintf(stderr, "vantor-cli onvif: %s: %s (%s)\n", what, r.message.c_str(),
                 StatusName(r.status));
    switch (r.status) {
        case OnvifStatus::kAuthRefused:
            return kExitRefused;
        case OnvifStatus::kTimedOut:
        case OnvifStatus::kConnectFailed:
            return kExitTimedOut;
        case OnvifStatus::kBadArgument:
            return kExitUsage;
        default:
            return kExitFailed;
    }
}

// Accepts only text that is a decimal number to its last character: "12x" stops at the x and ""
// converts nothing, so both fail. A value too large for long is clamped by strtol and then fails
// the range check. *out is written only on success, so a caller's default survives a failure.
bool number(const char* text, long lo, long hi, long* out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || v < lo || v > hi) {
        return false;
    }
    *out = v;
    return true;
}

// Printed values come from the camera: control bytes are shown as '?', so a camera cannot
// write terminal escapes or fake lines into a script's output.
std::string printable(const std::string& s) {
    std::string out = s;
    for (char& c : out) {
        // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
        // negative there, compare below 0x20 and be replaced too.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '?';
        }
    }
    return out;
}

int discover(int timeout_ms) {
    std::vector<DiscoveredCamera> found;
    OnvifResult r = Discover(timeout_ms, &found);
    if (!r.ok()) {
        return fail(r, "discovery");
    }
    // Finding no camera is still a success: the output is then just "found = 0", with exit code 0.
    int n = 0;
    for (const auto& c : found) {
        std::printf(
            "camera %d: name = %s address = %s port = %d kind = ONVIF hardware = %s "
            "endpoint = %s url = %s\n",
            ++n, printable(c.name).c_str(), printable(c.host).c_str(), c.port,
            printable(c.hardware).c_str(), printable(c.endpoint).c_str(),
            printable(c.xaddrs.front()).c_str());
    }
    std::printf("found = %d\n", n);
    return kExitOk;
}

// Writes to a .part file beside the target and renames it when complete, so a failed write leaves
// an existing file at path as it was. Keeping both in one folder lets the rename replace the
// target in a single step.
bool writeFile(const std::string& path, const std::string& data) {
    const std::string tmp = path + ".part";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose stands first so that it runs even after a short write. It also flushes the buffer, so
    // a full disk may show up only here.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// Subscribes, then pulls in short rounds until the time is up, renewing the subscription along the
// way. Once subscribed, every way out of the loop passes the unsubscribe and the final count.
int events(OnvifClient& c, long seconds) {
    constexpr int kTermination_s = 60;
    OnvifResult r = c.createPullPoint(kTermination_s);
    if (!r.ok()) {
        return fail(r, "subscription");
    }
    std::printf("subscribed = %s\n", printable(c.subscriptionAddress()).c_str());
    // Output to a pipe or file is normally held in a buffer; flushing here and after each pull
    // lets a reading script see the lines as they come.
    std::fflush(stdout);
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    // Renewal falls due at half the requested lifetime, 30 of 60 seconds, which leaves time for a
    // pull in progress to finish before the subscription would run out.
    auto renewAt = Clock::now() + std::chrono::seconds(kTermination_s / 2);
    int count = 0;
    int status = kExitOk;
    while (Clock::now() < end) {
        const auto left =
            std::chrono::duration_cast<std::chrono::seconds>(end - Clock::now()).count();
        // Whole seconds are cut down, so 0.4 s left counts as 0 and is raised to 1; 20 s left is
        // lowered to 5. The upper bound brings the loop back to the renewal check often, and the
        // lower one means the last pull can run slightly past the end.
        const int wait = static_cast<int>(left < 1 ? 1 : left > 5 ? 5 : left);
        std::vector<OnvifEvent> got;
        r = c.pullMessages(wait, 100, &got);
        if (!r.ok()) {
            status = fail(r, "pull");
            // Leaves the loop instead of returning, so the subscription is still given up below
            // and the failure code is kept in status.
            break;
        }
        for (const auto& e : got) {
            std::string items;
            for (const auto& [k, v] : e.data) {
                items += " " + printable(k) + "=" + printable(v);
            }
            std::printf("event %d: topic = %s time = %s motion = %s%s\n", ++count,
                        printable(e.topic).c_str(), printable(e.utcTime).c_str(),
                        e.isMotion() ? (e.motionState() ? "start" : "end") : "no", items.c_str());
        }
        std::fflush(stdout);
        if (Clock::now() >= renewAt) {
            r = c.renew(kTermination_s);
            if (!r.ok()) {
                status = fail(r, "renew");
                break;
            }
            renewAt = Clock::now() + std::chrono::seconds(kTermination_s / 2);
        }
    }
    c.unsubscribe();
    std::printf("events = %d\n", count);
    return status;
}

int ptz(OnvifClient& c, const std::string& profile, const std::vector<std::string>& args) {
    if (args.empty()) {
        return usage("ptz needs an action");
    }
    const std::string& a = args[0];
    // Each entry drives one axis and leaves the other two at 0. The sign gives the direction: left
    // is pan -0.5, right is pan 0.5.
    struct Dir {
        const char* name;
        double pan, tilt, zoom;
    } dirs[] = {{"left", -0.5, 0, 0}, {"right", 0.5, 0, 0},  {"up", 0, 0.5, 0},
                {"down", 0, -0.5, 0}, {"zoomin", 0, 0, 0.5}, {"zoomout", 0, 0, -0.5}};
    for (const Dir& d : dirs) {
        if (a != d.name) {
            continue;
        }
        long ms = 500;
        // Without a second word the move lasts the default 500 ms. A time of 0 is refused, as are
        // values above one minute.
        if (args.size() > 1 && !number(args[1].c_str(), 1, 60000, &ms)) {
            return usage("the move time is 1-60000 ms");
        }
        // A camera keeps moving until told to stop: Ctrl-C or a TERM during the move ends the
        // wait early instead of the process, and the Stop is sent either way.
        sigset_t stopSignals, previous;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGTERM);
        sigaddset(&stopSignals, SIGHUP);
        // Blocked before the move is sent, so a signal that arrives while that request is under
        // way stays pending and ends the wait below at once.
        pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
        OnvifResult r = c.continuousMove(profile, d.pan, d.tilt, d.zoom);
        if (!r.ok()) {
            // The move failed, so there is nothing to wait for; the caller's mask must still be
            // put back, or Ctrl-C would stay blocked.
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
            return fail(r, "move");
        }
        // Splits the time because the nanosecond part must stay below one second: 1500 ms becomes
        // 1 s and 500000000 ns.
        timespec wait{ms / 1000, (ms % 1000) * 1000000L};
        // Returns the signal's number, or -1 once the time has passed. A signal taken here is
        // consumed, so it does not end the process when the mask is restored.
        const bool interrupted = sigtimedwait(&stopSignals, nullptr, &wait) > 0;
        r = c.stop(profile);
        // Restored only after the stop request has returned, so a second Ctrl-C cannot cut that
        // request short.
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        // A move cut short returns 1 although the stop worked, so a script can tell it from a full
        // one. If the stop itself failed, that error is reported instead.
        if (interrupted && r.ok()) {
            std::printf("ptz = %s interrupted, stopped\n", d.name);
            return kExitFailed;
        }
        if (!r.ok()) {
            return fail(r, "stop");
        }
        std::printf("ptz = %s %ld ms, stopped\n", d.name, ms);
        return kExitOk;
    }
    // The remaining actions are single requests; they share r, so one check after the chain
    // reports a failure of whichever ran.
    OnvifResult r;
    if (a == "stop") {
        r = c.stop(profile);
    } else if (a == "home") {
        r = c.gotoHome(profile);
    } else if (a == "presets") {
        std::vector<PtzPreset> list;
        r = c.getPresets(profile, &list);
        if (r.ok()) {
            for (const auto& p : list) {
                std::printf("preset: token = %s name = %s\n", printable(p.token).c_str(),
                            printable(p.name).c_str());
            }
            std::printf("presets = %zu\n", list.size());
        }
    } else if (a == "preset-set" && args.size() == 2) {
        std::string token;
        r = c.setPreset(profile, args[1], &token);
        if (r.ok()) {
            std::printf("preset token = %s\n", printable(token).c_str());
        }
    } else if (a == "preset-goto" && args.size() == 2) {
        r = c.gotoPreset(profile, args[1]);
    } else {
        // Also reached by preset-set and preset-goto when they do not have exactly one argument.
        return usage("unknown ptz action");
    }
    if (!r.ok()) {
        return fail(r, "ptz");
    }
    // The other two actions, presets and preset-set, have already printed their own result.
    if (a == "stop" || a == "home" || a == "preset-goto") {
        std::printf("ptz = %s done\n", a.c_str());
    }
    return kExitOk;
}

int imaging(OnvifClient& c, const std::string& source, const std::vector<std::string>& args) {
    // Left empty unless named on the command line, which keeps "not given" apart from a requested
    // value of 0.
    std::optional<double> brightness, contrast;
    for (const std::string& a : args) {
        size_t eq = a.find('=');
        long v = 0;
        // The value starts right after the equals sign, so "brightness=" passes an empty text to
        // number() and is refused.
        if (eq == std::string::npos || !number(a.c_str() + eq + 1, -100000, 100000, &v)) {
            return usage("imaging takes brightness=N and contrast=N");
        }
        const std::string k = a.substr(0, eq);
        if (k == "brightness") {
            brightness = static_cast<double>(v);
        } else if (k == "contrast") {
            contrast = static_cast<double>(v);
        } else {
            return usage("imaging takes brightness=N and contrast=N");
        }
    }
    // Reached only when every argument was valid, so a mistake in the second one does not leave
    // the first already applied.
    if (brightness || contrast) {
        OnvifResult r = c.setImagingSettings(source, brightness, contrast);
        if (!r.ok()) {
            return fail(r, "imaging");
        }
    }
    // Read back after a change too, so the values printed are those the camera reports and not
    // those asked for.
    ImagingSettings s;
    OnvifResult r = c.getImagingSettings(source, &s);
    if (!r.ok()) {
        return fail(r, "imaging");
    }
    if (s.hasBrightness) {
        std::printf("brightness = %g\n", s.brightness);
    }
    if (s.hasContrast) {
        std::printf("contrast = %g\n", s.contrast);
    }
    return kExitOk;
}

}  // namespace

// Parsing starts at argv[0], so the caller passes the arguments that follow the onvif word,
// without a program name.
int RunOnvifCommand(int argc, char** argv) {
    OnvifClient::Options o;
    o.user = "admin";
    o.timeout_ms = 5000;
    std::string passwordFile, profile;
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i past the value, so the loop does not see it again as an option; a value may
        // therefore begin with a dash. Null means the command line ended, and the message is
        // already printed.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vantor-cli onvif: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        long n = 0;
        if (a == "--help" || a == "-h") {
            std::printf("%s", kOnvifUsage);
            return kExitOk;
        } else if (a == "--host") {
            const char* v = value("--host");
            if (v == nullptr) {
                return kExitUsage;
            }
            o.host = v;
        } else if (a == "--port" || a == "--timeout-ms") {
            const char* v = value(a.c_str());
            const bool port = a == "--port";
            // Both options share this branch, with limits chosen by name: 1-65535 for the port,
            // 100-600000 for the time-out.
            if (v == nullptr || !number(v, port ? 1 : 100, port ? 65535 : 600000, &n)) {
                return usage(port ? "--port is 1-65535" : "--timeout-ms is 100-600000");
            }
            (port ? o.port : o.timeout_ms) = static_cast<int>(n);
        } else if (a == "--url") {
            const char* v = value("--url");
            Url u;
            if (v == nullptr || !ParseUrl(v, &u)) {
                return usage("--url is an http:// URL");
            }
            o.deviceServiceUrl = v;
            // The host and port are taken from the URL as well, so --url alone satisfies the host
            // check below. If --host or --port follows, it overwrites these two fields.
            o.host = u.host;
            o.port = u.port;
        } else if (a == "--user") {
            const char* v = value("--user");
            if (v == nullptr) {
                return kExitUsage;
            }
            o.user = v;
        } else if (a == "--password-file") {
            const char* v = value("--password-file");
            if (v == nullptr) {
                return kExitUsage;
            }
            passwordFile = v;
        } else if (a == "--profile") {
            const char* v = value("--profile");
            if (v == nullptr) {
                return kExitUsage;
            }
            profile = v;
        } else if (a.size() > 1 && a[0] == '-' && args.empty()) {
            // Only before the command word is an unknown dash word an error; afterwards it is
            // passed on, so a preset name may start with a dash. A lone "-" counts as a plain
            // word.
            return usage(("unknown option " + a).c_str());
        } else {
            args.push_back(a);
        }
    }
    if (args.empty()) {
        return usage("no command");
    }
    const std::string cmd = args[0];
    args.erase(args.begin());
    // Handled before the host and password checks because discovery needs neither.
    if (cmd == "discover") {
        return discover(o.timeout_ms);
    }
    if (o.host.empty()) {
        return usage("--host or --url is needed (or use discover)");
    }
    std::string error;
    // Read only once a command and a host are known, so discovery and the usage errors above never
    // wait for a password on standard input.
    if (!ReadCliPassword(passwordFile, stdin, &o.password, &error)) {
        std::fprintf(stderr, "vantor-cli onvif: %s\n", error.c_str());
        return kExitUsage;
    }
    OnvifClient c(o);
    OnvifResult r = c.connect();
    if (!r.ok()) {
        return fail(r, "connect");
    }
    std::vector<MediaProfile> profiles;
    // Makes sure profile holds a token, taking the first one the camera lists when --profile was
    // not given. It returns an exit code, having already printed the reason for a failure. A token
    // given by the user is kept without asking for the list.
    auto pickProfile = [&]() -> int {
        if (!profile.empty()) {
            return kExitOk;
        }
        r = c.getProfiles(&profiles);
        if (!r.ok()) {
            return fail(r, "profiles");
        }
        if (profiles.empty()) {
            std::fprintf(stderr, "vantor-cli onvif: the camera has no media profile\n");
            return kExitFailed;
        }
        profile = profiles[0].token;
        return kExitOk;
    };
    if (cmd == "info" && args.empty()) {
        DeviceInformation d;
        r = c.getDeviceInformation(&d);
        if (!r.ok()) {
            return fail(r, "info");
        }
        // PTZ, events and imaging show "-" when the camera gave no address for that service.
        std::printf(
            "manufacturer = %s\nmodel = %s\nfirmware = %s\nserial = %s\nhardware = %s\n"
            "clock offset = %lld s\nmedia = %s\nptz = %s\nevents = %s\nimaging = %s\n",
            printable(d.manufacturer).c_str(), printable(d.model).c_str(),
            printable(d.firmwareVersion).c_str(), printable(d.serialNumber).c_str(),
            printable(d.hardwareId).c_str(), static_cast<long long>(c.clockOffsetSeconds()),
            printable(c.services().media).c_str(),
            c.services().ptz.empty() ? "-" : printable(c.services().ptz).c_str(),
            c.services().events.empty() ? "-" : printable(c.services().events).c_str(),
            c.services().imaging.empty() ? "-" : printable(c.services().imaging).c_str());
        return kExitOk;
    }
    if (cmd == "profiles" && args.empty()) {
        r = c.getProfiles(&profiles);
        if (!r.ok()) {
            return fail(r, "profiles");
        }
        for (const auto& p : profiles) {
            std::string uri;
            // Has its own result variable: a profile whose stream address cannot be read is shown
            // with "-", and the listing goes on and still succeeds.
            OnvifResult u = c.getStreamUri(p.token, &uri);
            std::printf(
                "profile: token = %s name = %s encoding = %s size = %dx%d ptz = %s "
                "stream = %s\n",
                printable(p.token).c_str(), printable(p.name).c_str(),
                printable(p.encoding).c_str(), p.width, p.height, p.ptz ? "yes" : "no",
                u.ok() ? printable(uri).c_str() : "-");
        }
        std::printf("profiles = %zu\n", profiles.size());
        return kExitOk;
    }
    if (cmd == "snapshot" && args.size() == 1) {
        // Any code other than success has its message printed already, so it is returned as it is.
        if (int e = pickProfile(); e != kExitOk) {
            return e;
        }
        std::string jpeg;
        r = c.fetchSnapshot(profile, &jpeg);
        if (!r.ok()) {
            return fail(r, "snapshot");
        }
        if (!writeFile(args[0], jpeg)) {
            std::fprintf(stderr, "vantor-cli onvif: cannot write %s\n", args[0].c_str());
            return kExitFailed;
        }
        std::printf("snapshot = %s (%zu bytes)\n", args[0].c_str(), jpeg.size());
        return kExitOk;
    }
    if (cmd == "ptz") {
        if (int e = pickProfile(); e != kExitOk) {
            return e;
        }
        return ptz(c, profile, args);
    }
    if (cmd == "imaging") {
        if (profiles.empty()) {
            r = c.getProfiles(&profiles);
            if (!r.ok()) {
                return fail(r, "profiles");
            }
        }
        std::string source;
        // Imaging works on a video source, not a profile. This takes the source of the named
        // profile, or without --profile that of the first profile that has one; a first profile
        // with an empty source token is passed over.
        for (const auto& p : profiles) {
            if ((profile.empty() || p.token == profile) && !p.videoSourceToken.empty()) {
                source = p.videoSourceToken;
                break;
            }
        }
        if (source.empty()) {
            std::fprintf(stderr, "vantor-cli onvif: no video source to set\n");
            return kExitFailed;
        }
        return imaging(c, source, args);
    }
    if (cmd == "events" && args.size() == 1) {
        long seconds = 0;
        if (!number(args[0].c_str(), 1, 86400, &seconds)) {
            return usage("events takes 1-86400 seconds");
        }
        return events(c, seconds);
    }
    // Known commands with the wrong number of arguments end here too, for example snapshot without
    // a file name.
    return usage(("unknown command or arguments: " + cmd).c_str());
}

}  // namespace vantor::cli
