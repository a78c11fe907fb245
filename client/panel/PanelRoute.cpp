/*
 * Maps arrows, button words and module switches to command numbers and picks the device library by
 * kind. The number functions touch no device, so a caller first gets a command from them and then
 * passes it to SendDirection or SendWifiModule. Both senders test the handle before any library
 * call and return 0 when they send nothing; the Offers functions put the same handle test before
 * querying the ONVIF library.
 */
#include "PanelRoute.h"

#include <cstdint>

#include "client/devices/CCDevInfo.h"
#include "client/devices/DeviceLibrary.h"
#include "darvel_records.h"

namespace vantor::client {

namespace {

struct Word {
    std::u16string_view word;
    int command;
};
// A word ending in 停 is the stop of its arrow and carries the start number plus one, as
// StopCommand computes it; the diagonals have no stop entry.
constexpr Word kWords[] = {
    {u"上", 0},    {u"下", 2},    {u"左", 4},   {u"右", 6},   {u"右上", 91}, {u"右下", 93},
    {u"左上", 90}, {u"左下", 92}, {u"上停", 1}, {u"下停", 3}, {u"左停", 5},  {u"右停", 7},
};

}  // namespace

int PanelRoute::StartCommand(PanArrow arrow) {
    switch (arrow) {
        case PanArrow::Up:
            return 0;
        case PanArrow::Down:
            return 2;
        case PanArrow::Left:
            return 4;
        case PanArrow::Right:
            return 6;
    }
    return kPtzCentre;
}

int PanelRoute::StopCommand(PanArrow arrow) {
    // Relies on each even start number being followed by its stop: Left starts with 4 and stops
    // with 5.
    return StartCommand(arrow) + 1;
}

int PanelRoute::DirectionCommand(std::u16string_view word) {
    for (const Word& w : kWords) {
        if (w.word == word) {
            return w.command;
        }
    }
    return kPtzCentre;
}

int PanelRoute::SendDirection(CCDevInfo& device, int command) {
    if (device.handle < 0) {
        return 0;
    }
    if (device.kind() == kKindRecorder) {
        // Only the recorder call carries a channel index; the camera and ONVIF calls pass 0.
        return DeviceLibraries::Nas().Ptz(device.handle, command, device.ChannelIndex());
    }
    if (device.kind() == kKindCamera) {
        return DeviceLibraries::Camera().Ptz(device.handle, command, 0);
    }
    if (device.kind() == kKindOnvif) {
        return DeviceLibraries::Onvif().Ptz(device.handle, command, 0);
    }
    return 0;
}

bool PanelRoute::OffersPan(const CCDevInfo& device) {
    if (device.kind() != kKindOnvif) {
        // True for a switch as well; PanelButtons::For is what leaves pan off for that kind.
        return true;
    }
    return device.handle >= 0 && DeviceLibraries::Onvif().OffersPtz(device.handle);
}

bool PanelRoute::OffersPicture(const CCDevInfo& device) {
    if (device.kind() != kKindOnvif) {
        return true;
    }
    return device.handle >= 0 && DeviceLibraries::Onvif().OffersImaging(device.handle);
}

int PanelRoute::PictureSliders(const CCDevInfo& device) {
    return device.kind() == kKindOnvif ? 2 : 4;
}

bool PanelRoute::HasWifiModules(const CCDevInfo& device) {
    return device.kind() != kKindRecorder;
}

int PanelRoute::SendWifiModule(CCDevInfo& device, int command, int value) {
    if (!HasWifiModules(device) || device.handle < 0) {
        return 0;
    }
    int32_t record[2] = {command, value};
    return DeviceLibraries::Camera().SetParam(device.handle, DARVEL_WIFI_MODULE_CONTROL, record,
                                              sizeof record);
}

PanelRoute::ModuleCommand PanelRoute::ModuleSwitch(Module module, bool currently_on) {
    // Each module has a pair of commands: the odd one with value 1 for a module that is off,
    // the even one with value 0 for a module that is on.
    int off = 1;
    switch (module) {
        case Module::Lock:
            off = 1;
            break;
        case Module::Light:
            off = 3;
            break;
        case Module::Socket:
            off = 5;
            break;
    }
    // A light that is on gives {4, 0}, one that is off {3, 1}.
    return currently_on ? ModuleCommand{off + 1, 0} : ModuleCommand{off, 1};
}

bool PanelRoute::HasFillLight(const CCDevInfo& device) {
    return device.kind() == kKindCamera;
}

}  // namespace vantor::client
