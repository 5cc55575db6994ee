#pragma once
// Runs the administration tool of the build's program folder as an operator would.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace tv::test {

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline Run vaneadmin(const QStringList& arguments, const QByteArray& input = {},
                     const QString& program = qEnvironmentVariable("TV_PROGRAM_DIR") + QStringLiteral("/vaneadmin"))
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return {};
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

} // namespace tv::test
