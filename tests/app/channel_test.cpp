// The start channel is the user's own: its folder, its lock and the processes at both ends. "Another
// user" is uid 65534 here: folders and files given to it, and child processes that drop to it (the tests
// run as root). And a hand-over counts only once its start committed it, so a start that gave up leaves
// nothing that is opened later.
#include "shell/InstanceChannel.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>
#include <optional>

namespace {

constexpr uid_t kOtherUser = 65534;

QByteArray bytesOf(const QString& path) {
    return QFile::encodeName(path);
}

// An environment variable set (or unset) while the object lives.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<QByteArray> value)
        : _name(name), _old(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        set(value);
    }
    ~ScopedEnv() { set(_old); }

  private:
    void set(const std::optional<QByteArray>& value) {
        if (value)
            qputenv(_name, *value);
        else
            qunsetenv(_name);
    }

    const char* _name;
    std::optional<QByteArray> _old;
};

// Drops the calling process to the other user for good. Only system calls: it runs in a child forked
// from this threaded test program.
bool becomeOtherUser() {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kOtherUser, kOtherUser, kOtherUser) == 0 &&
           ::setresuid(kOtherUser, kOtherUser, kOtherUser) == 0;
}

// The channel's wire form of a hand-over.
QByteArray message(const QByteArray& id, const QStringList& paths) {
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream << id << paths;
    return out;
}

sockaddr_un addressOf(const QString& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = bytesOf(name);
    std::memcpy(address.sun_path, path.constData(),
                std::min<size_t>(path.size(), sizeof address.sun_path - 1));
    return address;
}

// One byte read within 30 s (the program's channel thread answers; a loaded machine may be slow to run
// it); -1 when the other end closed or nothing came.
int readByte(int fd) {
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    if (::poll(&p, 1, 30000) != 1 || ::read(fd, &c, 1) != 1) return -1;
    return static_cast<unsigned char>(c);
}

// Acting as another user (giving it files, dropping to it) needs root, as the tests run here.
#define NEEDS_ROOT()                                                                                         \
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root"

