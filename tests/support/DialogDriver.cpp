/*
 * Queues answers to modal dialogs and plays them from a timer, which keeps firing inside the
 * nested event loop of the dialog's exec(). The public calls wrap their work in a Step and hand it
 * to Add, which starts the timer; Poll then runs at most one step per tick, once a visible modal
 * widget satisfies that step's condition. Steps must be queued before the call that opens the
 * dialog. Fail is the common end for missed deadlines, failed steps and dialogs left open. The
 * remaining helpers poll on timers of their own, independent of the queue.
 */
#include "DialogDriver.h"

#include "TestEnv.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

QString Plain(QString s)
{
    // "&&" stands for one "&", a single "&" marks the mnemonic.
    s.replace(QLatin1String("&&"), QChar(0x1));
    // Doubled ampersands are already hidden behind the placeholder, so only mnemonic marks go:
    // "Save && E&xit" becomes "Save & Exit".
    s.remove(QLatin1Char('&'));
    s.replace(QChar(0x1), QLatin1Char('&'));
    return s;
}

QWidget* ActiveDialog()
{
    QWidget* w = QApplication::activeModalWidget();
    return (w && w->isVisible()) ? w : nullptr;
}

QList<QWidget*> FocusChain(QWidget* dialog)
{
    QList<QWidget*> chain;
    QWidget* w = dialog->nextInFocusChain();
    // The chain is a ring that normally leads back to the dialog; the contains() test also ends
    // the walk if it loops without passing the dialog again.
    while (w && w != dialog && !chain.contains(w)) {
        chain.append(w);
        w = w->nextInFocusChain();
    }
    return chain;
}

} // namespace

DialogDriver::DialogDriver(int defaultTimeoutMs) : defaultTimeoutMs_(defaultTimeoutMs)
{
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
}

DialogDriver::~DialogDriver()
{
    timer_.stop();
    // After a failure the queue is already cleared and the failure reported, so only steps left
    // waiting are reported here.
    if (!steps_.empty() && !failed_)
        ADD_FAILURE() << "DialogDriver: " << steps_.size() << " step(s) never ran, first: "
                      << steps_.front().what.toStdString();
}

void DialogDriver::Add(Step step)
{
    if (step.timeoutMs < 0)
        step.timeoutMs = defaultTimeoutMs_;
    steps_.push_back(std::move(step));
    // The clock starts here only for a step that enters an empty queue. A step behind others gets
    // its start time in Poll, when the one before it is taken out.
    if (steps_.size() == 1)
        stepStartMs_ = QDateTime::currentMSecsSinceEpoch();
    if (!timer_.isActive())
        timer_.start();
}

DialogDriver& DialogDriver::Click(const QString& text, int timeoutMs)
{
    Add({[text](QWidget* dlg) {
             QAbstractButton* b = FindButton(dlg, text);
             if (!b || !b->isEnabled())
                 return false;
             const QPoint c = b->rect().center();
             const QPoint g = b->mapToGlobal(c);
             // sendEvent delivers synchronously, so whatever the click triggers, even a nested
             // exec(), finishes before the step returns. The release carries NoButton because the
             // left button is no longer held at that point.
             QMouseEvent press(QEvent::MouseButtonPress, c, g, Qt::LeftButton, Qt::LeftButton,
                               Qt::NoModifier);
             QApplication::sendEvent(b, &press);
             QMouseEvent release(QEvent::MouseButtonRelease, c, g, Qt::LeftButton, Qt::NoButton,
                                 Qt::NoModifier);
             QApplication::sendEvent(b, &release);
             return true;
         },
         timeoutMs, QStringLiteral("click \"%1\"").arg(text),
         [text](QWidget* dlg) {
             QAbstractButton* b = FindButton(dlg, text);
             return b && b->isEnabled();
         }});
    return *this;
}

