#include "OnvifTypes.h"

namespace vantor::onvif {

const char* StatusName(OnvifStatus status) {
    switch (status) {
        case OnvifStatus::kOk:
            return "ok";
        case OnvifStatus::kConnectFailed:
            return "no connection";
        case OnvifStatus::kTimedOut:
            return "timed out";
        case OnvifStatus::kHttpError:
            return "HTTP error";
        case OnvifStatus::kAuthRefused:
            return "login refused";
        case OnvifStatus::kFault:
            return "camera fault";
        case OnvifStatus::kBadAnswer:
            return "bad answer";
        case OnvifStatus::kTooLarge:
            return "answer too large";
        case OnvifStatus::kNotOffered:
            return "not offered";
        case OnvifStatus::kBadArgument:
            return "bad argument";
    }
    return "unknown";
}

namespace {

// The topic without its prefix ("tns1:" or any other the camera declared).
std::string topicPath(const std::string& topic) {
    size_t colon = topic.find(':');
    return colon == std::string::npos ? topic : topic.substr(colon + 1);
}

}  // namespace

bool OnvifEvent::isMotion() const {
    const std::string p = topicPath(topic);
    return p == "VideoSource/MotionAlarm" || p == "RuleEngine/CellMotionDetector/Motion";
}

bool OnvifEvent::motionState() const {
    if (!isMotion()) {
        return false;
    }
    for (const auto& [name, value] : data) {
        if (name == "State" || name == "IsMotion") {
            return value == "true" || value == "1";
        }
    }
    return false;
}

double ImagingRange::fraction(double v) const {
    if (!(max > min)) {
        return 0;
    }
    const double f = (v - min) / (max - min);
    return f < 0 ? 0 : f > 1 ? 1 : f;
}

double ImagingRange::value(double f) const {
    f = f < 0 ? 0 : f > 1 ? 1 : f;
    return min + f * (max - min);
}

}  // namespace vantor::onvif
