#include "ui/firmware_dlg.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "texts/text_ids.h"
#include "texts/texts.h"
#include "ui/picture_symbols.h"
#include "ui/shown_text.h"

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// What the window shows for a job that ended by throwing.
constexpr int kJobThrew = -1;

const QColor kDetailColour(112, 112, 112);
constexpr int kMaxLineChars = 500;
constexpr int kCloseTextWidth = 200;

// The windows that exist, for SIGTERM's look at their updates (GUI thread).
std::vector<CFirmwareDlg*>& liveWindows()
{
    static std::vector<CFirmwareDlg*> windows;
    return windows;
}

// Jobs whose thread still runs, also after their window went.
struct RunningJobs {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};
RunningJobs& runningJobs()
{
    static RunningJobs jobs;
    return jobs;
}

// What workers have handed to the GUI thread, oldest first. The hand-over
// runs through our own mutex, and the GUI thread is woken by a call by name
// for which Qt allocates and frees everything itself: Qt's event queue and
// its slot objects' reference counts are invisible to ThreadSanitizer, so a
// functor posted with invokeMethod (made on the worker, freed on the GUI
// thread or the other way round) reads to it as a race.
struct GuiQueue {
    std::mutex mutex;
    std::deque<std::function<void()>> actions;
};
GuiQueue& guiQueue()
{
    static GuiQueue queue;
    return queue;
}

// One at a time, so that an action which runs an event loop of its own (a
// message box) leaves the later ones in order for the wake-ups it lets in.
void runPostedActions()
{
    for (;;) {
        std::function<void()> action;
        {
            const std::lock_guard lock(guiQueue().mutex);
            if (guiQueue().actions.empty())
                return;
            action = std::move(guiQueue().actions.front());
            guiQueue().actions.pop_front();
        }
        action();
    }
}

// A zero timer on the GUI thread that runs the queue; started by name from
// any thread. Made once and kept to the end.
QTimer* guiPump(QCoreApplication* app)
{
    static QTimer* const pump = [app] {
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, timer, [] { runPostedActions(); });
        timer->moveToThread(app->thread());
        return timer;
    }();
    return pump;
}

// Runs `action` on the GUI thread, after what was posted before it.
void postToGui(std::function<void()> action)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    {
        const std::lock_guard lock(guiQueue().mutex);
        guiQueue().actions.push_back(std::move(action));
    }
    QMetaObject::invokeMethod(guiPump(app), "start", Qt::QueuedConnection);
}

}  // namespace

// The job's log on the worker thread. Every call is posted to the GUI
// thread, where the window may be gone already: `dialog` is read and
// cleared there only, so no lock is needed.
struct CFirmwareDlg::Relay final : cvk::service::IUpdateLog, std::enable_shared_from_this<Relay> {
    CFirmwareDlg* dialog = nullptr;
    // Shared with the job, which may outlive the window.
    cvk::service::CUpdateStop stopper;

    cvk::service::CUpdateStop* stop() override { return &stopper; }

    // The lines name the user's file and repeat the library's words: shown
    // as typed, bounded.
    void line(const std::string& text) override { forward(cvk::shown::visible(text, kMaxLineChars), false); }
    void detail(const std::string& text) override { forward(cvk::shown::visible(text, kMaxLineChars), true); }
    void progress(cvk::service::IspPhase phase, int done, int total) override
    {
        postToGui([self = shared_from_this(), phase, done, total] {
            if (self->dialog)
                self->dialog->showProgress(phase, done, total);
        });
    }
    void ended(int result)
    {
        postToGui([self = shared_from_this(), result] {
            if (self->dialog)
                self->dialog->jobEnded(result);
        });
    }

private:
    void forward(QString text, bool isDetail)
    {
        postToGui([self = shared_from_this(), text = std::move(text), isDetail] {
            if (self->dialog)
                self->dialog->addLine(text, isDetail);
        });
    }
};

