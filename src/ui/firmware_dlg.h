#pragma once
// The firmware update's progress window: a list that logs each step and its
// outcome, a bar for the long programming and verify phases, and Cancel,
// which becomes Close when the update has ended. The update itself is a job
// handed in; it runs on a worker thread so that the window keeps painting
// while the device works.
//
// Until the erase begins the update can always be cancelled (Cancel, Escape,
// the close box) and the window goes at once, even when the step under way
// never returns: the job learns of it through its log's CUpdateStop and
// ends at its next check without touching the pad. Once the erase has
// begun, closing is refused until the job ends.

#include <QDialog>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "service/firmware_update.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

// What the progress window runs: 0 on success, else an error code.
using FirmwareJob = std::function<int(cvk::service::IUpdateLog&)>;

class CFirmwareDlg final : public QDialog {
public:
    explicit CFirmwareDlg(FirmwareJob job, QWidget* parent = nullptr);
    ~CFirmwareDlg() override;

    // Starts the job unless it has started already; showing the window
    // does this by itself.
    void start();
    bool running() const { return running_; }
    bool finished() const { return finished_; }
    // Cancelled before the erase (the window then went without waiting).
    bool cancelled() const { return cancelled_; }
    // What the job returned; meaningful once finished().
    int jobResult() const { return jobResult_; }

    QListWidget* log() const { return list_; }
    // The closing verdict under the log: what happened and what to do;
    // hidden until the update ends.
    QLabel* resultLabel() const { return result_; }
    QPushButton* copyButton() const { return copy_; }
    // The log as plain text, a line each, as Copy puts it on the clipboard.
    QString logText() const;
    QProgressBar* progressBar() const { return bar_; }
    QPushButton* closeButton() const { return close_; }

    // The role a list item carries: true for a detail line.
    static constexpr int kDetailRole = Qt::UserRole + 1;

    void reject() override;

    // SIGTERM while updates run: each is asked to stop at its next safe
    // point. True when one is past its erase: the caller must not quit now,
    // that window quits the application itself once its job has ended.
    static bool stopAllBeforeQuit();
    // Waits up to `bound` for jobs whose windows went before they ended;
    // false when one still runs (its thread uses what the caller owns).
    static bool waitForJobs(std::chrono::milliseconds bound);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Relay;
    friend struct Relay;

    void addLine(const QString& text, bool detail);
    void showProgress(cvk::service::IspPhase phase, int done, int total);
    void jobEnded(int result);
    // True when the window may go: the job has ended, or it had not begun
    // the erase and now never will.
    bool mayClose();
    void showCloseState();
    void copyLog();

    FirmwareJob job_;
    std::shared_ptr<Relay> relay_;
    std::thread worker_;
    bool started_ = false;
    bool running_ = false;
    bool finished_ = false;
    bool cancelled_ = false;
    bool quitWhenEnded_ = false;
    int jobResult_ = 0;
    QListWidget* list_ = nullptr;
    QLabel* phase_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* copy_ = nullptr;
    QLabel* result_ = nullptr;
};

// The last line a failed update leaves in the log.
QString updateFailedLine(int result);
// The verdict shown when the update has ended: success, or the failure
// with what to do about it.
QString updateResultText(int result);

// Shows an information box on the GUI thread and returns after OK, from
// any thread; a job uses it for the library's own messages. Unattended, the
// message goes to the standard error instead and nothing waits.
void showOnGuiThread(QWidget* parent, const std::string& caption, const std::string& text, bool unattended);
