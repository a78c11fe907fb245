// The recorder's accessories page of the settings sheet: the camera-channel tab
// (CMultiDeviceSetting), a tab for remote controls and one for each sensor kind (door, PIR,
// smoke, gas). Search asks the recorder to listen and counts five
// seconds down on a timer the page owns, then lists the codes it heard; double-clicking a code
// pairs it into the chosen position (asking first when that position holds another
// accessory); positions in use can be renamed and cleared. Each write reports the recorder's
// own answer, and a remote's rename or clear succeeds only when every button's write did.
//
// Thread: user-interface thread. Ownership: a Qt child of the sheet's page stack; it keeps a
// pointer to the sheet's device (the registry owns it; the sheet replaces the page when the
// device changes). Its timers are its children: closing it mid-countdown stops them.
#pragma once

#include <QTimer>
#include <QWidget>
#include <array>
#include <vector>

#include "AccessoryTable.h"
#include "SearchCountdown.h"
#include "WriteBatch.h"
#include "client/devices/SetResultWait.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace vantor::client {

struct AppContext;
class CCDevInfo;
class PostedMessage;

class CMultiDeviceSetting;

class AccessoriesPage : public QWidget {
  public:
    AccessoriesPage(const AppContext& app, CCDevInfo* device, QWidget* parent);

    // The messages that carry the heard codes and the accessory table.
    static unsigned FoundCodesMessage();
    static unsigned TableMessage();
    // Whether a record message is one of this page's (its tabs' included).
    static bool Handles(unsigned msg);

    // A record of this page's device (the sheet checked whose it is).
    void OnRecord(unsigned msg, const unsigned char* record, size_t length);
    // A set result; true when it was the awaited answer.
    bool FeedResult(const PostedMessage& m);
    // Asks the recorder for its table again.
    void Refresh();
    // The sheet shows the page: the table, and the channels when their tab is the current.
    void Opened();
    QString StatusText() const;

  private:
    struct Tab {
        int zone = 0;
        QString prefix;  // the kind's name, numbered for positions and heard codes
        QButtonGroup* positions = nullptr;
        std::array<QLineEdit*, AccessoryTable::kSensorPositions> names{};
        QListWidget* found = nullptr;
        QPushButton* search = nullptr;
        QLabel* wait = nullptr;
        QLabel* seconds = nullptr;
        QPushButton* refresh = nullptr;
        QComboBox* remote = nullptr;       // remote tab
        QLineEdit* remote_name = nullptr;  // remote tab
    };

    QWidget* MakeTab(Tab& tab);
    void ShowTable();
    void ShowFound();
    void Search();
    void OnTick();
    void ShowCountdown();
    void Pair(const Tab& tab, int row);
    void Rename(const Tab& tab, int position);
    void Clear(const Tab& tab);
    int Position(const Tab& tab) const;
    void Run(std::vector<NasAlarmValue> records);
    void SendNext();
    void OnWriteDone(SetResultWait::Outcome outcome);

    const AppContext& app_;
    CCDevInfo* device_;
    QTabWidget* tabs_ = nullptr;
    CMultiDeviceSetting* channels_ = nullptr;
    std::vector<Tab> tab_;
    QLabel* status_ = nullptr;
    AccessoryTable table_;
    std::vector<int32_t> codes_;
    SearchCountdown countdown_;
    QTimer tick_;
    WriteBatch batch_;
    SetResultWait wait_;
};

}  // namespace vantor::client
