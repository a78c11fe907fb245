#include "CDevMsgCondition.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QSignalBlocker>

#include "MessageTexts.h"
#include "client/core/AppContext.h"
#include "client/core/ClientTexts.h"

namespace vantor::client {

namespace {

// Identifiers kept from the dialog template: scope, period, cells (day, month and year use
// all seven; a week uses three), back and forward.
constexpr int kScopeIds[4] = {1013, 1007, 1015, 1014};
constexpr int kPeriodIds[4] = {1017, 1016, 1019, 1018};
constexpr int kCellIds[7] = {1020, 1021, 1022, 1023, 1024, 1025, 1026};
// ShowCells() indexes this list by cell, so a week may not produce more than three texts.
constexpr int kWeekCellIds[3] = {1011, 1012, 1027};
constexpr int kBackId = 1009;
constexpr int kForwardId = 1008;
constexpr int kSearchId = 1206;
// Three rows of 26 with two gaps of 4 take 86 pixels and fit into the fixed height of 92.
constexpr int kRowHeight = 26;
constexpr int kGap = 4;

// The text doubles as the accessible name; callers with a bare sign such as "<" set a better one
// afterwards.
QPushButton* MakeButton(int id, const QString& text, QWidget* parent, bool checkable) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(id));
    b->setAccessibleName(text);
    b->setCheckable(checkable);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

CDevMsgCondition::CDevMsgCondition(AppContext& app, CalendarDate today, QWidget* parent)
    : QWidget(parent), app_(app), cells_(today) {
    setObjectName("149");
    setStyleSheet(
        "QPushButton { background: #F3F5F8; border: 1px solid #D5DAE1; border-radius: 3px;"
        " padding: 2px 8px; color: #1F2A37; }"
        "QPushButton:checked { background: #2F6FD0; color: white; border-color: #2F6FD0; }"
        "QPushButton:focus { border: 2px solid #F0A020; }");
    setAccessibleName(app.Text(LangTag::DevClientText, kTextSearchScope));

    // Button groups are exclusive by default, so checking one button unchecks the previous one.
    // The ids given here are cast to SearchScope, so the buttons must stand in the order of its
    // values.
    auto* scope_group = new QButtonGroup(this);
    int x = 0;
    for (int k = 0; k < 4; ++k) {
        auto* b = MakeButton(kScopeIds[k], app.Text(LangTag::DevMessageContent, kMsgScopeFirst + k),
                             this, true);
        b->setGeometry(x, 0, 110, kRowHeight);
        x += 110 + kGap;
        scope_group->addButton(b, k);
        scope_buttons_[k] = b;
    }
    // Toggled, not clicked: a screen reader's toggle action and the keyboard change the
    // choice as a click does.
    connect(scope_group, &QButtonGroup::idToggled, this, [this](int k, bool on) {
        // One choice produces two signals, the old button going off and the new one going on; only
        // the second carries the new scope.
        if (on) {
            scope_ = static_cast<SearchScope>(k);
        }
    });
    scope_buttons_[0]->setChecked(true);

    auto* period_group = new QButtonGroup(this);
    x = 0;
    for (int k = 0; k < 4; ++k) {
        auto* b =
            MakeButton(kPeriodIds[k],
                       app.Text(LangTag::DevMessageContent, kMsgGranularityFirst + k), this, true);
        b->setGeometry(x, kRowHeight + kGap, 70, kRowHeight);
        x += 70 + kGap;
        period_group->addButton(b, k);
        period_buttons_[k] = b;
    }
    connect(period_group, &QButtonGroup::idToggled, this, [this](int k, bool on) {
        // Skips a period that cells_ already has. This also ends the round trip when
        // SetGranularity() itself checks the button.
        if (on && static_cast<int>(cells_.granularity()) != k) {
            SetGranularity(static_cast<MessageDateCells::Granularity>(k));
        }
    });
    // Fires the handler above while the cell buttons and forward_ do not exist yet. It relies on
    // cells_ starting with granularity 0, so that the check there keeps ShowCells() from running.
    period_buttons_[0]->setChecked(true);

    const int row3 = 2 * (kRowHeight + kGap);
    back_ = MakeButton(kBackId, "<", this, false);
    back_->setAccessibleName(app.Text(LangTag::DevClientText, kTextEarlierDates));
    back_->setGeometry(0, row3, 28, kRowHeight);
    connect(back_, &QPushButton::clicked, this, [this] {
        // The cells are redrawn only when the step was actually made.
        if (cells_.StepBack()) {
            ShowCells();
        }
    });
    auto* cell_group = new QButtonGroup(this);
    // Created without text or position; ShowCells() supplies both, since they depend on the
    // period.
    for (int k = 0; k < MessageDateCells::kCellsPlain; ++k) {
        auto* b = MakeButton(kCellIds[k], QString(), this, true);
        b->setStyleSheet("padding: 2px 1px;");  // a whole date fits the narrow cell
        cell_group->addButton(b, k);
        cell_buttons_[k] = b;
    }
    connect(cell_group, &QButtonGroup::idToggled, this, [this](int k, bool on) {
        if (on) {
            cells_.Select(k);
        }
    });
    forward_ = MakeButton(kForwardId, ">", this, false);
    forward_->setAccessibleName(app.Text(LangTag::DevClientText, kTextLaterDates));
    connect(forward_, &QPushButton::clicked, this, [this] {
        if (cells_.StepForward()) {
            ShowCells();
        }
    });

    search_ = MakeButton(kSearchId, app.Text(LangTag::DevMessageContent, kMsgSearch), this, false);
    search_->setGeometry(4 * (110 + kGap), 0, 100, 2 * kRowHeight + kGap);
    connect(search_, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so a press before SetOnSearch() does
        // nothing.
        if (on_search_) {
            on_search_();
        }
    });
    setFixedHeight(kHeight);
    ShowCells();
}

