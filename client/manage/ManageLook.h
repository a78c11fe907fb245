// The look shared by the device management and system dialogs: a dark title band with a white
// title, the skinned close button, text buttons on the "DevSearch_" images, a framed panel,
// and moving the dialog by pressing anywhere on it.
//
// Thread: user-interface thread.
#pragma once

#include <QString>
#include <initializer_list>

class QLabel;
class QMouseEvent;
class QWidget;

namespace vantor::client {

class CSkinButton;
struct AppContext;

class ManageLook {
  public:
    static constexpr int kTitleHeight = 40;

    static QString Sheet();
    // A title static (id) on "devmanage_title_bar.bmp" with the text in white, size 22 px.
    static QLabel* TitleBar(AppContext& app, int id, const QString& text, QWidget* parent);
    // A close button ("dev_manage_close_" images) named for screen readers.
    static CSkinButton* CloseButton(AppContext& app, int id, QWidget* parent);
    // A captioned button on the "DevSearch_" images.
    static CSkinButton* TextButton(AppContext& app, int id, const QString& caption,
                                   QWidget* parent);
    static void PaintFrame(QWidget* dialog);
    static void StartDrag(QWidget* dialog, QMouseEvent* event);
    // A language text with its %1 filled in; a text without the marker gets the value after
    // it, so a translation that lost the marker still says everything.
    static QString Fill(const QString& text, const QString& value);
    // Tab moves through the widgets in this order.
    static void TabOrder(std::initializer_list<QWidget*> widgets);
};

}  // namespace vantor::client
