#include "model/BackgroundWork.h"

#include "platform/events/Delayed.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWork, "kiv.window.work", QtWarningMsg)

namespace kiv {

void JobControl::report(JobStep step, qint64 done, qint64 total) {
    _step.store(int(step), std::memory_order_relaxed);
    _total.store(total, std::memory_order_relaxed);
    _done.store(done, std::memory_order_relaxed);
}

JobProgress JobControl::progress() const {
    return JobProgress{JobStep(_step.load(std::memory_order_relaxed)), _done.load(std::memory_order_relaxed),
                       _total.load(std::memory_order_relaxed)};
}

BackgroundWork::BackgroundWork(QObject* parent) : QObject(parent) {}

BackgroundWork::~BackgroundWork() {
    for (Job& job : _jobs)
        job.control->requestStop();
    // A job that cannot stop (a key derivation) is waited for: its thread may not outlive the program's
    // libraries. Results it posted die with this object, unseen.
    for (Job& job : _jobs)
        if (job.thread.joinable()) job.thread.join();
}

quint64 BackgroundWork::newSelection() {
    ++_selection;
    bool wasBusy = false;
    for (Job& job : _jobs) {
        wasBusy = wasBusy || job.token + 1 == _selection;
        job.control->requestStop();
    }
    if (wasBusy) emit busyChanged();
    return _selection;
}

void BackgroundWork::startErased(JobStep step, Erased work) {
    Job& job = _jobs.emplace_back();
    job.id = ++_nextId;
    job.token = _selection;
    job.clock.start();
    job.control = std::make_shared<JobControl>();
    job.control->report(step, 0, 0);
    const quint64 id = job.id;
    job.thread = std::thread([this, id, control = job.control, work = std::move(work)]() mutable {
        std::function<void()> deliver = work(*control);
        work = nullptr; // what the work held goes now, on this thread
        // The last thing this thread does: the main thread joins it when the call arrives.
        postToMain(this,
                   [this, id, deliver = std::move(deliver)]() mutable { finished(id, std::move(deliver)); });
    });
    emit busyChanged();
}

void BackgroundWork::finished(quint64 id, std::function<void()> deliver) {
    quint64 token = 0;
    for (auto it = _jobs.begin(); it != _jobs.end(); ++it) {
        if (it->id != id) continue;
        token = it->token;
        if (it->thread.joinable()) it->thread.join();
        _jobs.erase(it);
        break;
    }
    const bool current = token != 0 && isCurrent(token);
    if (current) emit busyChanged();
    if (!current) {
        qCDebug(lcWork) << "result of an earlier selection dropped";
        return;
    }
    // The step that follows may start further work or a new selection.
    deliver();
}

bool BackgroundWork::busy() const {
    for (const Job& job : _jobs)
        if (job.token == _selection) return true;
    return false;
}

std::optional<std::pair<JobProgress, qint64>> BackgroundWork::currentProgress() const {
    for (const Job& job : _jobs)
        if (job.token == _selection) return std::make_pair(job.control->progress(), job.clock.elapsed());
    return std::nullopt;
}

} // namespace kiv
