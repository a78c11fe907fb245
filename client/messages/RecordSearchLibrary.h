// Asks a device for its recordings in a date range, through the library that owns its
// connection: the camera library for every kind but the recorder, the NAS library
// for each connected channel of a recorder. A recorder's handles mean nothing to the camera
// library, so they are never handed to it.
//
// Thread: user-interface thread. Answers arrive on library threads through
// RecordSearchCollector's Deliver functions. Tests replace the instance with Override.
#pragma once

#include <vector>

#include "MessageResult.h"

namespace vantor::client {

class CCDevInfo;

class RecordSearchLibrary {
  public:
    virtual ~RecordSearchLibrary() = default;

    // The sources a search of dev asks: {0} for a device on the camera library with an
    // instance; for a recorder each partition (Partitions) of each connected channel, as
    // RecordSearchCollector::RecorderSource numbers them.
    virtual std::vector<int> Sources(CCDevInfo& dev);
    // Registers the answer callback with user value token and sends the search to source.
    // false when the library refused it.
    virtual bool Send(CCDevInfo& dev, int source, const DateRange& range, void* token);

    // How many disk partitions a recorder has, as its status record last said (any channel's);
    // all a search can name (RecordSearchCollector::kMaxPartitions) while none has said.
    static int Partitions(CCDevInfo& recorder);
    // Asks the connected channels of a recorder for the status record that gives the number,
    // so that the next search asks only the partitions there are. Other kinds: nothing.
    static void AskPartitions(CCDevInfo& recorder);

    // Whether the device is reachable for a search: a recorder is when any of its channels
    // is (the recorder object itself never connects), any other kind by its own state.
    static bool Online(CCDevInfo& dev);
    // Online, for callers that tests give a replacement (the timeline's source).
    virtual bool Reachable(CCDevInfo& dev) { return Online(dev); }

    // The seconds (local time) of the range's first and last moment.
    static void RangeSeconds(const DateRange& range, int64_t* first_s, int64_t* last_s);

    static RecordSearchLibrary& Get();
    // nullptr restores the real libraries. Not owned.
    static void Override(RecordSearchLibrary* replacement);
};

}  // namespace vantor::client
