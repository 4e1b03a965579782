/*
 * Opens a serial device as a SerialPort and does its settings, waiting, reading and writing with
 * termios, poll and ioctl. OpenSerialPort hands the request to an installed opener if there is
 * one, else to OpenTty, which locks the device, checks that it is a terminal and gives the
 * descriptor, with an eventfd, to a TtyPort. The device stays non-blocking, so waiting happens in
 * poll, on the device and the eventfd together, and Interrupt ends a wait by writing to the
 * latter. SetLine keeps the accepted settings, because GetLine cannot read all of them back from
 * the device.
 */
#include "SerialPort.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <linux/serial.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace plat {
namespace detail {
// These take the rate as a plain number: SetLine uses the first for rates StandardSpeed does not
// know, and GetLine reads the rate back through the second.
bool SetCustomBaud(int fd, uint32_t baud);
bool GetCustomBaud(int fd, uint32_t* baud);
} // namespace detail

namespace {

// Guards gOpener, which may be replaced while another thread opens a port.
std::mutex gOpenerLock;
SerialPortOpener gOpener;

// Gives 0 for a rate without a constant. 0 is also the value of B0, which means hang up, so it can
// never stand for a real rate here.
speed_t StandardSpeed(uint32_t baud)
{
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    default: return 0;
    }
}

// A device with no modem lines (a pseudo-terminal) answers these calls so.
bool NoModemLines(int err) { return err == ENOTTY || err == EINVAL; }

// Owns both descriptors from construction on and closes them at the end.
class TtyPort final : public SerialPort {
public:
    TtyPort(int fd, int wake) : fd_(fd), wake_(wake)
    {
        serial_icounter_struct c {};
        // The first reading is the baseline, so breaks and errors counted before this open are not
        // reported. A device without these counters never yields break or line error events.
        haveCounters_ = ::ioctl(fd_, TIOCGICOUNT, &c) == 0;
        if (haveCounters_)
            counters_ = c;
    }
    // A flock belongs to the open file, not the descriptor, so unlocking explicitly frees the
    // device even if a forked child still holds a copy.
    ~TtyPort() override
    {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        ::close(wake_);
    }

    bool SetLine(const SerialLineSettings& line) override
    {
        if (line.dataBits < 5 || line.dataBits > 8)
            return false;
        termios t {};
        if (::tcgetattr(fd_, &t) != 0)
            return false;
        ::cfmakeraw(&t);
        // With IGNBRK, BRKINT and PARMRK off, a break arrives as a zero byte instead of being
        // dropped or raising a signal. Software flow control is off, so XON and XOFF bytes pass as
        // data.
        t.c_iflag &= ~(IXON | IXOFF | IXANY | IGNPAR | PARMRK | INPCK | IGNBRK | BRKINT);
        // CLOCAL ignores the carrier line, so a device that does not raise it still works; CREAD
        // turns the receiver on.
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
        static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
        // 5 to 8 data bits map to index 0 to 3: 7 gives sizes[2], CS7. The range check at the top
        // keeps the index valid.
        t.c_cflag |= sizes[line.dataBits - 5];
        switch (line.parity) {
        case SerialParity::None: break;
        case SerialParity::Odd: t.c_cflag |= PARENB | PARODD; break;
        case SerialParity::Even: t.c_cflag |= PARENB; break;
        case SerialParity::Mark: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
        case SerialParity::Space: t.c_cflag |= PARENB | CMSPAR; break;
        }
        if (line.parity != SerialParity::None)
            t.c_iflag |= INPCK;
        if (line.stopBits != SerialStopBits::One)
            t.c_cflag |= CSTOPB; // 1.5 stop bits where the UART takes them (5 data bits)
        // Linux has one flag for both directions, so asking for either CTS or RTS handshake turns
        // on both.
        if (line.ctsOutFlow || line.rtsControl == 2)
            t.c_cflag |= CRTSCTS;
        // With both at 0 a read returns at once with whatever is there, even nothing.
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        const speed_t sp = StandardSpeed(line.baudRate);
        if (sp != 0) {
            ::cfsetispeed(&t, sp);
            ::cfsetospeed(&t, sp);
        }
        if (::tcsetattr(fd_, TCSANOW, &t) != 0)
            return false;
        // Comes after tcsetattr, because t still carries the speed read at the start and would put
        // that back.
        if (sp == 0 && !detail::SetCustomBaud(fd_, line.baudRate))
            return false;
        line_ = line;
        // DTR and RTS "on" (control 1) as the line settings say; handshake is the driver's.
        if (line.dtrControl == 1)
            SetDtr(true);
        if (line.rtsControl == 1)
            SetRts(true);
        return true;
    }

