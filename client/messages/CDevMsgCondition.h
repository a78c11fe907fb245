// The message view's condition bar: search scope (all, alarm photos, snapshots, recordings),
// period (day, week, month, year), the date cells with their back and forward steps, and the
// search button.
//
// Thread: user-interface thread. Owned by the message view (Qt parent).
#pragma once

#include <QWidget>
#include <array>
#include <functional>

#include "MessageDateCells.h"
#include "MessageResult.h"

class QButtonGroup;
class QPushButton;

namespace vantor::client {

struct AppContext;

class CDevMsgCondition : public QWidget {
  public:
    static constexpr int kHeight = 92;

    CDevMsgCondition(AppContext& app, CalendarDate today, QWidget* parent);

    void SetOnSearch(std::function<void()> fn) { on_search_ = std::move(fn); }

    SearchScope scope() const { return scope_; }
    DateRange range() const { return cells_.SelectedRange(); }
    QPushButton* search_button() const { return search_; }

    void SetScope(SearchScope scope);
    void SetGranularity(MessageDateCells::Granularity g);
    const MessageDateCells& cells() const { return cells_; }

  private:
    void ShowCells();

    AppContext& app_;
    MessageDateCells cells_;
    SearchScope scope_ = SearchScope::kAll;
    std::array<QPushButton*, 4> scope_buttons_{};
    std::array<QPushButton*, 4> period_buttons_{};
    std::array<QPushButton*, MessageDateCells::kCellsPlain> cell_buttons_{};
    QPushButton* back_ = nullptr;
    QPushButton* forward_ = nullptr;
    QPushButton* search_ = nullptr;
    std::function<void()> on_search_;
};

}  // namespace vantor::client