CFirmwareDlg::CFirmwareDlg(FirmwareJob job, QWidget* parent)
    : QDialog(parent), job_(std::move(job)), relay_(std::make_shared<Relay>())
{
    relay_->dialog = this;
    guiPump(QCoreApplication::instance());
    setWindowTitle(QStringLiteral("CV"));
    setWindowIcon(cvk::symbols::programIcon(true));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("log"));
    // Long lines (a library's reason, a file's name) wrap instead of being
    // cut off, and can be selected and copied (Ctrl+C or the Copy button)
    // for a report.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setWordWrap(true);
    list_->setTextElideMode(Qt::ElideNone);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setResizeMode(QListView::Adjust);
    list_->setMinimumSize(420, 260);
    auto* copySelected = new QAction(list_);
    copySelected->setShortcut(QKeySequence::Copy);
    copySelected->setShortcutContext(Qt::WidgetShortcut);
    connect(copySelected, &QAction::triggered, this, [this] {
        QStringList lines;
        for (int i = 0; i < list_->count(); ++i)
            if (list_->item(i)->isSelected())
                lines << list_->item(i)->text();
        QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    });
    list_->addAction(copySelected);
    layout->addWidget(list_, 1);

    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("result"));
    result_->setWordWrap(true);
    result_->setTextFormat(Qt::PlainText);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    result_->hide();
    layout->addWidget(result_);

    // The row keeps its room while hidden so that the list does not jump
    // when a long phase begins or ends.
    auto* progressRow = new QHBoxLayout;
    progressRow->setSpacing(8);
    phase_ = new QLabel(this);
    phase_->setObjectName(QStringLiteral("phase"));
    phase_->setMinimumWidth(
        std::max(phase_->fontMetrics().horizontalAdvance(qs(cvk::text(cvk::kTxtProgramming))),
                 phase_->fontMetrics().horizontalAdvance(qs(cvk::text(cvk::kTxtVerifying)))) +
        4);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("progress"));
    bar_->setTextVisible(true);
    for (QWidget* w : {static_cast<QWidget*>(phase_), static_cast<QWidget*>(bar_)}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
        w->hide();
    }
    progressRow->addWidget(phase_);
    progressRow->addWidget(bar_, 1);
    layout->addLayout(progressRow);

    auto* buttons = new QHBoxLayout;
    copy_ = new QPushButton(cvk::shown::visible(qs(cvk::text(cvk::kTxtCopyLog))), this);
    copy_->setObjectName(QStringLiteral("copy"));
    copy_->setAutoDefault(false);
    connect(copy_, &QPushButton::clicked, this, &CFirmwareDlg::copyLog);
    buttons->addWidget(copy_);
    buttons->addStretch(1);
    // Cancel until the update ends, then Close; as wide as the wider text,
    // so that the row does not move.
    close_ = new QPushButton(this);
    cvk::shown::setCaption(close_, qs(cvk::text(cvk::kTxtClose)), kCloseTextWidth);
    const int closeWidth = close_->sizeHint().width();
    cvk::shown::setCaption(close_, qs(cvk::text(cvk::kTxtCancel)), kCloseTextWidth);
    close_->setMinimumWidth(std::max(closeWidth, close_->sizeHint().width()));
    close_->setEnabled(false);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    liveWindows().push_back(this);
}

CFirmwareDlg::~CFirmwareDlg()
{
    std::erase(liveWindows(), this);
    relay_->dialog = nullptr;
    if (!worker_.joinable())
        return;
    // A device that stopped answering must not hold the program; the job
    // finishes on its own and its posts find no window.
    if (finished_)
        worker_.join();
    else
        worker_.detach();
}

void CFirmwareDlg::start()
{
    if (started_)
        return;
    started_ = true;
    running_ = true;
    showCloseState();
    {
        const std::lock_guard lock(runningJobs().mutex);
        ++runningJobs().count;
    }
    worker_ = std::thread([job = std::move(job_), relay = relay_] {
        int result = kJobThrew;
        try {
            result = job ? job(*relay) : cvk::service::kNoIspBackend;
        } catch (const std::exception& e) {
            relay->detail(e.what());
        } catch (...) {}
        relay->ended(result);
        RunningJobs& jobs = runningJobs();
        {
            const std::lock_guard lock(jobs.mutex);
            --jobs.count;
        }
        jobs.ended.notify_all();
    });
}

void CFirmwareDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Posted, so that the window is on the screen before the job begins.
    if (!started_)
        QMetaObject::invokeMethod(this, &CFirmwareDlg::start, Qt::QueuedConnection);
}

bool CFirmwareDlg::mayClose()
{
    if (!running_ || cancelled_)
        return true;
    cancelled_ = relay_->stopper.cancelBeforeErase();
    return cancelled_;
}

void CFirmwareDlg::showCloseState()
{
    if (running_) {
        cvk::shown::setCaption(close_, qs(cvk::text(cvk::kTxtCancel)), kCloseTextWidth);
        close_->setEnabled(!relay_->stopper.eraseBegun());
    } else {
        cvk::shown::setCaption(close_, qs(cvk::text(cvk::kTxtClose)), kCloseTextWidth);
        close_->setEnabled(true);
    }
}

void CFirmwareDlg::reject()
{
    if (!mayClose()) {
        showCloseState();
        return;
    }
    QDialog::reject();
}

