// Work of the window that takes longer than a frame (a package's first key derivation, reading an item,
// copying and extracting a site) runs here, off the main thread, so the window keeps drawing and
// answering. Each job runs on a thread of its own and carries the selection it was started for; its
// result comes back to the main thread, where the step that follows runs only while that selection is
// still the current one. A newer selection wins: older jobs are asked to stop (those that cannot, such
// as a key derivation, run to their end) and their results are dropped, never shown.
//
// Threads: main thread, except JobControl, which the job's own thread uses.
// Ownership: the runner owns its threads; destroying it asks every job to stop and joins them all, and
// results not handed over are destroyed with it.
#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace kiv {

// What a job is doing, for the label that tells how far the preparation is.
enum class JobStep {
    OpeningPackage,   // opening a package (the key derivation among it): no measure of how far
    ReadingItem,      // reading an item whole: bytes
    CopyingSite,      // copying a site's archive out of its package: bytes
    ExtractingSite,   // extracting a site: files
    CheckingDocument, // a PDF document checked before it is loaded (not a job: the checker's process)
};

struct JobProgress {
    JobStep step = JobStep::OpeningPackage;
    qint64 done = 0;
    qint64 total = 0; // 0: not known
};

// The job's side: whether it should stop, and how far it is. Any thread.
class JobControl {
  public:
    // The job's selection is no longer current (or the window goes): a job that can stop early stops
    // and leaves nothing partial behind.
    bool stopRequested() const { return _stop.load(std::memory_order_relaxed); }
    void report(JobStep step, qint64 done, qint64 total);
    JobProgress progress() const;
    void requestStop() { _stop.store(true, std::memory_order_relaxed); }

  private:
    std::atomic<bool> _stop{false};
    std::atomic<int> _step{0};
    std::atomic<qint64> _done{0};
    std::atomic<qint64> _total{0};
};

class BackgroundWork : public QObject {
    Q_OBJECT
  public:
    explicit BackgroundWork(QObject* parent = nullptr);
    ~BackgroundWork() override;
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // A new selection: the jobs of older ones are asked to stop and their results will be dropped.
    quint64 newSelection();
    quint64 selection() const { return _selection; }
    bool isCurrent(quint64 token) const { return token == _selection; }

    // Runs work on a thread of its own for the current selection; then runs on the main thread with its
    // result when the work is done, only while the selection is still current. step: what the work
    // prepares, until it reports otherwise. work must not touch widgets or the controller's state.
    template <class R>
    void start(JobStep step, std::function<R(JobControl&)> work, std::function<void(R)> then) {
        startErased(step, [work = std::move(work), then = std::move(then)](JobControl& control) {
            auto result = std::make_shared<R>(work(control));
            return std::function<void()>([then, result] { then(std::move(*result)); });
        });
    }

    // A job of the current selection is running.
    bool busy() const;
    // The oldest running job of the current selection: how far it is and how long it has run (ms).
    std::optional<std::pair<JobProgress, qint64>> currentProgress() const;
    // Jobs running, for any selection (stale ones that cannot stop included).
    int running() const { return int(_jobs.size()); }

  signals:
    // busy() may have changed.
    void busyChanged();

  private:
    struct Job {
        quint64 id = 0;
        quint64 token = 0;
        QElapsedTimer clock;
        std::shared_ptr<JobControl> control;
        std::thread thread;
    };
    using Erased = std::function<std::function<void()>(JobControl&)>;
    void startErased(JobStep step, Erased work);
    void finished(quint64 id, std::function<void()> deliver);

    quint64 _selection = 1;
    quint64 _nextId = 0;
    std::list<Job> _jobs;
};

} // namespace kiv
