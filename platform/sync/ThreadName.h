// Names the calling thread for top -H, ps, perf and debuggers. Linux keeps 15 bytes; a longer
// name is cut rather than refused. Thread: the one being named.
#pragma once

#include <pthread.h>

#include <cstring>

namespace vantor {

inline void NameThisThread(const char* name) {
    char cut[16];
    std::strncpy(cut, name, sizeof cut - 1);
    cut[sizeof cut - 1] = '\0';
    pthread_setname_np(pthread_self(), cut);
}

}  // namespace vantor
