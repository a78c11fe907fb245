// This process's threads counted by name, as the libraries name them ("darvel-video",
// "pppp-session"...); a name's trailing digits are dropped so numbered threads count together.
//
// Thread: any; reads /proc/self/task.
#pragma once

#include <dirent.h>

#include <fstream>
#include <map>
#include <string>

namespace vantor::bench {

inline std::map<std::string, int> ThreadsByName() {
    std::map<std::string, int> out;
    DIR* d = ::opendir("/proc/self/task");
    if (d == nullptr) {
        return out;
    }
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        while (!name.empty() && name.back() >= '0' && name.back() <= '9') {
            name.pop_back();
        }
        ++out[name.empty() ? "?" : name];
    }
    ::closedir(d);
    return out;
}

}  // namespace vantor::bench
