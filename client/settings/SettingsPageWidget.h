// One page of the settings sheet, built from its page table: a caption and a control per
// field (a label for what the device only reports, states as their language texts), the
// page's own buttons (Apply, on pages that write something; Synchronise on the time page; Format on
// the storage page; Scan and the found networks on the Wi-Fi page) and a status line that shows
// loading, refusals (naming the field) and the device's answer to a write.
//
// The widget holds no record: the sheet gives it form values and reads them back.
// Thread: user-interface thread. Ownership: a Qt child of the sheet's page stack.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "RecordForm.h"
#include "SettingsPageTable.h"
#include "WifiScanList.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace vantor::client {

struct AppContext;
class ScheduleGrid;

class SettingsPageWidget : public QWidget {
  public:
    struct Actions {
        std::function<void()> apply;
        std::function<void()> sync_time;  // time page
        std::function<void()> format;     // storage page
        std::function<void()> scan;       // Wi-Fi page
        std::function<void()> upgrade;    // information page: the firmware upgrade
        std::function<void()> refresh;    // recorder alarm page: read the record again
    };

    // layout may be a page without fields (a placeholder): then placeholder_entry (a client text)
    // is shown instead.
    SettingsPageWidget(const AppContext& app, const PageLayout& layout, Actions actions,
                       QWidget* parent, int placeholder_entry = -1);

    const PageLayout& layout() const { return layout_; }
    // Shows the device's values; the page counts as untouched afterwards.
    void SetValues(const FormValues& values);
    FormValues Values() const;
    // The user changed a field since the last SetValues: a later record of the device must not
    // overwrite what they typed.
    bool Touched() const;
    // The device took the page's values: its read-back may show them again.
    void ForgetEdits();
    // Until the device's record is in, Apply (and the page's other writes) stay disabled.
    void SetLoaded(bool loaded);
    bool Loaded() const { return loaded_; }
    void SetFormatAllowed(bool allowed);
    void SetDeviceClock(const QString& text);
    void SetScanResults(const std::vector<ScannedNetwork>& networks);
    void ShowStatus(const QString& text);
    QString StatusText() const;
    // Shows a refusal: the field's caption in the text, focus on the field.
    void ShowRefusal(const FormError& error);
    QString Caption(const FieldLayout& f) const;
    // What a read-only field shows for its form value: a state's language text, or the value.
    QString ShownValue(const FieldLayout& f, const QString& value) const;

  private:
    QWidget* MakeControl(const FieldLayout& f);
    void WireMailPresets();

    const AppContext& app_;
    const PageLayout& layout_;
    Actions actions_;
    std::map<std::string, QWidget*> controls_;
    ScheduleGrid* schedule_ = nullptr;
    QLabel* clock_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* sync_ = nullptr;
    QPushButton* format_ = nullptr;
    QPushButton* scan_ = nullptr;
    QTableWidget* scan_list_ = nullptr;
    std::vector<ScannedNetwork> networks_;
    bool loaded_ = false;
    bool touched_ = false;
    bool filling_ = false;  // SetValues at work: the changes are the device's
    bool format_allowed_ = false;
};

}  // namespace vantor::client
