// One running program per user and configuration folder: a start while one runs hands its files to it and
// exits. The running program holds a lock beside the channel for its whole life, so a start tells a slow
// program from none, and answers on a thread of its own, so a hand-over is taken whatever the main thread
// is doing; the handed files wait in a queue until the main thread is free for them.
//
// The object lives on the main thread; `start` may be called from any thread (tests), the hand-over
// signal always comes on the main thread.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <mutex>

class InstanceChannel : public QObject {
    Q_OBJECT
  public:
    explicit InstanceChannel(QObject* parent = nullptr);
    // Stops answering; the lock goes with the object.
    ~InstanceChannel() override;

    // The channel of this user and configuration folder: a socket in the user's private runtime folder.
    static QString defaultName();
    // The lock beside the channel name.
    static QString lockPath(const QString& name);

    enum class Start {
        Running,    // this program holds the channel and answers it
        HandedOver, // the running program took the files: this start ends
        NoAnswer,   // a program holds the lock but did not answer within giveUpMs
    };
    // A start of the program: takes the channel when no program holds it (a lock left by a program that
    // is gone is free again), with the paths first in its queue; else hands the paths to the program that
    // holds it, retrying while that program lives but does not answer yet (starting, or ending). Blocks;
    // meant for start-up.
    Start start(const QString& name, const QStringList& paths, int giveUpMs = 30000);

    // Server side: takes the lock and answers on the channel; false when another live program holds
    // the lock. Without a lock file (no runtime folder) the channel is served all the same.
    bool listen(const QString& name);
    bool isListening() const;
    // Stops answering (the program ends). The lock stays until the object goes, so a start made now
    // waits for this program to end and then runs itself.
    void close();

    // Client side, one attempt: true once the program listening on name has queued the paths. A retry
    // with the same message id is queued once.
    static bool handOver(const QString& name, const QStringList& paths, const QByteArray& messageId);

    // Main thread: the receiver is connected; hand-overs queued until now and later are delivered.
    void startDelivering();
    // Hand-overs waiting for the main thread.
    int pending() const;
    // Main thread, when the program ends: stops answering and returns the hand-overs that were
    // acknowledged but never delivered, in the order received; none is delivered afterwards.
    std::deque<QStringList> takeUndelivered();

  signals:
    // Once per hand-over, on the main thread, in the order received; never while an earlier one is
    // still being handled further up the stack (a message box of its open), the next comes after it.
    void filesReceived(const QStringList& paths);

  private:
    class Server;
    // Any thread: queues one hand-over unless its message id was seen; asks the main thread to deliver.
    void receive(const QByteArray& messageId, const QStringList& paths);
    void deliverNext();
    void postDelivery();

    bool takeChannel(const QString& name, const QStringList& ownPaths);
    enum class Lock { Taken, Held, Unavailable };
    Lock takeLock(const QString& name);

    int _lockFd = -1;
    std::unique_ptr<Server> _server;
    bool _delivering = false; // filesReceived is being handled
    bool _deliveryStarted = false;
    mutable std::mutex _mutex; // guards the two below
    std::deque<QStringList> _queue;
    std::deque<QByteArray> _seen; // ids of the latest messages, so a retried message is queued once
};
