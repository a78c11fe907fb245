/*
 * Keeps a wait as a single number: above zero it is running, and zero means idle, expired or
 * stopped alike.
 */
#include "SearchCountdown.h"

namespace vantor::client {

bool SearchCountdown::Start() {
    if (running()) {
        return false;
    }
    remaining_ = kSeconds;
    return true;
}

bool SearchCountdown::Tick() {
    if (!running()) {
        return false;
    }
    --remaining_;
    return remaining_ == 0;
}

void SearchCountdown::Stop() {
    remaining_ = 0;
}

}  // namespace vantor::client