// The exit status of the child pid.
// The channel's lock taken as a running program holds it: its descriptor, or -1.
int holdLock(const QString& name) {
    const int fd =
        ::open(bytesOf(InstanceChannel::lockPath(name)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int exitStatusOf(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

} // namespace

// A folder that is not private to the user, or a lock that is not the user's own file: the start is not
// kept from running, takes no lock, listens to nobody and hands nothing over; it runs on its own with
// its files.
TEST(Channel, AChannelThatIsNotTheUsersOwnIsNeverUsed) {
    NEEDS_ROOT();
    struct Case {
        const char* what;
        // Returns a descriptor the case holds until it ends, or -1.
        std::function<int(const QString& folder, const QString& lock)> make;
    } cases[] = {
        {"a folder of another user",
         [](const QString& folder, const QString&) {
             EXPECT_EQ(::chown(bytesOf(folder).constData(), kOtherUser, kOtherUser), 0);
             return -1;
         }},
        {"a folder others can write",
         [](const QString& folder, const QString&) {
             EXPECT_EQ(::chmod(bytesOf(folder).constData(), 0777), 0);
             return -1;
         }},
        {"a folder like the shared temporary folder (others can write, sticky)",
         [](const QString& folder, const QString&) {
             EXPECT_EQ(::chmod(bytesOf(folder).constData(), 01777), 0);
             return -1;
         }},
        {"a lock of another user, held by that user's program",
         [](const QString&, const QString& lock) {
             const int fd = ::open(bytesOf(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
             EXPECT_EQ(::fchown(fd, kOtherUser, kOtherUser), 0);
             EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
             return fd;
         }},
        {"a lock that is a link",
         [](const QString& folder, const QString& lock) {
             QFile target(folder + "/elsewhere");
             EXPECT_TRUE(target.open(QIODevice::WriteOnly));
             EXPECT_TRUE(QFile::link(target.fileName(), lock));
             return -1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString folder = dir.filePath("run");
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_EQ(::chmod(bytesOf(folder).constData(), 0700), 0);
        const QString name = folder + "/channel";
        const int held = c.make(folder, InstanceChannel::lockPath(name));

        InstanceChannel start;
        EXPECT_EQ(start.start(name, {"/data/own.kiv"}, 2000), InstanceChannel::Start::Running);
        EXPECT_FALSE(start.isListening());
        EXPECT_EQ(start.pending(), 1) << "its own files wait for it";
        EXPECT_FALSE(QFileInfo::exists(name)) << "no socket is made";
        // The lock, where there is one, is not held by the start.
        const int fd = ::open(bytesOf(InstanceChannel::lockPath(name)).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 && held < 0) {
            EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        }
        if (fd >= 0) ::close(fd);
        EXPECT_TRUE(start.listen(name));
        EXPECT_FALSE(start.isListening());
        if (held >= 0) ::close(held);
    }
}

// The user's own lock is held and the channel answers, but the process answering runs as another user:
// the start sends it nothing (not even the paths' count) and runs on its own.
TEST(Channel, AStartHandsNothingToAProgramOfAnotherUser) {
    NEEDS_ROOT();
    QTemporaryDir dir;
    const QString name = dir.filePath("channel");
    // A program holds the lock.
    const int lock = holdLock(name);
    ASSERT_GE(lock, 0);

    int ready[2], received[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(received, O_CLOEXEC), 0);
    const sockaddr_un address = addressOf(name);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // Made here, then listened on as the other user: that user's program holds the channel.
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (s < 0 || ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            !becomeOtherUser() || ::listen(s, 8) != 0)
            ::_exit(1);
        (void)!::write(ready[1], "!", 1);
        pollfd p{s, POLLIN, 0};
        long count = 0;
        if (::poll(&p, 1, 10000) == 1) {
            const int c = ::accept(s, nullptr, nullptr);
            char buffer[4096];
            pollfd in{c, POLLIN, 0};
            for (ssize_t n = 1; n > 0 && ::poll(&in, 1, 5000) == 1;) {
                n = ::read(c, buffer, sizeof buffer);
                if (n > 0) count += n;
            }
        }
        (void)!::write(received[1], &count, sizeof count);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(received[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    InstanceChannel start;
    const InstanceChannel::Start result = start.start(name, {"/data/secret.kiv"}, 3000);
    long count = -1;
    EXPECT_EQ(::read(received[0], &count, sizeof count), ssize_t(sizeof count));
    EXPECT_EQ(count, 0) << "bytes the other user's program received";
    EXPECT_EQ(exitStatusOf(other), 0);
    EXPECT_EQ(result, InstanceChannel::Start::Running);
    EXPECT_FALSE(start.isListening());
    EXPECT_EQ(start.pending(), 1);
    ::close(ready[0]);
    ::close(received[0]);
    ::close(lock);
}

// A process of another user that reaches the running program's socket (here the folder and the socket
// are opened up for it) is not listened to: it gets no answer and nothing it sent is queued.
TEST(Channel, TheProgramTakesNothingFromAProcessOfAnotherUser) {
    NEEDS_ROOT();
    QTemporaryDir dir;
    const QString name = dir.filePath("channel");
    InstanceChannel program;
    ASSERT_EQ(program.start(name, {}), InstanceChannel::Start::Running);
    ASSERT_TRUE(program.isListening());
    ASSERT_EQ(::chmod(bytesOf(dir.path()).constData(), 0711), 0);
    ASSERT_EQ(::chmod(bytesOf(name).constData(), 0777), 0);

    const QByteArray sent = message("other", {"/data/planted.kiv"}) + 'c';
    const sockaddr_un address = addressOf(name);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (!becomeOtherUser() || s < 0 ||
            ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ::_exit(2);
        // The program may have dropped the connection already: no SIGPIPE for that.
        (void)!::send(s, sent.constData(), size_t(sent.size()), MSG_NOSIGNAL);
        ::_exit(readByte(s) < 0 ? 0 : 1);
    }
    EXPECT_EQ(exitStatusOf(other), 0) << "1: the program answered; 2: the socket was not reached";
    EXPECT_EQ(program.pending(), 0);
    // The program still serves its own user.
    EXPECT_TRUE(InstanceChannel::handOver(name, {"/data/own.kiv"}, "own"));
    EXPECT_EQ(program.pending(), 1);
}

// A message counts once its start commits it, after the program said it holds the message whole. A start
// that gave up before (the program was stopped, and answers only now) leaves nothing behind; a commit
// sent just as the program stops answering is still queued, so a start that was told the files were
// taken is right.
TEST(Channel, AMessageIsTakenOnlyOnceItsStartCommitsIt) {
    QTemporaryDir dir;
    const QString name = dir.filePath("channel");
    InstanceChannel program;
    ASSERT_EQ(program.start(name, {}), InstanceChannel::Start::Running);
    const sockaddr_un address = addressOf(name);
    const auto connectToProgram = [&address] {
        const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        return s;
    };

    // Sent whole and answered, never committed: the start went away.
    int s = connectToProgram();
    const QByteArray withdrawn = message("withdrawn", {"/data/withdrawn.kiv"});
    ASSERT_EQ(::write(s, withdrawn.constData(), size_t(withdrawn.size())), withdrawn.size());
    EXPECT_EQ(readByte(s), int('r'));
    ::close(s);
    // The same message, and another one, committed.
    for (const QByteArray& id : {QByteArray("taken"), QByteArray("taken")}) {
        s = connectToProgram();
        const QByteArray taken = message(id, {"/data/taken.kiv"});
        ASSERT_EQ(::write(s, taken.constData(), size_t(taken.size())), taken.size());
        EXPECT_EQ(readByte(s), int('r'));
        ASSERT_EQ(::write(s, "c", 1), 1);
        EXPECT_EQ(readByte(s), int('k'));
        ::close(s);
    }
    EXPECT_EQ(program.pending(), 1) << "the committed message, once";

    // Committed, and at once the program ends: the commit is queued all the same.
    s = connectToProgram();
    const QByteArray last = message("last", {"/data/last.kiv"});
    ASSERT_EQ(::write(s, last.constData(), size_t(last.size())), last.size());
    EXPECT_EQ(readByte(s), int('r'));
    ASSERT_EQ(::write(s, "c", 1), 1);
    const std::deque<QStringList> undelivered = program.takeUndelivered();
    ::close(s);
    EXPECT_EQ(undelivered, (std::deque<QStringList>{{"/data/taken.kiv"}, {"/data/last.kiv"}}));
}

// A program of the version before (running across an update) queues a message as it arrives and answers
// 'k' at once: the start has handed its files over, and says so.
TEST(Channel, AProgramOfTheVersionBeforeTakesAHandOver) {
    QTemporaryDir dir;
    const QString name = dir.filePath("channel");
    const int lock = holdLock(name);
    ASSERT_GE(lock, 0);
    const sockaddr_un address = addressOf(name);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening, 8), 0);
    QByteArray received;
    std::thread older([&] {
        const int c = ::accept(listening, nullptr, nullptr);
        char buffer[4096];
        pollfd in{c, POLLIN, 0};
        if (::poll(&in, 1, 5000) == 1) {
            const ssize_t n = ::read(c, buffer, sizeof buffer);
            if (n > 0) received = QByteArray(buffer, int(n));
        }
        (void)!::write(c, "k", 1);
        ::close(c);
    });
    InstanceChannel start;
    EXPECT_EQ(start.start(name, {"/data/a.kiv"}, 1500), InstanceChannel::Start::HandedOver);
    older.join();
    QDataStream stream(received);
    QByteArray id;
    QStringList paths;
    stream >> id >> paths;
    EXPECT_EQ(paths, QStringList{"/data/a.kiv"});
    ::close(listening);
    ::close(lock);
}

// The user's runtime folder is not private (XDG_RUNTIME_DIR unset, and the fallback folder in the shared
// temporary folder belongs to another user): the channel goes to a private folder of the user's own, never
// to the temporary folder. Where no private folder can be had there is no channel, and the program runs.
TEST(Channel, TheChannelIsInAPrivateFolderOfTheUsersOwn) {
    NEEDS_ROOT();
    QTemporaryDir temp, cache;
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    const QString userName = QString::fromLocal8Bit(user->pw_name);
    const QString theirs = temp.filePath("runtime-" + userName);
    ASSERT_TRUE(QDir().mkdir(theirs));
    ASSERT_EQ(::chown(bytesOf(theirs).constData(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(::chmod(bytesOf(temp.path()).constData(), 01777), 0);
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt), tmp("TMPDIR", bytesOf(temp.path())),
        cacheHome("XDG_CACHE_HOME", bytesOf(cache.path()));

    const QString name = InstanceChannel::defaultName();
    ASSERT_FALSE(name.isEmpty());
    const QString folder = QFileInfo(name).path();
    EXPECT_FALSE(folder.startsWith(temp.path())) << name.toStdString();
    EXPECT_TRUE(folder.startsWith(cache.path())) << name.toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(bytesOf(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    {
        InstanceChannel program;
        EXPECT_EQ(program.start(name, {}), InstanceChannel::Start::Running);
        EXPECT_TRUE(program.isListening());
        EXPECT_TRUE(InstanceChannel::handOver(name, {"/data/a.kiv"}, "a"));
    }
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System) ==
                QStringList{"runtime-" + userName})
        << "nothing of the channel lands in the temporary folder";

    // The user's cache folder cannot hold a folder (it is a file): no channel, and a start runs.
    QFile blocker(cache.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    ScopedEnv noCache("XDG_CACHE_HOME", bytesOf(blocker.fileName()));
    const QString none = InstanceChannel::defaultName();
    EXPECT_TRUE(none.isEmpty()) << none.toStdString();
    InstanceChannel alone;
    EXPECT_EQ(alone.start(none, {"/data/b.kiv"}), InstanceChannel::Start::Running);
    EXPECT_FALSE(alone.isListening());
    EXPECT_EQ(alone.pending(), 1);
}
