// A Qt plugin for the download benchmark, loaded into the real ZEL40 with
// QT_QPA_GENERIC_PLUGINS=zelexplorerpick: once the meter file browser lists the file
// named by ZEL_BENCH_PICK, it selects that file and presses the button that fetches
// it for the parent program, as a user would, once.
#include <QApplication>
#include <QGenericPlugin>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

class TExplorerPick : public QObject {
public:
    TExplorerPick()
    {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
        timer_.start();
    }

private:
    void Step()
    {
        const QString name = qEnvironmentVariable("ZEL_BENCH_PICK");
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != QLatin1String("FormExplorer") || !w->isVisible())
                continue;
            auto* list = w->findChild<QTreeWidget*>(QStringLiteral("LVFileList"));
            auto* open = w->findChild<QPushButton*>(QStringLiteral("BtnOpen"));
            if (!list || !open)
                return;
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = list->topLevelItem(i);
                if (item->text(0) != name)
                    continue;
                if (!item->isSelected())
                    list->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect);
                if (open->isEnabled() && open->isVisible()) {
                    timer_.stop();
                    open->click();
                }
                return;
            }
        }
    }

    QTimer timer_;
};

class TExplorerPickPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "ExplorerPick.json")
public:
    QObject* create(const QString& key, const QString&) override
    {
        return key.compare(QLatin1String("zelexplorerpick"), Qt::CaseInsensitive) == 0 ? new TExplorerPick : nullptr;
    }
};

} // namespace

#include "ExplorerPick.moc"
