// Resident memory, heap in use, open descriptors and threads of this process, read from /proc
// and the C library's allocator (heap in use tells growth of what the program holds from
// memory the allocator keeps for reuse).
#pragma once

#include <dirent.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>

namespace vantor::soak {

struct ProcessStats {
    long rss_kb = 0;
    long rss_anon_kb = 0;   // resident and not backed by a file or shared memory
    long heap_kb = 0;       // allocated and not freed (main and thread arenas, large blocks)
    long heap_held_kb = 0;  // what the allocator holds from the system, in use or free
    int fds = 0;
    int threads = 0;

    static ProcessStats Now() {
        ProcessStats s;
        const struct mallinfo2 mi = ::mallinfo2();
        s.heap_kb = static_cast<long>((mi.uordblks + mi.hblkhd) / 1024);
        s.heap_held_kb = static_cast<long>((mi.arena + mi.hblkhd) / 1024);
        if (FILE* f = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, f)) {
                std::sscanf(line, "VmRSS: %ld", &s.rss_kb);
                std::sscanf(line, "RssAnon: %ld", &s.rss_anon_kb);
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
