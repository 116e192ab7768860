// One running program per user: a later launch hands its files to the running one and exits.
// Main thread only.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

class InstanceChannel : public QObject {
    Q_OBJECT
  public:
    explicit InstanceChannel(QObject* parent = nullptr);

    // The channel of this user and configuration folder: a socket in the user's private runtime folder.
    static QString defaultName();
    // Client side: hands the paths to the program listening on name; true when they were delivered.
    // Blocks for at most a few seconds; meant for start-up, before the event loop runs.
    static bool handOver(const QString& name, const QStringList& paths);
    // Server side: listens on name (taking over a channel left behind by a crashed program).
    bool listen(const QString& name);

  signals:
    // Emitted once per hand-over, on the main thread.
    void filesReceived(const QStringList& paths);

  private:
    QLocalServer _server;
};
