/*
 * Runs the kivpack tool with --iterations 1000 placed before the caller's arguments, merges stderr
 * into stdout and waits up to a minute. Returns an empty string on success, otherwise the tool's
 * output.
 */
#include "kivpack_fixture.h"

#include <QProcess>

QString kivpack(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(KIVPACK_PATH), QStringList{"--iterations", "1000"} + args);
    if (!p.waitForFinished(60000)) return QStringLiteral("kivpack did not finish");
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromUtf8(p.readAll()) + QStringLiteral(" (kivpack failed)");
    return {};
}