void CFirmwareDlg::closeEvent(QCloseEvent* event)
{
    if (!mayClose()) {
        showCloseState();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool CFirmwareDlg::stopAllBeforeQuit()
{
    bool wait = false;
    for (CFirmwareDlg* window : liveWindows()) {
        if (!window->running_)
            continue;
        if (window->relay_->stopper.request()) {
            window->cancelled_ = true;  // before the erase: it may go with the rest
        } else {
            window->quitWhenEnded_ = true;
            wait = true;
        }
    }
    return wait;
}

bool CFirmwareDlg::waitForJobs(std::chrono::milliseconds bound)
{
    RunningJobs& jobs = runningJobs();
    std::unique_lock lock(jobs.mutex);
    return jobs.ended.wait_for(lock, bound, [&jobs] { return jobs.count == 0; });
}

void CFirmwareDlg::addLine(const QString& text, bool detail)
{
    // A new step may be the erase, after which Cancel is refused.
    showCloseState();
    // A new line means the step that reported progress is over.
    if (!detail) {
        phase_->hide();
        bar_->hide();
    }
    auto* item = new QListWidgetItem(detail ? QStringLiteral("    ") + text : text);
    if (detail) {
        item->setForeground(kDetailColour);
        item->setData(kDetailRole, true);
    }
    // A detail belongs to the step above it, not after the blank line
    // that closes that step.
    const int count = list_->count();
    const QListWidgetItem* last = count > 0 ? list_->item(count - 1) : nullptr;
    if (detail && last && last->text().isEmpty() && !last->data(kDetailRole).toBool())
        list_->insertItem(count - 1, item);
    else
        list_->addItem(item);
    list_->scrollToBottom();
}

void CFirmwareDlg::showProgress(cvk::service::IspPhase phase, int done, int total)
{
    phase_->setText(qs(
        cvk::text(phase == cvk::service::IspPhase::Programming ? cvk::kTxtProgramming : cvk::kTxtVerifying)));
    // An unknown total shows a busy bar rather than a wrong share.
    const int top = std::max(total, 0);
    bar_->setRange(0, top);
    bar_->setValue(std::clamp(done, 0, top));
    phase_->show();
    bar_->show();
}

void CFirmwareDlg::jobEnded(int result)
{
    running_ = false;
    finished_ = true;
    jobResult_ = result;
    if (worker_.joinable())
        worker_.join();  // it posted this just before it ends
    phase_->hide();
    bar_->hide();
    if (quitWhenEnded_) {
        // SIGTERM waited for this update to reach a safe point.
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    }
    // The window stays until the user closes it, with the outcome as the
    // log's last line and spelt out below it.
    addLine(result == cvk::service::kUpdateOk ? qs(cvk::text(cvk::kTxtUpdateSucceeded))
                                              : updateFailedLine(result),
            false);
    result_->setText(updateResultText(result));
    QPalette palette = result_->palette();
    palette.setColor(QPalette::WindowText,
                     result == cvk::service::kUpdateOk ? QColor(0x1B, 0x6E, 0x20) : QColor(0xB0, 0x00, 0x20));
    result_->setPalette(palette);
    result_->show();
    showCloseState();
    close_->setDefault(true);
    close_->setFocus();
}

QString CFirmwareDlg::logText() const
{
    QStringList lines;
    for (int i = 0; i < list_->count(); ++i)
        lines << list_->item(i)->text();
    if (result_->isVisible() || !result_->text().isEmpty())
        lines << QString() << result_->text();
    return lines.join(QLatin1Char('\n'));
}

void CFirmwareDlg::copyLog() { QGuiApplication::clipboard()->setText(logText()); }

QString updateFailedLine(int result)
{
    if (result == cvk::service::kUpdateStopped)
        return qs(cvk::text(cvk::kTxtUpdateStopped));
    return qs(cvk::textWith(cvk::kTxtUpdateFailedCode, std::to_string(result)));
}

QString updateResultText(int result)
{
    if (result == cvk::service::kUpdateOk)
        return qs(cvk::text(cvk::kTxtUpdateSucceeded));
    if (result == cvk::service::kUpdateStopped)
        return updateFailedLine(result) + QStringLiteral(". ") + qs(cvk::text(cvk::kTxtUpdateStoppedNote));
    return updateFailedLine(result) + QStringLiteral(". ") + qs(cvk::text(cvk::kTxtUpdateFailedRemedy));
}

void showOnGuiThread(QWidget* parent, const std::string& caption, const std::string& text, bool unattended)
{
    if (unattended) {
        std::fprintf(stderr, "cvkeys: %s: %s\n", qPrintable(cvk::shown::visible(caption)),
                     qPrintable(cvk::shown::visible(text)));
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    const QPointer<QWidget> owner(parent);
    const auto show = [owner, caption, text] {
        cvk::shown::messageBox(QMessageBox::Information, qs(caption), qs(text), QMessageBox::Ok, owner.data())
            ->exec();
    };
    if (QThread::currentThread() == app->thread()) {
        show();
        return;
    }
    // Our own wait rather than a blocking queued connection: the hand-over
    // then runs through a mutex ThreadSanitizer sees, not through Qt's
    // semaphore, which is built without it.
    struct Shown {
        std::mutex mutex;
        std::condition_variable closed;
        bool done = false;
    };
    const auto shown = std::make_shared<Shown>();
    postToGui([show, shown] {
        show();
        const std::lock_guard<std::mutex> lock(shown->mutex);
        shown->done = true;
        shown->closed.notify_one();
    });
    std::unique_lock<std::mutex> lock(shown->mutex);
    shown->closed.wait(lock, [&] { return shown->done; });
}
