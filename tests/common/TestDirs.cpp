#include "common/TestDirs.h"
#include <QProcess>

TestDir::TestDir() : m_dir(QDir::tempPath() + "/wavelorn-test-XXXXXX") {}

QByteArray runTool(const QString &program, const QStringList &args, int *exitCode, int timeoutMs)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        if (exitCode) *exitCode = -1;
        return {};
    }
    p.closeWriteChannel();
    p.waitForFinished(timeoutMs);
    if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