void CDevMsgCondition::SetScope(SearchScope scope) {
    scope_ = scope;
    scope_buttons_[static_cast<int>(scope)]->setChecked(true);
}

// cells_ must take the new period before the button is checked: the group's handler compares the
// two and, finding them equal, does not call back here.
void CDevMsgCondition::SetGranularity(MessageDateCells::Granularity g) {
    cells_.SetGranularity(g);
    const QSignalBlocker block(period_buttons_[static_cast<int>(g)]);
    period_buttons_[static_cast<int>(g)]->setChecked(true);
    ShowCells();
}

// Reuses the same seven buttons for every period: as many as there are texts are shown and
// renamed, the rest are hidden.
void CDevMsgCondition::ShowCells() {
    const std::vector<std::string> texts = cells_.Texts();
    const bool week = cells_.granularity() == MessageDateCells::Granularity::kWeek;
    // Seven narrow cells put the forward button at 32 + 7 * 96 = 704, and three week cells at 32 +
    // 3 * 188 = 596.
    const int cell_width = week ? 184 : 92;
    const int row3 = 2 * (kRowHeight + kGap);
    int x = 28 + kGap;
    for (int k = 0; k < MessageDateCells::kCellsPlain; ++k) {
        QPushButton* b = cell_buttons_[k];
        const bool shown = k < static_cast<int>(texts.size());
        b->setVisible(shown);
        if (!shown) {
            continue;
        }
        const QString text = QString::fromStdString(texts[k]);
        b->setText(text);
        b->setAccessibleName(text);
        b->setObjectName(QString::number(week ? kWeekCellIds[k] : kCellIds[k]));
        b->setGeometry(x, row3, cell_width, kRowHeight);
        // Checking the selected cell is enough; the exclusive group clears the one checked before.
        if (k == cells_.selected()) {
            const QSignalBlocker block(b);
            b->setChecked(true);
        }
        x += cell_width + kGap;
    }
    // x now lies just past the last visible cell, so the forward button moves with the number and
    // width of the cells.
    forward_->setGeometry(x, row3, 28, kRowHeight);
}

}  // namespace vantor::client
