#include "common/TestDirs.h"
#include <csignal>
#include <sys/resource.h>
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

FileSizeLimit::FileSizeLimit(unsigned long long bytes)
{
    ::signal(SIGXFSZ, SIG_IGN);   // the write fails with EFBIG instead of ending the test
    rlimit l{};
    ::getrlimit(RLIMIT_FSIZE, &l);
    m_soft = l.rlim_cur;
    l.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &l);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit l{};
    ::getrlimit(RLIMIT_FSIZE, &l);
    l.rlim_cur = m_soft;
    ::setrlimit(RLIMIT_FSIZE, &l);
    ::signal(SIGXFSZ, SIG_DFL);
}
