/*
 * Keeps a set of panes playing against one shared clock and shows how far each strays from it.
 * Tick drives the work: it lets each stream hand over due frames, tries to end the fill phase, and
 * at longer intervals runs Assign and Report. Opening and seeking both pause the clock and begin a
 * fill; EndFillWhenReady then moves the reading to the earliest first frame and lets it run unless
 * the user paused. A pane's index is its stream number in clock_, and Mono needs timer_ started
 * first.
 */
#include "SyncPlaybackDialog.h"

#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "RangeCache.h"
#include "TimelineTexts.h"
#include "client/core/AppContext.h"
#include "client/core/DebugLog.h"
#include "client/devices/CCDevInfo.h"
#include "protocol/DebugOut.h"

namespace vantor::client {

namespace {

// Entry i here and entry i in kSpeedNames must name the same speed, since SetSpeed looks up the
// combo box index here.
constexpr double kSpeeds[] = {0.25, 0.5, 1.0, 2.0, 4.0, 8.0};
constexpr const char* kSpeedNames[] = {"1/4x", "1/2x", "1x", "2x", "4x", "8x"};
constexpr int kNormalSpeed = 2;
constexpr int64_t kStepMs = 40;  // one frame at 25 fps
constexpr int kAssignEveryMs = 200;

}  // namespace

SyncPlaybackDialog::SyncPlaybackDialog(AppContext& app, RangeCache& cache, std::vector<Row> rows,
                                       int64_t wall_ms, QWidget* parent)
    : QDialog(parent), app_(app), cache_(cache) {
    const QString title = app.Text(LangTag::TimelineText, kTimelineSyncTitle);
    setWindowTitle(title);
    setAccessibleName(title);
    resize(1000, 680);
    timer_.start();

    auto* grid = new QGridLayout;
    // The pane index becomes the clock's stream number, so a row beyond the limit would have no
    // stream there; extra rows are left off without a message.
    if (rows.size() > static_cast<size_t>(kMaxPanes)) {
        rows.resize(kMaxPanes);
    }
    panes_.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        Pane& p = panes_[i];
        p.row = rows[i];
        auto* box = new QVBoxLayout;
        auto* name = new QLabel(p.row.name, this);
        name->setAccessibleName(p.row.name);
        p.video = new QWidget(this);
        p.video->setAttribute(Qt::WA_NativeWindow);
        p.video->setAttribute(Qt::WA_NoSystemBackground);
        p.video->setMinimumSize(320, 200);
        p.video->setAccessibleName(app.Text(LangTag::TimelineText, kTimelinePane).arg(p.row.name));
        p.video->setStyleSheet("background: black;");
        p.notice = new QLabel(app.Text(LangTag::TimelineText, kTimelineNoRecording), p.video);
        p.notice->setAccessibleName(p.row.name + ": " +
                                    app.Text(LangTag::TimelineText, kTimelineNoRecording));
        p.notice->setStyleSheet("color: white; background: #303030; padding: 6px;");
        p.notice->move(10, 10);
        p.notice->adjustSize();
        p.stream = std::make_unique<SyncStream>(static_cast<int>(i), clock_, p.video);
        box->addWidget(name);
        box->addWidget(p.video, 1);
        grid->addLayout(box, static_cast<int>(i) / 2, static_cast<int>(i) % 2);
    }

