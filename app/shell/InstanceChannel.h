// One running program per user and configuration folder: a start while one runs hands its files to it and
// exits. The running program holds a lock beside the channel for its whole life, so a start tells a slow
// program from none, and answers on a thread of its own, so a hand-over is taken whatever the main thread
// is doing; the handed files wait in a queue until the main thread is free for them.
//
// Only the user's own: the channel lives in a folder of this user that nobody else may use, its lock must
// be this user's file, and each end checks that the process at the other end runs as this user before
// anything is handed over. A channel that fails any of these is never used: the start runs as a program
// of its own, without a channel.
//
// A hand-over is taken in two steps: the program answers that it holds the whole message, the start
// commits it, and only a committed message is queued. A start that gives up before it committed (the
// program stopped, say) leaves nothing that would be opened later.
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

    // The channel of this user and configuration folder: a socket in the user's runtime folder when that
    // folder is private, else in a private folder of the user's own in the user's cache folder (made
    // 0700 when missing); empty when neither can be had.
    static QString defaultName();
    // The lock beside the channel name (an absolute path).
    static QString lockPath(const QString& name);
    // Whether path is a folder nobody but this user may use: a folder (not a link) owned by this user,
    // with no access for its group or others.
    static bool isPrivateFolder(const QString& path);

    enum class Start {
        Running,    // this program holds the channel and answers it, or runs without one
        HandedOver, // the running program took the files: this start ends
        NoAnswer,   // a program holds the lock but did not take the files within giveUpMs; it never will
    };
    // A start of the program: takes the channel when no program holds it (a lock left by a program that
    // is gone is free again), with the paths first in its queue; else hands the paths to the program that
    // holds it, retrying while that program lives but does not answer yet (starting, ending, stopped). A
    // channel that is not the user's own is never used: the start runs on its own, with its paths queued.
    // Blocks; meant for start-up.
    Start start(const QString& name, const QStringList& paths, int giveUpMs = 30000);

    // Server side: takes the lock and answers on the channel; false when another live program holds
    // the lock. A channel that is not the user's own is not served (true, not listening).
    bool listen(const QString& name);
    bool isListening() const;
    // Stops answering (the program ends): a message committed before is still queued. The lock stays
    // until the object goes, so a start made now waits for this program to end and then runs itself.
    void close();

    // Client side, one attempt: true once the program listening on name has the paths committed (it
    // queues them as it reads the commit). A retry with the same message id is queued once. Never sends
    // anything to a program of another user.
    static bool handOver(const QString& name, const QStringList& paths, const QByteArray& messageId);

    // Main thread: the receiver is connected; hand-overs queued until now and later are delivered.
    void startDelivering();
    // Hand-overs waiting for the main thread.
    int pending() const;
    // Main thread, when the program ends: stops answering and returns the hand-overs that were
    // committed but never delivered, in the order received; none is delivered afterwards.
    std::deque<QStringList> takeUndelivered();

  signals:
    // Once per hand-over, on the main thread, in the order received; never while an earlier one is
    // still being handled further up the stack (a message box of its open), the next comes after it.
    void filesReceived(const QStringList& paths);

  private:
    class Server;
    enum class Attempt { Taken, NoAnswer, Refused };
    static Attempt attempt(const QString& name, const QStringList& paths, const QByteArray& messageId);

    // Any thread: queues one hand-over unless its message id was seen; asks the main thread to deliver.
    void receive(const QByteArray& messageId, const QStringList& paths);
    void deliverNext();
    void postDelivery();

    enum class Lock { Taken, Held, Unsafe };
    // The channel's folder checked and its lock taken (Taken), held by a live program (Held), or not the
    // user's own (Unsafe: nothing taken).
    Lock takeLock(const QString& name);
    // With the lock taken: the program's own paths queued first, then the channel served.
    void serve(const QString& name, const QStringList& ownPaths);

    int _lockFd = -1;
    std::unique_ptr<Server> _server;
    bool _delivering = false; // filesReceived is being handled
    bool _deliveryStarted = false;
    mutable std::mutex _mutex; // guards the two below
    std::deque<QStringList> _queue;
    std::deque<QByteArray> _seen; // ids of the latest messages, so a retried message is queued once
};