DialogDriver& DialogDriver::Key(int key, Qt::KeyboardModifiers mods, int timeoutMs)
{
    Add({[key, mods](QWidget* dlg) {
             // The press may close and destroy the target, for example Escape in a dialog deleted
             // on close; the QPointer then turns null and the release is skipped.
             QPointer<QWidget> target = dlg->focusWidget() ? dlg->focusWidget() : dlg;
             QKeyEvent press(QEvent::KeyPress, key, mods);
             QApplication::sendEvent(target, &press);
             if (target) {
                 QKeyEvent release(QEvent::KeyRelease, key, mods);
                 QApplication::sendEvent(target, &release);
             }
             return true;
         },
         timeoutMs, QStringLiteral("key %1").arg(QKeySequence(key | mods).toString())});
    return *this;
}

DialogDriver& DialogDriver::Inspect(std::function<void(QWidget*)> look, int timeoutMs)
{
    Add({[look](QWidget* dlg) {
             look(dlg);
             return true;
         },
         timeoutMs, QStringLiteral("inspect")});
    return *this;
}

DialogDriver& DialogDriver::Do(std::function<void(QWidget*)> act, int timeoutMs)
{
    Add({[act](QWidget* dlg) {
             act(dlg);
             return true;
         },
         timeoutMs, QStringLiteral("do")});
    return *this;
}

DialogDriver& DialogDriver::WaitFor(std::function<bool(QWidget*)> ready, int timeoutMs)
{
    // The step itself does nothing; holding the queue until `ready` is true is its whole effect.
    Add({[](QWidget*) { return true; }, timeoutMs, QStringLiteral("wait for the dialog"), ready});
    return *this;
}

void DialogDriver::Poll()
{
    if (steps_.empty()) {
        // The QPointer is null once the dialog is destroyed, so a deleted dialog counts as closed,
        // like a hidden one. Add starts the timer again if more steps come.
        if (!lastDialog_ || !lastDialog_->isVisible()) {
            timer_.stop();
        } else if (QDateTime::currentMSecsSinceEpoch() - stepStartMs_ > defaultTimeoutMs_) {
            lastDialog_.clear();
            Fail(QStringLiteral("the dialog is still open after the last step"));
        }
        return;
    }
    QWidget* dlg = ActiveDialog();
    // A dialog that does not fit yet is treated as no dialog, so both cases share one deadline.
    // The deadline is checked only while nothing fits: a step whose dialog fits runs even when
    // late.
    if (dlg && steps_.front().ready && !steps_.front().ready(dlg))
        dlg = nullptr;
    if (!dlg) {
        if (QDateTime::currentMSecsSinceEpoch() - stepStartMs_ > steps_.front().timeoutMs)
            Fail(QStringLiteral("no fitting modal dialog appeared for: ") + steps_.front().what +
                 (ActiveDialog() ? QStringLiteral(" (buttons: ") +
                                       ButtonTexts(ActiveDialog()).join(QStringLiteral(", ")) + ')'
                                 : QString()));
        return;
    }
    // The step leaves the queue and the clock restarts before run(), which may block in a nested
    // dialog or queue further steps. Time spent in run() therefore counts towards the next step:
    // after 3 s in run(), a 15000 ms limit leaves about 12 s.
    Step step = std::move(steps_.front());
    steps_.pop_front();
    stepStartMs_ = QDateTime::currentMSecsSinceEpoch();
    lastDialog_ = dlg;
    if (!step.run(dlg)) {
        Fail(QStringLiteral("step failed: ") + step.what + QStringLiteral(" (buttons: ") +
             ButtonTexts(dlg).join(QStringLiteral(", ")) + QLatin1Char(')'));
        return;
    }
}

void DialogDriver::Fail(const QString& why)
{
    // Set before the dialog closes, so Finished() is already false when the blocked call returns
    // to the test.
    failed_ = true;
    steps_.clear();
    timer_.stop();
    ADD_FAILURE() << "DialogDriver: " << why.toStdString();
    if (QWidget* dlg = ActiveDialog())
        dlg->close();
}

