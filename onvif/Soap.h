// SOAP 1.2 messages of the ONVIF calls: envelopes with a WS-Security UsernameToken
// (PasswordDigest), and the reading of answers, with faults turned into results.
//
// Every reader takes the answer's text, refuses more than kMaxSoapBytes, parses it with pugixml
// (no DTDs or entities are expanded) and reaches elements by local name, so the camera's
// choice of prefixes does not matter. Thread: reentrant free functions, no shared state.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include "OnvifTypes.h"

namespace vantor::onvif {

inline constexpr size_t kMaxSoapBytes = 1024 * 1024;
inline constexpr size_t kMaxListItems = 256;  // profiles, presets, events per answer

namespace ns {
inline constexpr const char* kDevice = "http://www.onvif.org/ver10/device/wsdl";
inline constexpr const char* kMedia = "http://www.onvif.org/ver10/media/wsdl";
inline constexpr const char* kPtz = "http://www.onvif.org/ver20/ptz/wsdl";
inline constexpr const char* kImaging = "http://www.onvif.org/ver20/imaging/wsdl";
inline constexpr const char* kEvents = "http://www.onvif.org/ver10/events/wsdl";
inline constexpr const char* kSchema = "http://www.onvif.org/ver10/schema";
}  // namespace ns

// &, <, >, " and ' as entities; bytes below 0x20 other than tab/CR/LF are dropped (XML 1.0
// cannot carry them).
std::string XmlEscape(const std::string& text);
std::string Base64(const std::string& bytes);
std::string FormatXsdDateTime(time_t utc);  // 2027-01-04T06:00:00Z
// Base64(SHA1(nonce + created + password)), nonce as raw bytes.
std::string PasswordDigest(const std::string& nonce, const std::string& created,
                           const std::string& password);
// The wsse:Security header for a user at the camera's time `cameraUtc` (empty user: "").
std::string UsernameTokenHeader(const std::string& user, const std::string& password,
                                time_t cameraUtc);
// A whole envelope: header blocks (may be empty) and one body element's text. The envelope
// declares the prefixes s, tds, trt, tptz, timg, tev, tt, wsnt, wsa and tns1.
std::string Envelope(const std::string& headerBlocks, const std::string& body);

// The answers. Each returns kOk and fills the record, kFault/kAuthRefused with the camera's
// fault reason, or kBadAnswer/kTooLarge naming what is wrong.
OnvifResult CheckSoapAnswer(const std::string& soap);  // any answer: only faults and XML
OnvifResult ParseSystemDateAndTime(const std::string& soap, time_t* utc);
OnvifResult ParseDeviceInformation(const std::string& soap, DeviceInformation* out);
OnvifResult ParseCapabilities(const std::string& soap, ServiceAddresses* out);
OnvifResult ParseServices(const std::string& soap, ServiceAddresses* out);
OnvifResult ParseProfiles(const std::string& soap, std::vector<MediaProfile>* out);
OnvifResult ParseMediaUri(const std::string& soap, std::string* uri);  // stream/snapshot
OnvifResult ParsePresets(const std::string& soap, std::vector<PtzPreset>* out);
OnvifResult ParseSetPreset(const std::string& soap, std::string* token);
OnvifResult ParseImagingSettings(const std::string& soap, ImagingSettings* out);
// GetOptionsResponse of the imaging service: the brightness and contrast ranges.
OnvifResult ParseImagingOptions(const std::string& soap, ImagingOptions* out);
// CreatePullPointSubscription: the subscription's address.
OnvifResult ParseSubscription(const std::string& soap, std::string* address);
OnvifResult ParsePullMessages(const std::string& soap, std::vector<OnvifEvent>* out);

}  // namespace vantor::onvif
