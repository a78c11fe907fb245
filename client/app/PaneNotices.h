// The words on the panes of the main view: what an empty pane is for, the state of a device
// waiting for its pane (offline, connecting, account refused, ...), and over a playing
// pane the device's name with a recording mark, drawn by the client at the lower left (the
// cameras put their own text at the top).
//
// Thread: user-interface thread. The labels are children of the panes (native windows, as
// the player draws into the pane from its own connection); the panes own them.
#pragma once

#include <QString>

namespace vantor::client {

class CCDevInfo;
class CPlayerBase;
class CPlayerContainer;
class DeviceRegistry;
class LanguageTables;

class PaneNotices {
  public:
    // Brings every pane of the grid up to date.
    static void Update(CPlayerContainer& grid, const DeviceRegistry* registry,
                       const LanguageTables& lang);
    // The device that plays in the pane or is to start there (nullptr for an empty pane).
    static CCDevInfo* DeviceFor(const CPlayerBase& pane, const DeviceRegistry* registry);
    // The notice a pane shows now; empty when none.
    static QString NoticeOf(const CPlayerBase& pane);

  private:
    static void ShowNotice(CPlayerBase& pane, const QString& text);
    static void ShowName(CPlayerBase& pane, const QString& text);
};

}  // namespace vantor::client
