#pragma once
// For helper programs that tests drive line by line (zel_test_program): one line out
// on standard output, and the lines that come in on standard input.
#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace zeltest {

// One line on standard output, flushed at once (the test reads it as it comes).
inline void SayLine(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

inline QString HexText(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex(' ').toUpper()); }

// Calls onLine with every line of standard input (blanks around it removed) on the
// event loop, and onEnd once standard input ends.
class StdinLines {
public:
    StdinLines(std::function<void(const QString&)> onLine, std::function<void()> onEnd = {})
        : notifier_(STDIN_FILENO, QSocketNotifier::Read)
    {
        QObject::connect(&notifier_, &QSocketNotifier::activated, [this, onLine, onEnd] {
            char buf[1024];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) {
                notifier_.setEnabled(false);
                if (onEnd) onEnd();
                return;
            }
            pending_.append(buf, n);
            qsizetype nl;
            while ((nl = pending_.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(pending_.left(nl)).trimmed();
                pending_.remove(0, nl + 1);
                onLine(line);
            }
        });
    }

private:
    QSocketNotifier notifier_;
    QByteArray pending_;
};

} // namespace zeltest