    bool GetLine(SerialLineSettings& line) const override
    {
        termios t {};
        if (::tcgetattr(fd_, &t) != 0)
            return false;
        // Flow control and the DTR and RTS modes come from the last successful SetLine; rate, data
        // bits, parity and stop bits are then overwritten from the device.
        line = line_;
        uint32_t baud = 0;
        if (detail::GetCustomBaud(fd_, &baud) && baud > 0)
            line.baudRate = baud;
        switch (t.c_cflag & CSIZE) {
        case CS5: line.dataBits = 5; break;
        case CS6: line.dataBits = 6; break;
        case CS7: line.dataBits = 7; break;
        default: line.dataBits = 8; break;
        }
        if (!(t.c_cflag & PARENB))
            line.parity = SerialParity::None;
        else if (t.c_cflag & CMSPAR)
            line.parity = (t.c_cflag & PARODD) ? SerialParity::Mark : SerialParity::Space;
        else
            line.parity = (t.c_cflag & PARODD) ? SerialParity::Odd : SerialParity::Even;
        // CSTOPB covers both 1.5 and 2 stop bits, so the remembered setting decides between them.
        if (!(t.c_cflag & CSTOPB))
            line.stopBits = SerialStopBits::One;
        else if (line_.stopBits == SerialStopBits::OnePointFive)
            line.stopBits = SerialStopBits::OnePointFive;
        else
            line.stopBits = SerialStopBits::Two;
        return true;
    }

    // Returns a set of event bits, or 0 on timeout, failure or Interrupt. An interrupt wins over
    // waiting data, and since nothing here reads the eventfd back to zero, later waits also return
    // 0 at once.
    unsigned WaitEvent(int timeoutMs) override
    {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
        int r;
        do {
            r = ::poll(fds, 2, timeoutMs);
        } while (r < 0 && errno == EINTR);
        if (r <= 0 || (fds[1].revents & POLLIN))
            return 0;
        unsigned ev = LineEvents();
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            ev |= SerialHangup;
        if ((fds[0].revents & POLLIN) && BytesWaiting() > 0)
            ev |= SerialRxChar;
        else if ((fds[0].revents & POLLIN) && !(ev & SerialHangup)) {
            // Readable with nothing to read: the device is gone (read gives EIO or 0).
            uint8_t probe;
            const ssize_t n = ::read(fd_, &probe, 0);
            if (n < 0 && errno != EAGAIN)
                ev |= SerialHangup;
        }
        return ev;
    }

    int BytesWaiting() override
    {
        int n = 0;
        if (::ioctl(fd_, FIONREAD, &n) != 0)
            return -1;
        return n;
    }

    // Returns 0 when nothing is waiting and -1 on an error, so 0 does not mean the end of the
    // data.
    int Read(uint8_t* to, int max) override
    {
        if (max <= 0)
            return 0;
        ssize_t n;
        do {
            n = ::read(fd_, to, static_cast<size_t>(max));
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            return errno == EAGAIN ? 0 : -1;
        return static_cast<int>(n);
    }

    // Returns the count taken, which may be short: if 4 of 10 bytes fit and the wait then times
    // out, the result is 4. The timeout applies to each wait for room, not to the whole call. An
    // error after some bytes went out returns their count; -1 means none did.
    int Write(const uint8_t* from, int n, int timeoutMs) override
    {
        int done = 0;
        while (done < n) {
            const ssize_t w = ::write(fd_, from + done, static_cast<size_t>(n - done));
            if (w > 0) {
                done += static_cast<int>(w);
                continue;
            }
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0 && errno != EAGAIN)
                return done > 0 ? done : -1;
            pollfd fds[2] = {{fd_, POLLOUT, 0}, {wake_, POLLIN, 0}};
            int r;
            do {
                r = ::poll(fds, 2, timeoutMs);
            } while (r < 0 && errno == EINTR);
            if (r <= 0 || (fds[1].revents & POLLIN) || (fds[0].revents & (POLLHUP | POLLERR)))
                break;
        }
        return done;
    }

