/*
 * Copies one file on the GUI thread behind a modal dialog and returns the outcome as the exec()
 * result. The constructor builds the controls and queues StartCopy, so the copy begins once the
 * event loop is running. CopyLoop moves the bytes and pumps events after each block, which lets a
 * button click or a close request arrive in the middle of the copy. Those handlers then only leave
 * a code in stop_; the loop returns it, and StartCopy ends the dialog with it.
 */
#include "ZiruvavCopyFile.h"

#include "ZiruvavDisk.h"
#include "ZiruvavFileMsg.h"
#include "ZiruvavFun.h"
#include "SafeFile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <cmath>

namespace ziruvav {

QString CopyTimeText(uint32_t ms, int language)
{
    uint32_t t = ms;
    // Under a minute, 900 ms is added before the division truncates, so 44100 ms shows 45 seconds
    // and 44099 ms shows 44. From a minute on, the time is rounded up to a multiple of 5 seconds:
    // 61000 ms becomes 65000 ms, "1min 5sec".
    if (t < 60000)
        t += 900;
    else
        t = (t + 4999) / 5000 * 5000;
    const uint32_t s = (t / 1000) % 60;
    const uint32_t m = (t / 60000) % 60;
    const uint32_t h = t / 3600000;
    if (h > 0)
        return QString("%1h %2min ").arg(h).arg(m);
    QString text;
    if (m > 0)
        text = QString("%1min ").arg(m);
    return text + QString::number(s) + (language == 0 ? "s" : "sec");
}

TFormCopyFile::TFormCopyFile(QWidget* owner, const QString& destination, const QString& source,
                             uint8_t language)
    : QDialog(owner), language_(language), source_(source), destination_(destination)
{
    const bool pl = language_ == 0;
    setWindowTitle("ZEL Ziruvav");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont f("MS Sans Serif");
    f.setPixelSize(10);
    setFont(f);

    labelCopying_ = new QLabel(pl ? QString::fromUtf8("Pobieranie pliku:") : "Downloading file:", this);
    labelFileName_ = new QLabel(this);
    progressBar_ = new QProgressBar(this);
    progressBar_->setTextVisible(false);
    progressBar_->setRange(0, 1000);
    progressBar_->setValue(0);
    labelTimeToEnd_ = new QLabel(pl ? QString::fromUtf8("przewidywany czas do końca: ")
                                    : "Remaining time: ",
                                 this);
    labelTime_ = new QLabel(this);
    btnAbort_ = new QPushButton(pl ? "Przerwij" : "Abort", this);
    // During a copy CopyLoop is still on the stack beneath this handler, so the click only sets
    // the code; StartCopy calls done() after the loop has returned.
    connect(btnAbort_, &QPushButton::clicked, this, [this] {
        if (copying_)
            stop_ = ResultAbort;
        else
            done(ResultAbort);
    });

    // Layout: the design places every control at its left edge of 7 pixels.
    const int left = 7;
    labelFileName_->setText(FitPathText(source_, labelFileName_->font(), -3)); // a third of the work area
    for (QLabel* l : {labelCopying_, labelFileName_, labelTimeToEnd_, labelTime_})
        l->adjustSize();
    labelCopying_->move(left, 7);
    labelFileName_->move(left, 20);
    labelTimeToEnd_->move(left, 62);
    labelTime_->move(labelTimeToEnd_->x() + labelTimeToEnd_->width() + 4, 62);
    const QFontMetrics btnFm(btnAbort_->font());
    btnAbort_->resize(btnFm.horizontalAdvance(btnAbort_->text()) + 4 + 32,
                      qMax(21, btnFm.height() + 9));
    // The window gets a fixed size while labelTime_ is still empty, so room is reserved for a text
    // twice as wide as "0sec".
    const int timeRoom = 2 * QFontMetrics(labelTime_->font())
                                 .horizontalAdvance(CopyTimeText(0, language_))
                         + (labelTime_->x() - labelCopying_->x());
    const int w = qMax(qMax(300, labelCopying_->width()), qMax(labelFileName_->width(), timeRoom));
    progressBar_->setGeometry(left, 39, w, 20);
    btnAbort_->move((2 * left + w - btnAbort_->width()) / 2, 85);
    setFixedSize(2 * left + w, btnAbort_->y() + btnAbort_->height() + 7);

    // Centred on the work area, kept inside it.
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect wa = s->availableGeometry();
        move(qMax(wa.left(), wa.left() + (wa.width() - width()) / 2),
             qMax(wa.top(), wa.top() + (wa.height() - height()) / 2));
    }
    progressBar_->setFocus();

    if (QFileInfo(source_).isFile() && !destination_.isEmpty()) {
        QMetaObject::invokeMethod(this, &TFormCopyFile::StartCopy, Qt::QueuedConnection);
    } else {
        // Nothing to copy: the modal call returns at once, without a window.
        setAttribute(Qt::WA_DontShowOnScreen);
        setFixedSize(0, 0);
        // Queued because exec() has not started yet: a done() called from the constructor would be
        // lost when exec() shows the dialog.
        QMetaObject::invokeMethod(this, [this] { done(ResultCancel); }, Qt::QueuedConnection);
    }
}

void TFormCopyFile::closeEvent(QCloseEvent* event)
{
    if (copying_) {
        stop_ = ResultCancel;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape arrives here too. The override makes the result ResultCancel (2) instead of QDialog's own
// 0.
void TFormCopyFile::reject()
{
    if (copying_) {
        stop_ = ResultCancel;
        return;
    }
    done(ResultCancel);
}

void TFormCopyFile::StartCopy()
{
    // Paints the window at once, before the first read occupies the thread.
    repaint();
    copying_ = true;
    const int result = CopyLoop();
    copying_ = false;
    done(result);
}

int TFormCopyFile::CopyLoop()
{
    QFile in(source_);
    plat::SafeFileWriter out(destination_);
    if (!in.open(QIODevice::ReadOnly) || !out.Open())
        return ResultNo;
    // Read once and compared with the byte count at the end, so a source that grows or shrinks
    // meanwhile gives ResultNo.
    const qint64 size = in.size();
    QElapsedTimer clock;
    clock.start();
    qint64 written = 0;
    char buf[4096];
    for (;;) {
        const qint64 n = in.read(buf, sizeof buf);
        if (n < 0)
            return ResultNo;
        if (n == 0)
            break;
        if (!out.Write(buf, n))
            return ResultNo;
        written += n;
        const qint64 ms = clock.elapsed();
        if (ms > 0 && written > 0) {
            const double elapsed = double(ms);
            // Scales the elapsed time to the whole size: 2000 ms for a quarter of the file
            // predicts 8000 ms in total, so 6000 ms remain.
            const double remaining = std::round(elapsed / double(written) * double(size)) - elapsed;
            labelTime_->setText(CopyTimeText(remaining > 0 ? uint32_t(remaining) : 0, language_));
            labelTime_->adjustSize();
        }
        // An empty source is complete at once; otherwise the bar follows the bytes.
        progressBar_->setValue(size > 0 ? int(progressBar_->maximum() * written / size)
                                        : progressBar_->maximum());
        QApplication::processEvents();
        // Tested after the last block as well, so a late abort still returns before Commit().
        if (stop_)
            return stop_;
    }
    if (size == 0)
        progressBar_->setValue(progressBar_->maximum());
    if (written != size || !out.Commit())
        return ResultNo;
    return ResultOK;
}

} // namespace ziruvav