QStringList DialogDriver::ButtonTexts(QWidget* dialog)
{
    QStringList out;
    for (QWidget* w : FocusChain(dialog))
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isVisible())
            out << Plain(b->text());
    return out;
}

QStringList DialogDriver::Texts(QWidget* dialog)
{
    QStringList out;
    for (QLabel* l : dialog->findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty())
            out << l->text();
    return out;
}

QAbstractButton* DialogDriver::FindButton(QWidget* dialog, const QString& text)
{
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->isVisible() && Plain(b->text()) == text)
            return b;
    return nullptr;
}

QString DialogDriver::FocusedButtonText(QWidget* dialog)
{
    auto* b = qobject_cast<QAbstractButton*>(dialog->focusWidget());
    return b ? Plain(b->text()) : QString();
}

void DialogDriver::TypeFileName(QWidget* fileDialog, const QString& file)
{
    auto* fd = qobject_cast<QFileDialog*>(fileDialog);
    // A failed assertion returns from this function only; the calling step goes on and counts as
    // run.
    ASSERT_TRUE(fd) << "not a file dialog";
    // This is the object name of the name field in Qt's own file dialog; a native dialog has no
    // such child widget.
    auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(edit);
    fd->setDirectory(QFileInfo(file).absolutePath());
    // A file selected in the list would be taken instead of the typed name.
    for (auto* view : fd->findChildren<QAbstractItemView*>())
        if (view->selectionModel())
            view->selectionModel()->clearSelection();
    edit->setText(QFileInfo(file).fileName());
    // Queued so that a question raised by accept(), such as one about overwriting, opens outside
    // Poll and later steps can still answer it.
    QMetaObject::invokeMethod(fd, "accept", Qt::QueuedConnection);
}

namespace zeltest {

bool ShowsModal(const std::function<void()>& f)
{
    bool seen = false;
    QTimer t;
    t.setInterval(20);
    QObject::connect(&t, &QTimer::timeout, [&] {
        if (QWidget* m = QApplication::activeModalWidget()) {
            seen = true;
            m->close();
        }
    });
    t.start();
    f();
    // Catches boxes that open only after f has returned, through queued calls or timers.
    RunEventsFor(150);
    return seen;
}

void WatchUnansweredDialogs(int ms)
{
    static QTimer watch;
    static QPointer<QWidget> seen;
    static qint64 since = 0;
    watch.setInterval(1000);
    QObject::connect(&watch, &QTimer::timeout, [ms] {
        QWidget* now = ActiveDialog();
        const qint64 t = QDateTime::currentMSecsSinceEpoch();
        // The time counts from the first tick that sees a given dialog, and a change to another
        // dialog or to none restarts it. With 90000 ms and one tick per second, a dialog is closed
        // roughly 90 to 92 s after it opens.
        if (now != seen) {
            seen = now;
            since = t;
            return;
        }
        if (now && t - since > ms) {
            ADD_FAILURE() << "a modal dialog nobody answered for " << ms / 1000 << " s: \""
                          << now->windowTitle().toStdString() << "\" " << DialogDriver::Texts(now).join(" | ").toStdString();
            // Forgetting the dialog makes one that survives close() start a new full wait instead
            // of failing again on every tick.
            seen.clear();
            now->close();
        }
    });
    watch.start();
}

} // namespace zeltest

ModalAnswers::ModalAnswers()
{
    QObject::connect(&timer, &QTimer::timeout, [this] {
        QWidget* box = QApplication::activeModalWidget();
        if (QAbstractButton* ok = box ? DialogDriver::FindButton(box, QStringLiteral("OK")) : nullptr) {
            // Texts are read before the click, since the click may destroy the box. A box without
            // a visible OK button is left open and looked at again on the next tick.
            texts << DialogDriver::Texts(box).join(QLatin1Char(' '));
            ok->click();
        }
    });
    timer.start(50);
}