    void Purge(bool rx, bool tx) override
    {
        if (rx && tx)
            ::tcflush(fd_, TCIOFLUSH);
        else if (rx)
            ::tcflush(fd_, TCIFLUSH);
        else if (tx)
            ::tcflush(fd_, TCOFLUSH);
    }

    // Touches only the eventfd, so another thread can call it during a wait, as long as the port
    // still exists.
    void Interrupt() override
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t w = ::write(wake_, &one, sizeof one);
    }

    bool SetRts(bool on) override { return SetModem(TIOCM_RTS, on); }
    bool SetDtr(bool on) override { return SetModem(TIOCM_DTR, on); }
    bool Cts() override { return Modem(TIOCM_CTS); }
    bool Dsr() override { return Modem(TIOCM_DSR); }

private:
    // A device without modem lines counts as success, so setting up a pseudo-terminal does not
    // fail over DTR or RTS.
    bool SetModem(int bit, bool on)
    {
        if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0)
            return true;
        return NoModemLines(errno);
    }
    // Without modem lines every input reads as on, so a caller waiting for CTS or DSR is not held
    // up on a pseudo-terminal.
    bool Modem(int bit)
    {
        int bits = 0;
        if (::ioctl(fd_, TIOCMGET, &bits) != 0)
            return NoModemLines(errno);
        return bits & bit;
    }
    // Breaks and line errors since the last look, from the driver's counters.
    unsigned LineEvents()
    {
        if (!haveCounters_)
            return 0;
        serial_icounter_struct c {};
        if (::ioctl(fd_, TIOCGICOUNT, &c) != 0)
            return 0;
        unsigned ev = 0;
        // Compared for difference, not size, so a counter that wraps round is still noticed.
        if (c.brk != counters_.brk)
            ev |= SerialBreak;
        if (c.frame != counters_.frame || c.parity != counters_.parity || c.overrun != counters_.overrun
            || c.buf_overrun != counters_.buf_overrun)
            ev |= SerialLineError;
        counters_ = c;
        return ev;
    }

    int fd_;
    int wake_;
    SerialLineSettings line_;
    bool haveCounters_ = false;
    serial_icounter_struct counters_ {};
};

SerialOpenError ErrorOf(int err)
{
    switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return SerialOpenError::NotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK:
        return SerialOpenError::AccessDenied;
    case EEXIST:
        return SerialOpenError::AlreadyExists;
    default:
        return SerialOpenError::Other;
    }
}

std::unique_ptr<SerialPort> OpenTty(const QString& devicePath, SerialOpenError* error)
{
    auto fail = [&](SerialOpenError e) {
        if (error)
            *error = e;
        return std::unique_ptr<SerialPort>();
    };
    const QByteArray path = QFile::encodeName(devicePath);
    if (path.isEmpty())
        return fail(SerialOpenError::NotFound);
    // O_NOCTTY keeps the device from becoming the program's controlling terminal; O_NONBLOCK keeps
    // open from waiting for a carrier and stays in force for later reads and writes.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(ErrorOf(errno));
    // Held for this open alone: a second open anywhere is refused while this one lasts.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close, which may change errno.
        const int e = errno;
        ::close(fd);
        return fail(e == EWOULDBLOCK ? SerialOpenError::AccessDenied : ErrorOf(e));
    }
    termios t {};
    if (::tcgetattr(fd, &t) != 0) {
        ::close(fd);
        return fail(SerialOpenError::Other); // not a terminal
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        ::close(fd);
        return fail(SerialOpenError::Other);
    }
    if (error)
        *error = SerialOpenError::None;
    return std::make_unique<TtyPort>(fd, wake);
}

} // namespace

std::unique_ptr<SerialPort> OpenSerialPort(const QString& devicePath, SerialOpenError* error)
{
    SerialPortOpener opener;
    {
        std::lock_guard<std::mutex> g(gOpenerLock);
        // Copied so that the opener runs without the lock; it can then call SetSerialPortOpener
        // itself without a deadlock.
        opener = gOpener;
    }
    if (opener)
        return opener(devicePath, error);
    return OpenTty(devicePath, error);
}

// An empty opener brings back OpenTty. Ports already open are not affected.
void SetSerialPortOpener(SerialPortOpener opener)
{
    std::lock_guard<std::mutex> g(gOpenerLock);
    gOpener = std::move(opener);
}

} // namespace plat
