// Resident memory, open descriptors and threads of this process, read from /proc.
#pragma once

#include <dirent.h>

#include <cstdio>
#include <cstring>

namespace vantor::soak {

struct ProcessStats {
    long rss_kb = 0;
    int fds = 0;
    int threads = 0;

    static ProcessStats Now() {
        ProcessStats s;
        if (FILE* f = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, f)) {
                std::sscanf(line, "VmRSS: %ld", &s.rss_kb);
                std::sscanf(line, "Threads: %d", &s.threads);
            }
            std::fclose(f);
        }
        if (DIR* d = ::opendir("/proc/self/fd")) {
            while (const dirent* e = ::readdir(d)) {
                s.fds += e->d_name[0] != '.' ? 1 : 0;
            }
            ::closedir(d);
            --s.fds;  // the directory's own descriptor
        }
        return s;
    }
};

}  // namespace vantor::soak
