// First run: no "user.xml" yet. Asks for the administrator's name and password (twice) and
// writes the accounts file, so that the login can succeed.
//
// Thread: user-interface thread. Modal; accepted once the file is written.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace vantor::client {

struct AppContext;

class CFirstRunDlg : public QDialog {
  public:
    explicit CFirstRunDlg(AppContext& app, QWidget* parent = nullptr);

    // An empty field: its label and the text that asks for it, the field focused.
    static constexpr int kMissingField = -2;

    // Returns the DevNotify entry of the broken rule, kMissingField for an empty name,
    // password or confirmation, 0 when the account was created.
    int TryCreate();

  protected:
    void paintEvent(QPaintEvent* event) override;
    // Opens centred on the screen: there is no main window yet.
    void showEvent(QShowEvent* event) override;

  private:
    int AskFor(QLineEdit* field, const QString& label);

    AppContext& app_;
    QLineEdit* name_;
    QLineEdit* password_;
    QLineEdit* repeat_;
    QLabel* error_;
};

}  // namespace vantor::client
