// A Qt plugin that drives the viewer from inside the built program, as a user would,
// for the end-to-end tests: loaded with QT_QPA_GENERIC_PLUGINS=zeluidriver, it waits for
// the main window and its object tree, prints the tree ("TREE caption in-measures
// in-histories processed-measures processed-histories"), saves the selected object as
// the file named by ZEL_UIDRIVER_SAVEAS through the File menu and the save dialog
// ("SAVED"), and closes the program through its menu ("CLOSING"). With
// ZEL_UIDRIVER_SHOWMETER set it only presses the meter panel's Show button once the main
// window is up ("SHOWING METER"). Any other modal box is reported ("MODAL texts") and closed.
#include <QAction>
#include <QApplication>
#include <QAbstractItemView>
#include <QFileDialog>
#include <QGenericPlugin>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

namespace {

void Say(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class TUiDriver : public QObject {
public:
    TUiDriver()
    {
        timer_.setInterval(50);
        connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
        timer_.start();
    }

private:
    QMainWindow* Main() const
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("MainZiruvav") && w->isVisible())
                return qobject_cast<QMainWindow*>(w);
        return nullptr;
    }
    void Trigger(const char* name)
    {
        if (QAction* a = Main() ? Main()->findChild<QAction*>(QLatin1String(name)) : nullptr)
            QMetaObject::invokeMethod(a, "trigger", Qt::QueuedConnection);
        else
            Say(QStringLiteral("NO ACTION ") + QLatin1String(name));
    }
    void Step()
    {
        if (!showMeter_ && ++ticks_ > 400) {
            Say(QStringLiteral("TIMEOUT"));
            timer_.stop();
            QApplication::exit(3);
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (modal && !dialog) {
            QStringList texts;
            for (QLabel* l : modal->findChildren<QLabel*>())
                if (l->isVisible() && !l->text().isEmpty())
                    texts << l->text();
            Say(QStringLiteral("MODAL ") + texts.join(QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')));
            modal->close();
            return;
        }
        if (showMeter_) {
            // Only the meter program, started through the meter panel's Show button.
            if (!shown_ && Main()) {
                Say(QStringLiteral("SHOWING METER"));
                Trigger("BtnShowMeter");
                shown_ = true;
            }
            return;
        }
        switch (state_) {
        case 0: {
            QMainWindow* w = Main();
            auto* tree = w ? w->findChild<QTreeWidget*>(QStringLiteral("TVOpen")) : nullptr;
            if (!tree || tree->topLevelItemCount() == 0)
                return;
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                QTreeWidgetItem* o = tree->topLevelItem(i);
                QString line = QStringLiteral("TREE ") + o->text(0);
                for (int c = 0; c < o->childCount(); ++c)
                    for (int g = 0; g < o->child(c)->childCount(); ++g)
                        line += QLatin1Char(' ') + QString::number(o->child(c)->child(g)->childCount());
                Say(line);
            }
            Trigger("MenuSaveAs");
            state_ = 1;
            return;
        }
        case 1:
            if (!dialog)
                return;
            {
                const QString file = qEnvironmentVariable("ZEL_UIDRIVER_SAVEAS");
                dialog->setDirectory(QFileInfo(file).absolutePath());
                for (auto* view : dialog->findChildren<QAbstractItemView*>())
                    if (view->selectionModel())
                        view->selectionModel()->clearSelection();
                if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    edit->setText(QFileInfo(file).fileName());
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            }
            state_ = 2;
            return;
        case 2:
            if (modal)
                return;
            Say(QStringLiteral("SAVED"));
            Say(QStringLiteral("CLOSING"));
            Trigger("MenuClose");
            state_ = 3;
            return;
        default:
            return;
        }
    }

    QTimer timer_;
    int state_ = 0;
    int ticks_ = 0;
    const bool showMeter_ = !qEnvironmentVariableIsEmpty("ZEL_UIDRIVER_SHOWMETER");
    bool shown_ = false;
};

class TUiDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "UiDriver.json")
public:
    QObject* create(const QString& key, const QString&) override
    {
        return key.compare(QLatin1String("zeluidriver"), Qt::CaseInsensitive) == 0 ? new TUiDriver : nullptr;
    }
};

} // namespace

#include "UiDriver.moc"
