/*
 * Runs one recorder command from the command line. RunNasCommand checks the arguments completely
 * before it initialises the library, then opens a session and takes one of the branches for
 * records, PTZ, accessories, file lists or streaming. A non-null def, set during checking, sends
 * status, get and set through the shared record branch. The session lives in an inner scope, so
 * its instance is destroyed before the library is shut down. The result is a process exit code,
 * with data on stdout and failures on stderr.
 */
#include "NasCommand.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "NasCliSession.h"
#include "NasRecordFields.h"
#include "morsk.h"

namespace vantor::cli {

namespace {

// The "PARTITION is 0-15" messages repeat this limit in text, so the two must change together.
constexpr int kMaxPartition = 15;

// Returns 1 so that a caller can report a failure and set its exit code in one expression.
int Fail(const std::string& message) {
    fprintf(stderr, "vantor-cli: %s\n", message.c_str());
    return 1;
}

// "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS" (UTC) as seconds since 1970; endOfDay fills a bare
// date's time with 23:59:59.
bool ParseDateSeconds(const std::string& text, bool endOfDay, long long* out) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    // The count of converted fields tells the forms apart: "2024-03-01" gives 3,
    // "2024-03-01T10:20:30" gives 6, and "2024-03-01T10:20:30Z" gives 7 because tail takes the Z.
    // The test below accepts only 3 and 6.
    int n = sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d%c", &y, &mo, &d, &h, &mi, &s, &tail);
    if (n != 3 && n != 6) {
        return false;
    }
    // The upper year keeps the result within the int32_t fields of the record search: the last
    // second of 2037 is 2145916799, below the limit of 2147483647.
    if (y < 1970 || y > 2037 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 ||
        mi > 59 || s < 0 || s > 59) {
        return false;
    }
    // Makes a bare end date inclusive. A search from 2024-03-01 to 2024-03-01 covers 1709251200 to
    // 1709337599, the whole day, instead of a single second.
    if (n == 3 && endOfDay) {
        h = 23;
        mi = 59;
        s = 59;
    }
    // struct tm counts years from 1900 and months from 0. timegm reads the fields as UTC, so the
    // time zone of the machine does not shift the result.
    struct tm t {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    *out = static_cast<long long>(timegm(&t));
    return true;
}

// The length is tested before byte 4 is read, and a frame shorter than 32 bytes does not count as
// the end.
bool IsEndOfRecording(const char* f, int n) {
    // A recorder ends a playback with a frame of kind 6.
    return n >= 32 && static_cast<uint8_t>(f[4]) == 6;
}

int PrintAccessories(const std::vector<char>& rec) {
    // The exact size is required because the memcpy below reads a whole NasAccessories from the
    // buffer.
    if (rec.size() != sizeof(NasAccessories)) {
        return Fail("accessory table of unexpected size");
    }
    NasAccessories t;
    std::memcpy(&t, rec.data(), sizeof t);
    int used = 0;
    for (int z = 0; z < NAS_ACCESSORY_ZONES; ++z) {
        for (int s = 0; s < NAS_ACCESSORY_POSITIONS; ++s) {
            const NasAccessory& e = t.entry[z][s];
            // A slot with neither a camera nor a key is left out of both the listing and the
            // count; one of the two is enough to show it.
            if (e.cam == 0 && e.key == 0) {
                continue;
            }
            ++used;
            // The alias may fill its field without a terminator, so strnlen limits the length that
            // printf reads.
            printf(
                "zone %d position %d: key = %d alias = %.*s cam = %d ptz = %d link = %d "
                "bound = %d\n",
                z, s, e.key, static_cast<int>(strnlen(e.alias, sizeof e.alias)), e.alias, e.cam,
                e.ptz, e.linkChannel, e.bound);
        }
    }
    printf("zonestatus = %d\naccessories = %d\n", t.zoneStatus, used);
    return 0;
}

// Live video of the option's channel for `seconds`, or a recording until its end, into OUT.
int StreamToFile(NasCliSession& session, const NasOptions& o, const std::string& cmd,
                 const std::vector<std::string>& args, int seconds, int32_t partition) {
    FILE* out = fopen(args[2].c_str(), "wb");
    if (out == nullptr) {
        return Fail("cannot write " + args[2]);
    }
    const int h = session.id();
    int frames = 0;
    bool sent = false;
    bool ended = false;
    if (cmd == "playback") {
        NasPlayback pb{};
        pb.partition = partition;
        // pb is zero-filled and the name is shorter than the field, so the bytes after it
        // terminate the string.
        std::memcpy(pb.fileName, args[1].data(), args[1].size());
        sent = nas_record_playback_control(h, &pb) > 0;
        if (sent) {
            // Playback frames arrive through the record-data callback registered in Open, so no
            // callback is passed here. ended keeps the verdict on the last frame examined and
            // stays false when the deadline comes first.
            frames = session.CollectFrames(out, o.timeout_ms, [&ended](const char* f, int n) {
                ended = IsEndOfRecording(f, n);
                return ended;
            });
            // The same request, with only the mode changed, ends the playback. It is sent after a
            // time-out as well as after the final frame, but not when the start failed.
            pb.mode = NAS_PLAYBACK_MODE_END;
            nas_record_playback_control(h, &pb);
        }
    } else {
        // Live video needs its callback and the session pointer passed here. The frames go into
        // the same inbox as those of a recording.
        sent = nas_net_work_startStream(h, 0, o.channel, NasCliSession::FrameCallback(),
                                        &session) == 1;
        if (sent) {
            // The predicate refuses to stop, so only the deadline ends the capture. seconds is at
            // most 3600, which makes 3600000 ms and fits an int.
            frames =
                session.CollectFrames(out, seconds * 1000, [](const char*, int) { return false; });
            nas_net_work_stopStream(h, o.channel);
        }
    }
    // Closing writes out what stdio still buffers, so a full disk may show only here. It comes
    // before the sent test, so the file is closed on both paths.
    if (fclose(out) != 0) {
        return Fail("cannot write " + args[2]);
    }
    if (!sent) {
        return Fail(cmd == "playback" ? "playback request not sent" : "stream request not sent");
    }
    printf("frames = %d\n", frames);
    if (cmd == "playback") {
        printf("ended = %d\n", ended ? 1 : 0);  // 0: --timeout-ms passed first
    }
    return frames > 0 ? 0 : Fail("no frames arrived");
}

}  // namespace

// Numbers between the ranges, such as 8 to 24 and 62 to 89, are refused. The usage message in
// RunNasCommand repeats these ranges and has to follow a change here.
bool NasPtzCommandSupported(long long c) {
    return (c >= 0 && c <= 7) || (c >= 25 && c <= 61) || (c >= 90 && c <= 95);
}

// args must hold at least the command name. The return value is what usage returns for bad
// arguments, the code from Open for a failed connection, 1 for other failures and 0 for success.
int RunNasCommand(const NasOptions& o, const std::vector<std::string>& args,
                  const std::function<int(const std::string&)>& usage) {
    if (o.target.battery) {
        return usage("--battery is for cameras, not recorders");
    }
    const std::string cmd = args[0];
    const RecordDef* def = nullptr;
    long long number = 0, from = 0, to = 0, partition = 0;
    // Validate the command before any network traffic.
    if (cmd == "status") {
        // The record branch below is chosen by def being non-null, so the record table must have
        // an entry under this name.
        def = FindNasRecord("status");
    } else if (cmd == "get" || cmd == "set") {
        if (args.size() < 2) {
            return usage(cmd + " needs a TYPE");
        }
        def = FindNasRecord(args[1]);
        if (def == nullptr) {
            return usage("unknown recorder record \"" + args[1] + "\"");
        }
        // A setType of 0 marks a record that can only be read.
        if (cmd == "set" && def->setType == 0) {
            return usage(args[1] + " cannot be written");
        }
        if (cmd == "set" && args.size() < 3) {
            return usage("set needs FIELD=VALUE");
        }
    } else if (cmd == "ptz") {
        // The upper bound makes the later cast of number to int lossless.
        if (args.size() != 2 || !ParseInt(args[1], 0, 0x7FFFFFFF, &number)) {
            return usage("ptz needs a command number");
        }
        if (!NasPtzCommandSupported(number)) {
            return usage("a recorder takes PTZ commands 0-7, 25-61 and 90-95");
        }
    } else if (cmd == "records") {
        if ((args.size() != 3 && args.size() != 4) || !ParseDateSeconds(args[1], false, &from) ||
            !ParseDateSeconds(args[2], true, &to)) {
            return usage("records needs FROM and TO dates [and a PARTITION]");
        }
        if (args.size() == 4 && !ParseInt(args[3], 0, kMaxPartition, &partition)) {
            return usage("PARTITION is 0-15");
        }
    } else if (cmd == "playback") {
        if (args.size() != 3 && args.size() != 4) {
            return usage("playback needs NAME and OUT [and a PARTITION]");
        }
        // A name as long as the field is refused too, which leaves room for the terminator: a
        // field of 64 bytes would take at most 63 characters.
        if (args[1].size() >= sizeof(NasPlayback::fileName)) {
            return usage("recording name is too long");
        }
        if (args.size() == 4 && !ParseInt(args[3], 0, kMaxPartition, &partition)) {
            return usage("PARTITION is 0-15");
        }
    } else if (cmd == "stream") {
        if (args.size() != 3 || !ParseInt(args[1], 1, 3600, &number)) {
            return usage("stream needs SECONDS (1-3600) and OUT");
        }
    } else if (cmd == "nas-alarms") {
        if (args.size() != 1) {
            return usage("nas-alarms takes no arguments");
        }
    } else if (cmd == "snapshot" || cmd == "upgrade" || cmd == "search") {
        return usage(cmd + " is not available for recorders");
    } else {
        return usage("unknown command \"" + cmd + "\"");
    }

    nas_net_work_init(nullptr);
    int rc = 1;
    {
        // This scope ends before nas_net_work_deInit below, so the session's destructor stops and
        // destroys the instance while the library is still initialised. Moving the session out of
        // the scope would reverse that order.
        NasCliSession session;
        std::string error;
        int openCode = kExitFailed;
        if (!session.Open(o.target, o.user, o.password, o.timeout_ms, &error, &openCode)) {
            Fail(error);
            // The code from Open replaces the 1 that Fail returns, so a script can tell a refused
            // account from a device that is offline.
            rc = openCode;
        } else {
            const int h = session.id();
            const int wait_ms = o.timeout_ms;
            if (def != nullptr) {
                // A set is a read, a change and a write: the record is fetched first, so the
                // fields not named on the command line go back as they were read. When getType is
                // 0 there is nothing to fetch, and the record starts as zero bytes.
                std::vector<char> rec(def->size, 0);
                if (def->getType != 0) {
                    if (!session.Query(def->getType, def->getType, nullptr, 0, wait_ms, &rec)) {
                        rc = Fail("no " + std::string(def->name) + " record from the recorder");
                    } else if (rec.size() != def->size) {
                        rc = Fail("record of unexpected size");
                    } else {
                        rc = 0;
                    }
                } else {
                    rc = 0;
                }
                if (rc == 0 && cmd != "set") {
                    fputs(FormatRecord(*def, rec.data(), rec.size()).c_str(), stdout);
                } else if (rc == 0) {
                    // The clock read a moment ago would set the recorder back; it is sent
                    // only when asked for (now=...), else the request leaves the clock alone.
                    if (def->setType == NAS_SET_DATETIME) {
                        std::memset(rec.data() + offsetof(NasDateTime, now), 0, sizeof(int32_t));
                    }
                    // Assignments start at index 2, after the command and the type. They run after
                    // the clock was zeroed, so a now=... value survives. The first problem ends
                    // the loop, and nothing is sent.
                    for (size_t i = 2; i < args.size() && rc == 0; ++i) {
                        std::string problem = ApplyAssignment(*def, rec.data(), args[i]);
                        if (!problem.empty()) {
                            rc = usage(problem);
                        }
                    }
                    int result = 0;
                    // Set returning false means no answer came; an answer other than 1 is a
                    // refusal. Each case has its own message, and both give exit code 1.
                    if (rc == 0 &&
                        !session.Set(def->setType, rec.data(), rec.size(), wait_ms, &result)) {
                        rc = Fail("the recorder did not answer the change");
                    } else if (rc == 0 && result != 1) {
                        rc = Fail("the recorder refused the change");
                    } else if (rc == 0) {
                        printf("result = ok\n");
                    }
                }
            } else if (cmd == "ptz") {
                std::vector<char> status;
                if (nas_net_work_ptz(h, static_cast<int>(number), o.channel) <= 0) {
                    rc = Fail("not sent");
                } else if (!session.Query(NAS_GET_STATUS, NAS_GET_STATUS, nullptr, 0, wait_ms,
                                          &status)) {
                    // PTZ has no answer: the status query queued behind it proves it went out.
                    rc = Fail("the recorder stopped answering after the PTZ command");
                } else {
                    printf("ptz = %lld sent to channel %d\n", number, o.channel);
                    rc = 0;
                }
            } else if (cmd == "nas-alarms") {
                std::vector<char> rec;
                if (!session.Query(NAS_GET_ACCESSORIES, NAS_GET_ACCESSORIES, nullptr, 0, wait_ms,
                                   &rec)) {
                    rc = Fail("no accessory table from the recorder");
                } else {
                    rc = PrintAccessories(rec);
                }
            } else if (cmd == "records") {
                NasRecordSearch s{
                    static_cast<int32_t>(partition), 0, 0, o.channel, static_cast<int32_t>(from),
                    static_cast<int32_t>(to)};
                std::vector<NasRecordFileEntry> files;
                if (nas_record_file_search(h, &s) <= 0) {
                    // WaitFiles returning false is an error only if some entries came. With 2 of 5
                    // entries the list is reported as incomplete; with none, the command waits out
                    // the time limit, prints records = 0 and succeeds.
                    rc = Fail("not sent");
                } else if (!session.WaitFiles(wait_ms, &files) && !files.empty()) {
                    rc = Fail("incomplete record list");
                } else {
                    // A recorder with no matching file answers with nothing to report.
                    for (const auto& e : files) {
                        printf(
                            "record %d/%d: name = %.*s channel = %d partition = %d start = %d "
                            "end = %d size = %d alarm = %d\n",
                            e.index, e.total, static_cast<int>(strnlen(e.name, sizeof e.name)),
                            e.name, e.channel, e.partition, e.startTime, e.endTime, e.size,
                            e.alarmType);
                    }
                    printf("records = %zu\n", files.size());
                    rc = 0;
                }
            } else {
                // Reached by stream and playback, the commands with no branch above. number holds
                // the seconds for stream and stays 0 for playback, which does not use it;
                // partition matters only for playback.
                rc = StreamToFile(session, o, cmd, args, static_cast<int>(number),
                                  static_cast<int32_t>(partition));
            }
        }
    }
    nas_net_work_deInit();
    return rc;
}

}  // namespace vantor::cli
