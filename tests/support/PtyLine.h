#pragma once
// A pseudo-terminal for the tests of the serial programs: the program opens Path() as
// its port; the test is the far end. It gathers what the program writes, may answer
// with Write(), and may loop every byte back (echo). Main thread only: it reads through
// the event loop.
#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

namespace zeltest {

class PtyLine {
public:
    explicit PtyLine(bool echo = false) : echo_(echo)
    {
        char name[256] = {};
        int slave = -1;
        if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0)
            return;
        termios t{};
        ::tcgetattr(slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
        ::close(slave);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        path_ = QString::fromLocal8Bit(name);
        notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            char buf[512];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                return;
            written_.append(buf, n);
            if (echo_)
                (void)!::write(master_, buf, size_t(n));
        });
    }
    ~PtyLine()
    {
        notifier_.reset();
        if (master_ >= 0)
            ::close(master_);
    }
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    bool IsOpen() const { return master_ >= 0; }
    QString Path() const { return path_; }
    // Everything the program wrote so far.
    const QByteArray& Written() const { return written_; }
    void ClearWritten() { written_.clear(); }
    void Write(const QByteArray& bytes) { (void)!::write(master_, bytes.constData(), size_t(bytes.size())); }

private:
    bool echo_;
    int master_ = -1;
    QString path_;
    QByteArray written_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace zeltest
