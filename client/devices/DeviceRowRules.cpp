/*
 * Works out what a device's list row shows: icon, state word, reason, and whether it needs
 * attention or an area button. The functions keep no state and read the device afresh on each
 * call. Icon, texts and attention go through StateSource, so a recorder is judged by its channel
 * 0, while HasAreaButton goes by the kind code alone.
 */
#include "DeviceRowRules.h"

#include "client/core/DeviceWords.h"

#include "CWvrInfo.h"
#include "client/core/LanguageTables.h"
#include "client/core/NewUserTexts.h"

namespace vantor::client {

const char* DeviceRowRules::IconFile(int index) {
    static const char* const kFiles[kIconCount] = {
        "ipc_icon_default.bmp",     "ipc_icon_mo.bmp",     "ipc_icon_click.bmp",
        "ipc_icon_off_default.bmp", "ipc_icon_off_mo.bmp", "ipc_icon_off_click.bmp",
        "icon_wvr_default.bmp",     "icon_wvr_mo.bmp",     "icon_wvr_click.bmp",
        "icon_wvr_off_default.bmp", "icon_wvr_off_mo.bmp", "icon_wvr_off_click.bmp",
    };
    return (index >= 0 && index < kIconCount) ? kFiles[index] : "";
}

const CCDevInfo* DeviceRowRules::StateSource(const CCDevInfo& device) {
    if (const auto* wvr = dynamic_cast<const CWvrInfo*>(&device)) {
        return wvr->Channel(0);
    }
    return &device;
}

// The file table runs in blocks of three visuals, online before off, cameras before recorders. A
// recorder whose channel 0 is offline, with visual 1, gives 1 + 6 + 3 = 10, icon_wvr_off_mo.bmp; a
// visual outside 0 to 2 counts as 0.
int DeviceRowRules::IconIndex(const CCDevInfo& device, int visual) {
    const int v = (visual >= 0 && visual <= 2) ? visual : 0;
    const CCDevInfo* source = StateSource(device);
    const bool online = source != nullptr && source->IsOnline();
    const bool recorder = dynamic_cast<const CWvrInfo*>(&device) != nullptr;
    return v + (recorder ? 6 : 0) + (online ? 0 : 3);
}

std::string_view DeviceRowRules::StateText(const CCDevInfo& device, const LanguageTables& lang) {
    const CCDevInfo* source = StateSource(device);
    return source ? source->StateText(lang) : std::string_view();
}

std::string DeviceRowRules::WhyText(const CCDevInfo& device, const LanguageTables& lang) {
    const CCDevInfo* source = StateSource(device);
    if (source == nullptr) {
        return {};
    }
    std::string why(DeviceWords::Why(source->state(), lang));
    // A P2P refusal is not the device refusing the account: say what did refuse.
    const int refusal = source->state() == kStateRefused ? source->P2pRefusal() : 0;
    // Replaces the state's text: 15 selects the identity mismatch wording, any other nonzero code
    // the server refusal.
    if (refusal != 0) {
        why =
            std::string(lang.Text(LangTag::DevNewUserText, refusal == 15 ? kTextWhyIdentityMismatch
                                                                         : kTextWhyServerRefused));
    }
    // The problem text follows the reason in parentheses, or stands alone when there is no reason.
    // The TCP note is for online devices, so the two never appear together.
    if (!source->IsOnline()) {
        const std::string problem = source->ProblemText();
        if (!problem.empty()) {
            why += why.empty() ? problem : " (" + problem + ")";
        }
    } else if (source->RtspFellBackToTcp()) {
        const std::string_view note = lang.Text(LangTag::DevNewUserText, kTextRtspFellBackToTcp);
        why += why.empty() ? std::string(note) : " (" + std::string(note) + ")";
    }
    return why;
}

bool DeviceRowRules::NeedsAttention(const CCDevInfo& device) {
    const CCDevInfo* source = StateSource(device);
    if (source == nullptr) {
        return false;
    }
    const int32_t state = source->state();
    // Tested by exclusion, so a state code added later counts as needing attention until it is
    // named here.
    return state != kStateOnline && state != kStateConnecting && state != kStateOffline;
}

bool DeviceRowRules::HasAreaButton(const CCDevInfo& device) {
    return device.kind() == kKindRecorder || device.kind() == kKindAlarmCamera;
}

}  // namespace vantor::client
