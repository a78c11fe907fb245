#include "PellionOptions.h"

#include <charconv>

namespace pellion {

using vantor::client::kPellionKindDirect;
using vantor::client::kPellionKindP2p;
using vantor::client::PellionRequestError;

namespace {

// Accepts a number only when it fills the whole text: "80" passes, while "80x", " 80", "+80" and a
// value too large for T fail. *out may be written even when the result is false, as with "80x".
template <typename T>
bool Number(const std::string& text, T* out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, *out);
    return ec == std::errc() && p == end && !text.empty();
}

}  // namespace

const char* PellionUsage() {
    return "Usage: pellion --id ID --user USER --file NAME --out DIR [--host H --port P]\n"
           "               [--size BYTES] [--time SECONDS] [--nas --channel N [--part P]]\n"
           "       pellion --client HANDLE [--language N]\n"
           "Downloads a recording from a camera into an AVI file under\n"
           "DIR/YYYYMMDD/ID/ and prints the file's path. The password is read from the\n"
           "environment variable VANTOR_PASSWORD, else from the first line of standard input.\n"
           "--host and --port reach a camera directly instead of by its ID.\n"
           "--nas downloads from a recorder: the recording of channel N (0-3) on disk\n"
           "partition P (0-15, default 0), at the recorder's playback pace.\n"
           "--client runs the download window for the Vantor client with that handle.\n"
           "\n"
           "Clip export:\n"
           "       pellion --id ID --user USER --file NAME --from T --to T [--format mp4|avi]\n"
           "               --out DIR [--host H --port P] [--time SECONDS] [--nas --channel N]\n"
           "       pellion --local FILE --from T --to T [--format mp4|avi] --out DIR\n"
           "               [--time SECONDS]\n"
           "Writes the stretch of the recording from T to T, without re-encoding, to\n"
           "DIR/YYYYMMDD/ID/NAME_IN-OUT.mp4 (or .avi; \"local\" for --local) and prints its path.\n"
           "Beside it goes NAME_IN-OUT.json: device, name, start, end, frames and the SHA-256\n"
           "of the clip. T is an offset into the recording, HH:MM:SS, or a local wall-clock\n"
           "time, YYYY-MM-DDTHH:MM:SS, which needs the recording's start (--time). The clip\n"
           "begins at the key frame at or before the in point. MP4 files have their index\n"
           "first, so players can start them at once.\n";
}

