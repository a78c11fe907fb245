// The system settings dialog, the editor of sysconfig.xml: folders, video mode, record limits,
// start-up pane count, auto-start choices and language, and the alarm center's switches for
// desktop notifications and alarm sounds (kept in alarms.ini). OK checks the values (SystemSetForm)
// and writes the file; when a check fails or the file cannot be written the dialog stays open
// and says why, and the settings in memory keep their previous values.
//
// Thread: user-interface thread. Modal; Enter saves, Escape cancels.
#pragma once

#include <QDialog>
#include <vector>

#include "SystemSetForm.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace vantor::client {

struct AppContext;

class CDevSystemSet : public QDialog {
  public:
    CDevSystemSet(AppContext& app, QWidget* parent);

    // Checks, stores and writes; closes with OK on success. Returns true when saved.
    bool TrySave();

    // The language indices offered: those whose file is shipped.
    static std::vector<int> OfferedLanguages(const std::string& language_folder);
    static QString LanguageName(int index);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    SystemSetForm Read() const;
    void Browse(QLineEdit* edit);
    QString FieldLabel(int field) const;

    AppContext& app_;
    std::vector<int> offered_;
    QLineEdit* pic_;
    QLineEdit* rec_;
    QComboBox* video_mode_;
    QCheckBox* osd_;
    QLineEdit* file_len_;
    QLineEdit* time_len_;
    QLineEdit* reserve_;
    QCheckBox* rec_over_;
    QComboBox* panes_;
    QCheckBox* auto_video_;
    QCheckBox* auto_record_;
    QComboBox* language_;
    QCheckBox* notify_;  // desktop notifications for alarms (AlarmCenter)
    QCheckBox* sounds_;  // alarm sounds (AlarmCenter)
};

}  // namespace vantor::client