    auto button = [this, &app](int entry) {
        auto* b = new QPushButton(app.Text(LangTag::TimelineText, entry), this);
        b->setAccessibleName(app.Text(LangTag::TimelineText, entry));
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
        // one of them.
        b->setAutoDefault(false);
        return b;
    };
    pause_ = button(kTimelinePause);
    step_ = button(kTimelineStep);
    step_->setEnabled(false);
    speed_ = new QComboBox(this);
    speed_->setAccessibleName(app.Text(LangTag::TimelineText, kTimelineSpeed));
    for (const char* s : kSpeedNames) {
        speed_->addItem(s);
    }
    // Set before currentIndexChanged is connected, so SetSpeed does not run; the clock already
    // starts at 1.0, which this index names.
    speed_->setCurrentIndex(kNormalSpeed);
    QPushButton* close = button(kTimelineClose);
    time_ = new QLabel(this);
    skew_ = new QLabel(this);
    connect(pause_, &QPushButton::clicked, this, [this] { TogglePause(); });
    connect(step_, &QPushButton::clicked, this, [this] { Step(); });
    connect(speed_, &QComboBox::currentIndexChanged, this, [this](int i) { SetSpeed(i); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* controls = new QHBoxLayout;
    controls->addWidget(pause_);
    controls->addWidget(step_);
    auto* speed_label = new QLabel(app.Text(LangTag::TimelineText, kTimelineSpeed), this);
    speed_label->setBuddy(speed_);
    controls->addWidget(speed_label);
    controls->addWidget(speed_);
    controls->addWidget(time_, 1);
    controls->addWidget(close);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid, 1);
    top->addWidget(skew_);
    top->addLayout(controls);

    // Start leaves the clock running, so BeginFill has to follow it to hold the reading while the
    // streams fill.
    clock_.Start(wall_ms, Mono());
    BeginFill();
    DebugOut("sync playback from %lld, %zu panes\n", static_cast<long long>(wall_ms),
             panes_.size());
    tick_.setInterval(kTickMs);
    tick_.setTimerType(Qt::PreciseTimer);
    connect(&tick_, &QTimer::timeout, this, [this] { Tick(); });
    tick_.start();
    Assign();
    Report();
    pause_->setFocus();
}

SyncPlaybackDialog::~SyncPlaybackDialog() {
    tick_.stop();
    // The last measurement stays in the diagnostic log.
    DebugLog::Write(app_.data_folder, "SyncPlayback", clock_.Report());
    for (Pane& p : panes_) {
        p.stream->Close();
    }
}

// Closing the streams makes them inactive, so Assign finds no match and opens even the recording
// that was already playing anew. user_paused_ is not touched, so a paused dialog stays paused
// after the fill.
void SyncPlaybackDialog::Seek(int64_t wall_ms) {
    clock_.Seek(wall_ms, Mono());
    BeginFill();
    for (Pane& p : panes_) {
        p.stream->Close();  // asked again by Assign, from the new moment
    }
    last_assign_ms_ = -kAssignEveryMs;
    Assign();
}

void SyncPlaybackDialog::BeginFill() {
    filling_ = true;
    fill_since_ms_ = Mono();
    // This pause belongs to the fill and is kept apart from user_paused_, which decides whether
    // EndFillWhenReady resumes the clock.
    clock_.Pause(Mono());
}

// Waits until each active pane has a first frame, or until kFillMs has passed with at least one.
// Example: the clock is held at 10000 and the first frames are at 9200 and 9700; the reading steps
// back 800 ms to 9200, so one pane shows its frame at once and the other follows 500 ms later at
// 1x.
void SyncPlaybackDialog::EndFillWhenReady() {
    std::optional<int64_t> earliest;
    bool all = true;
    for (const Pane& p : panes_) {
        if (!p.stream->active()) {
            continue;
        }
        const auto first = p.stream->first_wall();
        if (!first) {
            all = false;
            continue;
        }
        earliest = earliest ? std::min(*earliest, *first) : *first;
    }
    if (!earliest || (!all && Mono() - fill_since_ms_ < kFillMs)) {
        if (Mono() - fill_since_ms_ >= kFillMs && !earliest) {
            fill_since_ms_ = Mono();  // nothing to wait for yet: "No recording" stays
        }
        return;
    }
    filling_ = false;
    clock_.Step(*earliest - clock_.Now(Mono()), Mono());
    if (!user_paused_) {
        clock_.Resume(Mono());
    }
    DebugOut("sync playback: clock starts at %lld\n", static_cast<long long>(*earliest));
}

void SyncPlaybackDialog::Assign() {
    // Each pane plays the recording that covers the clock's reading. A pane whose recording
    // has run past its estimated end keeps playing while the device sends it: the length is an
    // estimate, the device's end of the file is not.
    const int64_t now = clock_.Now(Mono());
    for (Pane& p : panes_) {
        const TimelineItem* cover = nullptr;
        for (const TimelineItem* i : cache_.ItemsIn(p.row.cache_row, now, now + 1)) {
            if (i->kind == TimelineKind::kRecording && !i->local && i->start_ms <= now) {
                cover = i;  // the latest that started: ItemsIn is by start
            }
        }
        // Matched by name and start, not by pointer, because item() is the stream's own copy of
        // what Play was given.
        const bool same = p.stream->active() && cover != nullptr &&
                          p.stream->item().name == cover->name &&
                          p.stream->item().start_ms == cover->start_ms;
        if (cover != nullptr && !same && p.row.device != nullptr) {
            // Joining a running clock: ask a little ahead so the first frames are not late.
            const int64_t from = filling_
                                     ? now
                                     : now + static_cast<int64_t>(SyncStream::kJoinLeadMs *
                                                                  std::max(1.0, clock_.speed()));
            // The failure is remembered by name, so another recording on the same pane is tried at
            // once while this one waits kRetryMs.
            const bool failed_lately =
                p.failed_name == cover->name && Mono() - p.failed_at_ms < kRetryMs;
            if (!failed_lately && !p.stream->Play(*p.row.device, *cover, from, Mono())) {
                p.failed_name = cover->name;
                p.failed_at_ms = Mono();
            }
        }
        // Close zeroes the presented count, so the notice comes back when a pane changes recording
        // and goes once a video frame has been shown.
        p.notice->setVisible(!p.stream->presented_any());
    }
}

// The time is read once so that the panes are judged against the same clock reading. Streams tick
// first because that is where they anchor; EndFillWhenReady can then see a first frame found in
// this same pass.
void SyncPlaybackDialog::Tick() {
    const int64_t mono = Mono();
    for (Pane& p : panes_) {
        p.stream->Tick(mono, filling_);
    }
    if (filling_) {
        EndFillWhenReady();
    }
    if (mono - last_assign_ms_ >= kAssignEveryMs) {
        last_assign_ms_ = mono;
        Assign();
    }
    if (mono - last_report_ms_ >= kReportMs) {
        last_report_ms_ = mono;
        Report();
    }
}

void SyncPlaybackDialog::Report() {
    const int64_t now = clock_.Now(Mono());
    time_->setText(QDateTime::fromMSecsSinceEpoch(now).toString("yyyy-MM-dd HH:mm:ss"));
    time_->setAccessibleName(time_->text());
    QString parts;
    for (size_t i = 0; i < panes_.size(); ++i) {
        const SyncClock::Skew& k = clock_.skew(static_cast<int>(i));
        parts += (i == 0 ? "" : "; ") + panes_[i].row.name + " " +
                 (k.measured ? QString::number(k.worst_ms) : QStringLiteral("-"));
    }
    const int64_t worst = clock_.WorstMs();
    // The pane names are substituted last, so a percent sign with a digit in a name is not taken
    // for a placeholder by a later arg.
    const QString text = app_.Text(LangTag::TimelineText, kTimelineSkew)
                             .arg(worst < 0 ? QStringLiteral("-") : QString::number(worst))
                             .arg(SyncClock::kSkewBoundMs)
                             .arg(parts);
    skew_->setText(text);
    skew_->setAccessibleName(text);
    DebugOut("%s bound=%lld speed=%.2f\n", clock_.Report().c_str(),
             static_cast<long long>(SyncClock::kSkewBoundMs), clock_.speed());
}

// During a fill only the wish is recorded, because the clock is already held; EndFillWhenReady
// acts on it when the fill ends.
void SyncPlaybackDialog::TogglePause() {
    user_paused_ = !user_paused_;
    if (!filling_) {
        if (user_paused_) {
            clock_.Pause(Mono());
        } else {
            clock_.Resume(Mono());
        }
    }
    const bool paused = user_paused_;
    const QString text = app_.Text(LangTag::TimelineText, paused ? kTimelinePlay : kTimelinePause);
    pause_->setText(text);
    pause_->setAccessibleName(text);
    step_->setEnabled(paused);
    Report();  // the time shown is the one the clock stands at
}

// Ignored during a fill, since ending the fill moves the reading to a first frame and the step
// would be lost.
void SyncPlaybackDialog::Step() {
    if (user_paused_ && !filling_) {
        clock_.Step(kStepMs, Mono());
        Report();
    }
}

void SyncPlaybackDialog::SetSpeed(int index) {
    if (index >= 0 && index < static_cast<int>(std::size(kSpeeds))) {
        clock_.SetSpeed(kSpeeds[index], Mono());
    }
}

}  // namespace vantor::client
