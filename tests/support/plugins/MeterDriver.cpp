// A Qt plugin that works a meter program's windows from inside the real program, as a
// user would, for the end-to-end tests and benchmarks: loaded with
// QT_QPA_GENERIC_PLUGINS=zelmeterdriver (from the test plugin folder), it takes the steps
// of ZEL_METERDRIVER, separated by ";", one after the other:
//   click NAME   presses the button (or triggers the menu item) of that object name, in
//                a window on the screen, once it is there and enabled
//   pick NAME    in the meter file browser on the screen: selects the file of that name
//                once it is listed and presses the button that fetches it
//   answer TEXT  in the modal box on the screen: prints "BOX <caption>: <its texts>" (line
//                ends written as \n) and presses its button that reads TEXT; with
//                ZEL_METERDRIVER_BOXICON set, the box's window icon at 32 pixels is
//                saved there (a PNG) first
// and prints "DRIVEN <step>" on its standard output when it took a step.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGenericPlugin>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

namespace {

QWidget* Shown(const QString& objectName)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == objectName)
            return w;
    return nullptr;
}

class TMeterDriver : public QObject {
public:
    TMeterDriver() : steps_(qEnvironmentVariable("ZEL_METERDRIVER").split(QLatin1Char(';'), Qt::SkipEmptyParts))
    {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
        timer_.start();
    }

private:
    void Step()
    {
        if (steps_.isEmpty()) {
            timer_.stop();
            return;
        }
        const QString step = steps_.first().trimmed();
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString name = step.section(QLatin1Char(' '), 1);
        const bool done = verb == QLatin1String("click")    ? Click(name)
                          : verb == QLatin1String("pick")   ? Pick(name)
                          : verb == QLatin1String("answer") && Answer(name);
        if (!done)
            return;
        std::printf("DRIVEN %s\n", step.toUtf8().constData());
        std::fflush(stdout);
        steps_.removeFirst();
    }
    // The press is queued: a button that opens a modal dialog returns only when it closes.
    static bool Click(const QString& name)
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            if (auto* b = top->findChild<QAbstractButton*>(name); b && b->isVisible() && b->isEnabled()) {
                QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
                return true;
            }
            if (auto* a = top->findChild<QAction*>(name); a && a->isEnabled()) {
                QMetaObject::invokeMethod(a, &QAction::trigger, Qt::QueuedConnection);
                return true;
            }
        }
        return false;
    }
    static bool Answer(const QString& text)
    {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible())
            return false;
        for (auto* b : box->findChildren<QAbstractButton*>()) {
            if (!b->isVisible() || !b->isEnabled() || b->text().remove(QLatin1Char('&')) != text)
                continue;
            QStringList texts;
            for (const QLabel* l : box->findChildren<QLabel*>())
                if (l->isVisible() && !l->text().isEmpty())
                    texts << l->text();
            const QString shown = box->windowTitle() + QStringLiteral(": ") + texts.join(QLatin1Char(' '));
            if (const QString icon = qEnvironmentVariable("ZEL_METERDRIVER_BOXICON"); !icon.isEmpty())
                box->windowIcon().pixmap(32).toImage().save(icon, "PNG");
            std::printf("BOX %s\n", QString(shown).replace(QLatin1Char('\n'), QLatin1String("\\n")).toUtf8().constData());
            QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
            return true;
        }
        return false;
    }
    static bool Pick(const QString& name)
    {
        QWidget* w = Shown(QStringLiteral("FormExplorer"));
        auto* list = w ? w->findChild<QTreeWidget*>(QStringLiteral("LVFileList")) : nullptr;
        auto* open = w ? w->findChild<QPushButton*>(QStringLiteral("BtnOpen")) : nullptr;
        if (!list || !open)
            return false;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            if (item->text(0) != name)
                continue;
            if (!item->isSelected())
                list->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect);
            if (!open->isEnabled() || !open->isVisible())
                return false;
            open->click();
            return true;
        }
        return false;
    }

    QStringList steps_;
    QTimer timer_;
};

class TMeterDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "MeterDriver.json")
public:
    QObject* create(const QString& key, const QString&) override
    {
        return key.compare(QLatin1String("zelmeterdriver"), Qt::CaseInsensitive) == 0 ? new TMeterDriver : nullptr;
    }
};

} // namespace

#include "MeterDriver.moc"