bool ParsePellionOptions(const std::vector<std::string>& args, PellionOptions* out,
                         std::string* error) {
    PellionOptions o;
    bool headless = false;
    bool have_port = false;
    bool have_channel = false;
    bool have_part = false;
    bool have_from = false;
    bool have_to = false;
    bool have_format = false;
    o.request.kind = kPellionKindP2p;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out->mode = PellionOptions::Mode::kHelp;
            return true;
        }
        if (a == "--version") {
            out->mode = PellionOptions::Mode::kVersion;
            return true;
        }
        if (a == "--nas") {
            o.request.library = vantor::client::kPellionLibraryRecorder;
            headless = true;
            continue;
        }
        if (a == "--from" || a == "--to") {
            if (i + 1 >= args.size()) {
                *error = a + " needs a time";
                return false;
            }
            std::string why;
            if (!ParseClipTime(args[++i], a == "--from" ? &o.from : &o.to, &why)) {
                *error = a + ": " + why;
                return false;
            }
            (a == "--from" ? have_from : have_to) = true;
            continue;
        }
        if (a == "--password") {
            *error = "--password is not taken: use VANTOR_PASSWORD or standard input";
            return false;
        }
        if (i + 1 >= args.size()) {
            *error = a + " needs a value (or is unknown)";
            return false;
        }
        const std::string& v = args[++i];
        if (a == "--client") {
            if (!Number(v, &o.client) || o.client == 0) {
                *error = "--client needs the client's window handle";
                return false;
            }
        } else if (a == "--language") {
            if (!Number(v, &o.language) || o.language < 0) {
                *error = "--language needs a language number";
                return false;
            }
        } else if (a == "--id") {
            o.request.device_id = v;
            headless = true;
        } else if (a == "--user") {
            o.request.user = v;
            headless = true;
        } else if (a == "--file") {
            o.request.file_name = v;
            headless = true;
        } else if (a == "--format") {
            if (!ParseClipFormat(v, &o.format)) {
                *error = "--format is mp4 or avi";
                return false;
            }
            have_format = true;
        } else if (a == "--local") {
            o.local_path = v;
        } else if (a == "--out") {
            o.request.record_folder = v;
            headless = true;
        } else if (a == "--host") {
            o.request.host = v;
            o.request.kind = kPellionKindDirect;
            headless = true;
        } else if (a == "--port") {
            if (!Number(v, &o.request.port) || o.request.port <= 0 || o.request.port > 65535) {
                *error = "--port needs a port from 1 to 65535";
                return false;
            }
            have_port = true;
            headless = true;
        } else if (a == "--channel" || a == "--part") {
            int32_t* field = a == "--channel" ? &o.request.channel : &o.request.partition;
            if (!Number(v, field)) {
                *error = a + " needs a number";
                return false;
            }
            (a == "--channel" ? have_channel : have_part) = true;
            headless = true;
        } else if (a == "--size") {
            if (!Number(v, &o.request.size_bytes)) {
                *error = "--size needs a byte count";
                return false;
            }
        } else if (a == "--time") {
            if (!Number(v, &o.request.time_s)) {
                *error = "--time needs seconds since 1970";
                return false;
            }
        } else {
            *error = "unknown option " + a;
            return false;
        }
    }
    const bool clip = have_from || have_to || have_format || !o.local_path.empty();
    if (clip && !(have_from && have_to)) {
        *error = "a clip needs both --from and --to";
        return false;
    }
    if (clip && o.from.kind == o.to.kind && o.to.seconds <= o.from.seconds) {
        *error = "--to must come after --from";
        return false;
    }
    if (o.client != 0 && clip) {
        *error = "--client does not go with a clip on the command line";
        return false;
    }
    if (!o.local_path.empty()) {
        if (!o.request.device_id.empty() || !o.request.user.empty() ||
            !o.request.file_name.empty() || !o.request.host.empty() || have_port || have_channel ||
            have_part || o.request.library == vantor::client::kPellionLibraryRecorder) {
            *error =
                "--local takes a file on this machine: only --from, --to, --format, --out "
                "and --time go with it";
            return false;
        }
        if (o.request.record_folder.empty()) {
            *error = "--out is missing";
            return false;
        }
        o.clip = true;
        o.mode = PellionOptions::Mode::kHeadless;
        *out = std::move(o);
        return true;
    }
    o.clip = clip;
    if (o.client != 0 && headless) {
        *error = "--client does not go with a download on the command line";
        return false;
    }
    if (o.client != 0) {
        o.mode = PellionOptions::Mode::kWindow;
        *out = std::move(o);
        return true;
    }
    if (!headless) {
        *error = "nothing to do";
        return false;
    }
    if (o.request.kind == kPellionKindDirect && !have_port) {
        *error = "--host needs --port";
        return false;
    }
    if (have_port && o.request.kind != kPellionKindDirect) {
        *error = "--port needs --host";
        return false;
    }
    const bool nas = o.request.library == vantor::client::kPellionLibraryRecorder;
    if ((have_channel || have_part) && !nas) {
        *error = "--channel and --part go with --nas";
        return false;
    }
    if (nas && !have_channel) {
        *error = "--nas needs --channel";
        return false;
    }
    for (const auto& [value, name] :
         {std::pair{&o.request.user, "--user"}, std::pair{&o.request.file_name, "--file"},
          std::pair{&o.request.record_folder, "--out"}}) {
        if (value->empty()) {
            *error = std::string(name) + " is missing";
            return false;
        }
    }
    if (o.request.kind == kPellionKindP2p && o.request.device_id.empty()) {
        *error = "--id is missing (or give --host and --port)";
        return false;
    }
    const PellionRequestError e = vantor::client::ValidatePellionRequest(o.request);
    if (e != PellionRequestError::kOk) {
        *error = vantor::client::PellionRequestErrorText(e);
        return false;
    }
    o.mode = PellionOptions::Mode::kHeadless;
    *out = std::move(o);
    return true;
}

}  // namespace pellion
