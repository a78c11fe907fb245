// devsim: simulated cameras, door-bells, switches and NAS/WVR recorders on loopback for tests,
// demos and evaluation without hardware.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FleetLoader.h"
#include "Simulator.h"

namespace {

// A connection beyond this number is accepted and closed at once.
constexpr size_t kMaxControlClients = 8;
// Bounds the unfinished line a client may leave in its buffer, not the amount it may send in
// complete lines.
constexpr size_t kMaxLineBytes = devsim::Simulator::kMaxCommandBytes;

// The whole text is one printf format whose single %s takes the command list from the simulator,
// so a literal percent sign added here has to be doubled.
void PrintHelp() {
    std::printf(
        "Usage: devsim [options]\n"
        "Runs simulated devices on loopback: each is reachable by device ID through the P2P\n"
        "transport and/or by address and port over HTTP.\n\n"
        "Options:\n"
        "  --fleet FILE          devices from an XML fleet file (see tools/devsim/demo-fleet.xml)\n"
        "  --device OPTIONS      one device, e.g. id=VSIM000001SIMAA,kind=doorbell,httpPort=0\n"
        "  --count N             N generated cameras (IDs PREFIX000001SIMAA...)\n"
        "  --id-prefix P         prefix of generated IDs (default VSIM)\n"
        "  --lan-search-port N   answer LAN search on UDP N (default 8600, 0: off, -1: any free)\n"
        "  --onvif-discovery-port N  answer WS-Discovery for devices with onvifPort on UDP N\n"
        "                        (default 3702, 0: off, -1: any free)\n"
        "  --servers INIT        also announce every P2P device on these signalling brokers\n"
        "                        (server initialisation string) so clients reach it across\n"
        "                        NAT; passwords from VANTOR_PPPP_CREDENTIALS (device.ID=...),\n"
        "                        over TLS unless that file says tls=off\n"
        "  --control PATH        also take control commands on a Unix socket at PATH\n"
        "  --content KIND        what the video shows: bars (test picture, the default) or\n"
        "                        scene (camera-like: texture, motion, sensor noise; a\n"
        "                        steered camera's picture pans and tilts over a wider yard)\n"
        "  --bitrate KBIT        video rate of a 1280x720 25 fps stream in kbit/s; other\n"
        "                        formats in proportion to their pixels per second (scene\n"
        "                        default 2048: 512 for a 640x360 25 fps sub-stream)\n"
        "  --any-http-port       a device with a fixed httpPort listens on a free port of its\n"
        "                        host instead (the listing below shows which), so a second\n"
        "                        simulator or a test beside it does not collide\n"
        "  --no-stdin            do not read commands from standard input\n"
        "  --help                this text\n"
        "  --version             the version\n\n"
        "Device attributes (fleet file attributes and OPTIONS keys):\n"
        "  id name kind(camera|camera-noptz|alarm-camera|doorbell|switch|nas|wvr) user password "
        "firmware\n"
        "  mac host(127.x.x.x) width height fps subWidth subHeight subFps codec(h264|h265)\n"
        "  p2p(0|1)"
        "  httpPort(-1 none, 0 any) battery(0|1) sleepAfterMs alarmIntervalMs recordings "
        "chunked\n"
        "  onvifPort(-1 none, 0 any: ONVIF services, RTSP and WS-Discovery) "
        "onvifAuth(wsse|digest)\n"
        "  onvifClockOffset(seconds the ONVIF clock is off) onvifStreamUri(rtsp://...: the\n"
        "  stream address handed out instead of the face's own RTSP server)\n\n"
        "%s\n"
        "On start devsim prints one line per device and then \"ready\". SIGINT or SIGTERM (or\n"
        "\"quit\") stops every device and ends the program.\n"
        "When any device cannot start (its HTTP port is taken, its ID refused) devsim starts\n"
        "none: it names the device and the address, port or ID on standard error and exits\n"
        "with status 1, so a script never goes on with part of its fleet missing.\n",
        devsim::Simulator::CommandHelp());
}

// Returns a listening descriptor that the caller must close, or -1 with nothing left open. The
// caller also removes the socket file.
int OpenControlSocket(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // A path as long as the field is refused too, because the terminating zero needs a byte. That
    // zero comes from the initialised structure, as the copy below takes only the characters.
    if (path.size() >= sizeof a.sun_path) {
        ::close(fd);
        return -1;
    }
    std::memcpy(a.sun_path, path.c_str(), path.size());
    ::unlink(path.c_str());
    // bind fails when the name already exists, so the unlink above removes what an earlier run
    // left at this path.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 || ::listen(fd, 4) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One control connection. The buffer keeps the start of a line whose end has not arrived yet;
// main's loop owns the descriptor and closes it.
struct Client {
    int fd;
    std::string buffer;
};

// Runs complete lines of `buffer` through the simulator; replies go to outFd.
void RunLines(devsim::Simulator& sim, std::string& buffer, int outFd) {
    // Input arrives in arbitrary pieces, so only text up to a newline is run and the rest waits
    // for the next read: "a\r\nb" runs "a" and leaves "b" in the buffer.
    size_t eol;
    while ((eol = buffer.find('\n')) != std::string::npos) {
        std::string line = buffer.substr(0, eol);
        buffer.erase(0, eol + 1);
        // Accepts lines that end in CR LF as well as plain LF.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // A blank line is no command and gets no reply.
        if (line.empty()) {
            continue;
        }
        std::string reply = sim.execute(line) + "\n";
        // A failed write ends this round; lines not yet run stay in the buffer.
        if (::write(outFd, reply.data(), reply.size()) < 0) {
            return;
        }
    }
    // No newline is left at this point, so the size is that of one unfinished line.
    if (buffer.size() > kMaxLineBytes) {
        buffer.clear();  // an endless line is dropped
    }
}

}  // namespace

// Reads the options, checks the device list, starts the simulator and then serves commands from
// one poll loop until a signal or "quit". Status 2 means wrong arguments or an unusable fleet, 1 a
// simulator that could not start, 0 a normal end.
int main(int argc, char** argv) {
    std::vector<devsim::DeviceProfile> devices;
    std::string controlPath, prefix = "VSIM", error;
    int lanPort = 8600, count = 0, onvifDiscoveryPort = 3702;
    bool readStdin = true;
    bool anyHttpPort = false;
    devsim::VideoContent content;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Fetches the value of an option by advancing the loop's own index, so the value is not
        // read as an option afterwards. A missing value ends the program here, which lets the
        // callers use the result unchecked.
        auto next = [&](const char* what) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "devsim: %s needs a value\n", what);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            PrintHelp();
            return 0;
        } else if (a == "--version") {
            std::printf("devsim %s\n", VANTOR_VERSION);
            return 0;
        } else if (a == "--fleet") {
            if (!devsim::FleetLoader::LoadFile(next("--fleet"), &devices, &error)) {
                std::fprintf(stderr, "devsim: %s\n", error.c_str());
                return 2;
            }
        } else if (a == "--device") {
            devsim::DeviceProfile p;
            if (!devsim::FleetLoader::ParseDeviceOptions(next("--device"), &p, &error)) {
                std::fprintf(stderr, "devsim: %s\n", error.c_str());
                return 2;
            }
            devices.push_back(p);
        } else if (a == "--count") {
            // atoi gives 0 for text that is no number, which counts as no generated devices.
            count = std::atoi(next("--count").c_str());
        } else if (a == "--id-prefix") {
            prefix = next("--id-prefix");
        } else if (a == "--onvif-discovery-port") {
            onvifDiscoveryPort = std::atoi(next("--onvif-discovery-port").c_str());
        } else if (a == "--lan-search-port") {
            lanPort = std::atoi(next("--lan-search-port").c_str());
        } else if (a == "--control") {
            controlPath = next("--control");
        } else if (a == "--servers") {
            // Read by the transport as each device starts (PPPP_Device_Start).
            setenv("VANTOR_PPPP_SERVERS", next("--servers").c_str(), 1);
        } else if (a == "--content") {
            if (!devsim::VideoContent::ParseKind(next("--content"), &content.kind)) {
                std::fprintf(stderr, "devsim: --content is bars or scene\n");
                return 2;
            }
        } else if (a == "--bitrate") {
            content.kbit720p = std::atoi(next("--bitrate").c_str());
            // The lower limit also refuses 0 and text that is no number, since a rate of 0 stands
            // for the default of the content kind.
            if (content.kbit720p < 16 || content.kbit720p > devsim::VideoContent::kMaxKbit720p) {
                std::fprintf(stderr, "devsim: --bitrate is 16 to %d kbit/s\n",
                             devsim::VideoContent::kMaxKbit720p);
                return 2;
            }
        } else if (a == "--any-http-port") {
            anyHttpPort = true;
        } else if (a == "--no-stdin") {
            readStdin = false;
        } else {
            std::fprintf(stderr, "devsim: unknown option %s (see --help)\n", a.c_str());
            return 2;
        }
    }
    // Generated only after all options are read, so --id-prefix works before or after --count. The
    // number is cut to the loader's maximum.
    if (count > 0) {
        devsim::DeviceProfile pattern;
        pattern.name = "Sim camera";
        devsim::FleetLoader::Generate(pattern, prefix,
                                      std::min(count, devsim::FleetLoader::kMaxDevices), &devices);
    }
    // Checked after generation, so --count alone is enough.
    if (devices.empty()) {
        std::fprintf(stderr, "devsim: no devices (use --fleet, --device or --count; see --help)\n");
        return 2;
    }
    // Runs over the complete list, so devices from every option are checked together.
    if (!devsim::FleetLoader::Validate(devices, &error)) {
        std::fprintf(stderr, "devsim: %s\n", error.c_str());
        return 2;
    }
    // Only fixed ports change: 8080 becomes 0 (any free port), while -1 (no HTTP) and 0 stay as
    // they are.
    if (anyHttpPort) {
        for (auto& d : devices) {
            if (d.httpPort > 0) {
                d.httpPort = 0;
            }
        }
    }

    // Signals arrive only through the signalfd: every thread inherits the blocked mask.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGPIPE);
    // A thread takes its signal mask from the thread that creates it, so this has to happen before
    // the simulator starts any.
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    int sigFd = signalfd(-1, &mask, SFD_CLOEXEC);

    devsim::Simulator sim;
    // Content and discovery port are handed over before start, which brings the devices up.
    sim.setContent(content);
    sim.setOnvifDiscoveryPort(onvifDiscoveryPort);
    if (!sim.start(devices, lanPort, &error)) {
        std::fprintf(stderr, "devsim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s", sim.listing().c_str());
    // Prints the port the simulator reports and not the option, because -1 lets it pick a free
    // one.
    if (lanPort != 0) {
        std::printf("lan-search udp %u\n", sim.lanSearchPort());
    }
    std::printf("%s", sim.onvif().listing().c_str());
    if (sim.onvif().discoveryPort() > 0) {
        std::printf("onvif-discovery udp %d\n", sim.onvif().discoveryPort());
    }
    // The control socket listens before "ready", so a test may use it as soon as it reads that.
    int controlFd = controlPath.empty() ? -1 : OpenControlSocket(controlPath);
    // Not fatal: the message goes to standard error and the simulator runs on without a control
    // socket.
    if (!controlPath.empty() && controlFd < 0) {
        std::fprintf(stderr, "devsim: cannot open control socket %s\n", controlPath.c_str());
    }
    std::printf("ready\n");
    // Standard output is fully buffered when it is a pipe, so without the flush a script waiting
    // for "ready" would not see it.
    std::fflush(stdout);
    std::vector<Client> clients;
    std::string stdinBuffer;
    while (!sim.quitRequested()) {
        std::vector<pollfd> fds;
        // The list is built anew each turn. Slots 0 to 2 are always the signals, standard input
        // and the control socket; the clients follow from slot 3 in their order in the vector. An
        // unused slot holds -1, which poll skips.
        fds.push_back({sigFd, POLLIN, 0});
        fds.push_back({readStdin ? 0 : -1, POLLIN, 0});
        fds.push_back({controlFd, POLLIN, 0});
        for (const auto& c : clients) {
            fds.push_back({c.fd, POLLIN, 0});
        }
        // The timeout of half a second lets the loop look at quitRequested even when no input
        // arrives. An interrupted poll returns -1 and simply starts the next turn.
        if (poll(fds.data(), fds.size(), 500) <= 0) {
            continue;
        }
        // The signal itself is not read from the descriptor; its arrival is enough to leave the
        // loop.
        if (fds[0].revents & POLLIN) {
            break;
        }
        // A closed pipe may report only POLLHUP. Reading then returns 0, which turns this slot
        // off; otherwise poll would report it again at once.
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buf[1024];
            ssize_t n = ::read(0, buf, sizeof buf);
            if (n <= 0) {
                readStdin = false;  // end of input: keep running until a signal or "quit"
            } else {
                stdinBuffer.append(buf, static_cast<size_t>(n));
                // Replies go straight to descriptor 1, past stdio's buffer, which was flushed
                // after "ready".
                RunLines(sim, stdinBuffer, 1);
            }
        }
        if (fds[2].revents & POLLIN) {
            // Accepted even when there are too many clients, because a connection left waiting
            // would make poll return at once on every turn.
            int fd = ::accept4(controlFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0 && clients.size() < kMaxControlClients) {
                clients.push_back({fd, {}});
            } else if (fd >= 0) {
                ::close(fd);
            }
        }
        for (size_t i = 0; i < clients.size();) {
            if (fds[3 + i].revents & (POLLIN | POLLHUP)) {
                char buf[1024];
                ssize_t n = ::read(clients[i].fd, buf, sizeof buf);
                if (n <= 0) {
                    ::close(clients[i].fd);
                    // Erasing from both vectors moves the later clients and their poll results
                    // down by the same one place, so the index stays where it is.
                    clients.erase(clients.begin() + static_cast<long>(i));
                    fds.erase(fds.begin() + 3 + static_cast<long>(i));
                    continue;
                }
                clients[i].buffer.append(buf, static_cast<size_t>(n));
                RunLines(sim, clients[i].buffer, clients[i].fd);
            }
            ++i;
        }
    }
    for (auto& c : clients) {
        ::close(c.fd);
    }
    // The socket file is removed only if this run opened the socket, so a path that could not be
    // opened is left alone here.
    if (controlFd >= 0) {
        ::close(controlFd);
        ::unlink(controlPath.c_str());
    }
    // Reached after a signal as well as after "quit", so both ways stop the devices before the
    // last line is printed.
    sim.stop();
    std::printf("devsim: stopped\n");
    return 0;
}
