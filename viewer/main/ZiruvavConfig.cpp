/*
 * Edits the program's folders and switches in one modal dialog with two panels that share the same
 * place and the same OK and Cancel buttons. row_ tells which panel is active: at -1 the buttons
 * end the dialog, otherwise they end the choice of a folder and bring the main panel back. Chosen
 * folders wait in pending_, the switches wait in their check boxes, and done() copies both into
 * the main window's settings when the result is Accepted. The check boxes are tied to done() by
 * object name, the folders by row number.
 */
#include "ZiruvavConfig.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

#include "ConfBox.h"
#include "ZiruvavDefs.h"
#include "ZiruvavDisk.h"
#include "ZiruvavFolderTree.h"
#include "ZiruvavFun.h"
#include "ZiruvavMain.h"
#include "ZiruvavOptions.h"

namespace ziruvav {

namespace {

const TextPair kCaption = {"Konfiguracja programu", "Program options"};
// Rows are data, export, backup. The name arrays below, pending_ and the targets in done() are
// indexed the same way, so a change of order here has to be made in all of them.
const TextPair kTitles[3] = {{"Folder plików danych:", "Data directory:"},
                             {"Folder eksportu danych:", "Export directory:"},
                             {"Folder kopii zapasowych:", "Backup directory:"}};
const char* const kDirLabelNames[3] = {"LabelDirDataFiles", "LabelDirExportFiles", "LabelDirBackupFiles"};
const char* const kDirButtonNames[3] = {"BtnDirDataFiles", "BtnDirExportFiles", "BtnDirBackup"};
const char* const kTitleNames[3] = {"LabelDataFiles", "LabelExportFiles", "LabelBackupFiles"};
const TextPair kChange = {"Zmień...", "Change..."};
const TextPair kBackupBox = {"Sporządzaj kopie zapasowe", "Create backup files"};
const TextPair kConfirms = {"Potwierdzenia użytkownika:", "Confirmations:"};
const TextPair kAskPasteDelete = {"Zawsze pytaj przed Wklejeniem oraz Usunięciem/Zamknięciem danych",
                                  "Always ask before Paste/Delete/Remove/Close data"};
const TextPair kAskDest = {"Zawsze pytaj o docelowy obiekt danych", "Always ask about destination object"};
const TextPair kCloseAfter = {"Zamykaj okno odczytu pamięci miernika po pobraniu danych",
                              "Close download data window when completed"};
// One line of the grid at the bottom of the main panel: a bold label and its check box, with their
// object names and texts in both languages.
struct TPairRow {
    const char* label;
    const char* box;
    TextPair labelText;
    TextPair boxText;
};
// The constructor fills these boxes from its values array by position, while done() reads them
// back by object name. A new or moved row therefore needs the matching change in both places.
const TPairRow kPairs[5] = {
    {"LabelHideMeter", "ChBHideMeter", {"Okno sterowania miernikiem:", "Meter window:"},
     {"Ukrywaj po wybraniu urządzenia", "Hide after meter selection"}},
    {"LabelRestoreHistory", "ChBRestoreHistory", {"Historia plików pomiarowych:", "Last used files:"},
     {"Otwieraj automatycznie ostatnio używane", "Open automatically"}},
    {"LabelJustDataArea", "ChBJustDataArea", {"Obszar okna obiektów:", "Objects tree:"},
     {"Dopasuj automatycznie do zawartości", "Fit width"}},
    {"LabelShowHint", "ChBShowHint", {"Podpowiedzi:", "Hints:"}, {"Pokazuj podpowiedzi", "Show hints"}},
    {"LabelEditSynchronize", "ChBEditSynchronize", {"Edycja zmierzonych wartości:", "Results edit:"},
     {"Synchronizuj powiązane jednostki danych", "Synchronize linked data unit"}},
};
// %1 receives the root path of the volume that holds the folder.
const TextPair kRemovable = {
    "Napęd %1 jest dyskiem wymiennym.\r\nNie zaleca się stosowania dysków wymiennych do zapisu danych.\r\n"
    "Czy mimo to kontynuować ?",
    "Drive %1 is removable.\r\nWriting to removable disc is not recommended.\r\nContinue ?"};
const TextPair kOK = {"OK", "OK"};
const TextPair kCancel = {"Anuluj", "Cancel"};

QFrame* Line(QWidget* parent)
{
    auto* l = new QFrame(parent);
    l->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    return l;
}

} // namespace

QString TFormConfig::NormalizeFolder(const QString& text)
{
    // Blanks go first, since a blank after the last delimiter would hide it from the loop:
    // "/home/a// " becomes "/home/a//", then "/home/a", and is returned as "/home/a/". Delimiters
    // inside the text stay as typed.
    QString f = text.trimmed();
    while (f.endsWith(QLatin1Char('/')) || f.endsWith(QLatin1Char('\\')))
        f.chop(1);
    return f + QLatin1Char('/');
}

// Builds both panels at once and hides the folder panel, so that changing between them later is a
// matter of hide and show. The size is fixed at the end, when both panels exist and can be
// measured.
TFormConfig::TFormConfig(TMainZiruvav* owner, int language) : QDialog(owner), owner_(owner), language_(language)
{
    setObjectName(QStringLiteral("FormConfig"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(kCaption.Pick(language));
    setWindowIcon(owner->windowIcon());
    const TViewerSettings& s = owner->Settings();
    // Working copies: the folder panel changes these, and the settings keep their old values until
    // done() runs with Accepted.
    pending_[0] = s.DirDataFiles;
    pending_[1] = s.DirExportFiles;
    pending_[2] = s.DirBackupFiles;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QFont bold = font();
    bold.setBold(true);

    // The main panel.
    panelConfig_ = new QFrame(this);
    panelConfig_->setObjectName(QStringLiteral("PanelConfig"));
    auto* pc = new QVBoxLayout(panelConfig_);
    pc->setContentsMargins(8, 8, 8, 4);
    pc->setSpacing(3);
    const int width0 = QFontMetrics(font()).horizontalAdvance(QLatin1Char('0'));
    const QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    // Room for 80 digits plus margins and frames, but at most three quarters of the screen's
    // usable width. With digits 7 pixels wide that is 560 + 16 + 4 = 580; on a screen 1024 wide
    // the limit is 768, so 580 is taken.
    const int dialogWidth = std::min(80 * width0 + 2 * 8 + 2 * 2, int(std::lround(area.width() * 0.75)));
    for (int row = 0; row < 3; ++row) {
        auto* line = new QHBoxLayout;
        titles_[row] = new QLabel(kTitles[row].Pick(language), panelConfig_);
        titles_[row]->setObjectName(QLatin1String(kTitleNames[row]));
        titles_[row]->setFont(bold);
        dirButtons_[row] = new QPushButton(kChange.Pick(language), panelConfig_);
        dirButtons_[row]->setObjectName(QLatin1String(kDirButtonNames[row]));
        dirButtons_[row]->setFixedSize(89, 26);
        // A QPushButton in a dialog is auto-default, so with the focus on it Enter would press it.
        // Switched off here and for Cancel, Enter stays with OK.
        dirButtons_[row]->setAutoDefault(false);
        line->addWidget(titles_[row], 1);
        line->addWidget(dirButtons_[row]);
        pc->addLayout(line);
        dirLabels_[row] = new QLabel(panelConfig_);
        dirLabels_[row]->setObjectName(QLatin1String(kDirLabelNames[row]));
        dirLabels_[row]->setCursor(Qt::PointingHandCursor);
        // A folder name may hold characters that QLabel would otherwise take for markup.
        dirLabels_[row]->setTextFormat(Qt::PlainText);
        // QLabel has no clicked signal; eventFilter() turns a mouse release on the path into
        // BtnDirClick() for its row.
        dirLabels_[row]->installEventFilter(this);
        pc->addWidget(dirLabels_[row]);
        connect(dirButtons_[row], &QPushButton::clicked, this, [this, row] { BtnDirClick(row); });
        // The backup switch belongs under the backup folder, so it is built inside the loop, ahead
        // of the separator line.
        if (row == 2) {
            auto* box = new QCheckBox(kBackupBox.Pick(language), panelConfig_);
            box->setObjectName(QStringLiteral("ChBCreateBackupFiles"));
            box->setChecked(s.CreateBackupFile);
            pc->addWidget(box);
        }
        pc->addWidget(Line(panelConfig_));
    }
    auto* confirms = new QLabel(kConfirms.Pick(language), panelConfig_);
    confirms->setObjectName(QStringLiteral("LabelConfirms"));
    confirms->setFont(bold);
    pc->addWidget(confirms);
    const struct {
        const char* name;
        const TextPair* text;
        bool value;
    } boxes[] = {{"ChBAskBeforePasteDelete", &kAskPasteDelete, s.AskBeforePasteDelete},
                 {"ChBAskForDestGetMemo", &kAskDest, s.AskAboutDestinationObject},
                 {"ChBCloseAfterGetMemo", &kCloseAfter, s.CloseAfterGetMemo}};
    for (const auto& b : boxes) {
        auto* box = new QCheckBox(b.text->Pick(language), panelConfig_);
        // The object name is the key by which done() finds the box again through Check().
        box->setObjectName(QLatin1String(b.name));
        box->setChecked(b.value);
        pc->addWidget(box);
    }
    pc->addWidget(Line(panelConfig_));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    // Same order as kPairs: values[i] is the state of the box described by kPairs[i].
    const bool values[5] = {s.HideMeter, s.RestoreHistory, s.AutoSizeDataList, s.ShowHint, s.EditSynchronize};
    for (int i = 0; i < 5; ++i) {
        auto* l = new QLabel(kPairs[i].labelText.Pick(language), panelConfig_);
        l->setObjectName(QLatin1String(kPairs[i].label));
        l->setFont(bold);
        auto* box = new QCheckBox(kPairs[i].boxText.Pick(language), panelConfig_);
        box->setObjectName(QLatin1String(kPairs[i].box));
        box->setChecked(values[i]);
        grid->addWidget(l, i, 0);
        grid->addWidget(box, i, 1);
    }
    grid->setColumnStretch(1, 1);
    pc->addLayout(grid);
    outer->addWidget(panelConfig_);

    // The folder panel, in the main panel's place while a folder is chosen.
    panelDir_ = new QFrame(this);
    panelDir_->setObjectName(QStringLiteral("PanelDir"));
    auto* pd = new QVBoxLayout(panelDir_);
    pd->setContentsMargins(8, 8, 8, 4);
    panelTitle_ = new QLabel(panelDir_);
    panelTitle_->setObjectName(QStringLiteral("PanelTitle"));
    panelTitle_->setFont(bold);
    pd->addWidget(panelTitle_);
    model_ = new TFolderTreeModel(this);
    tree_ = new QTreeView(panelDir_);
    tree_->setObjectName(QStringLiteral("ShellTreeView"));
    tree_->setModel(model_);
    tree_->setHeaderHidden(true);
    pd->addWidget(tree_, 1);
    // Has to follow setModel(), which gives the view a new selection model; a connection made
    // earlier would stay with the old one.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { TreeChanged(); });
    editDir_ = new QLineEdit(panelDir_);
    editDir_->setObjectName(QStringLiteral("EditDir"));
    editDir_->setFixedHeight(FontHeight(editDir_->font()) + 4 + 4);
    pd->addWidget(editDir_);
    outer->addWidget(panelDir_, 1);
    panelDir_->hide();

    // The buttons.
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 4, 8, 8);
    bottom->addStretch(1);
    btnCancel_ = new QPushButton(kCancel.Pick(language), this);
    btnCancel_->setObjectName(QStringLiteral("BtnCancel"));
    btnOK_ = new QPushButton(kOK.Pick(language), this);
    btnOK_->setObjectName(QStringLiteral("BtnOK"));
    for (QPushButton* b : {btnCancel_, btnOK_}) {
        b->setFixedSize(97, 28);
        bottom->addWidget(b);
    }
    btnCancel_->setAutoDefault(false);
    // Enter in the folder edit also arrives at OK, where row_ makes it confirm the folder instead
    // of closing the dialog.
    btnOK_->setDefault(true);
    outer->addLayout(bottom);
    connect(btnOK_, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(btnCancel_, &QPushButton::clicked, this, [this] { BtnCancelClick(); });

    // The width comes before ShowFolder(), which shortens the paths to the dialog's current width.
    setFixedWidth(dialogWidth);
    for (int row = 0; row < 3; ++row)
        ShowFolder(row);
    // The folder panel is at least as tall as the main panel it replaces, so the fixed height set
    // below suits both.
    panelDir_->setMinimumHeight(panelConfig_->sizeHint().height());
    adjustSize();
    setFixedHeight(sizeHint().height());
    CenterInWorkArea(this);
}

// Gives null for a name that no check box carries. done() uses the result without a test, so names
// must agree between the constructor and done().
QCheckBox* TFormConfig::Check(const QString& name) const { return findChild<QCheckBox*>(name); }

void TFormConfig::ShowFolder(int row)
{
    // The space right of the label's left edge, less margins. At least 40 pixels are passed on, so
    // a narrow dialog can't yield a zero or negative width. The shortened text is for display;
    // pending_ keeps the full path.
    const int w = width() - dirLabels_[row]->x() - 8 - 16;
    dirLabels_[row]->setText(FitPathText(WithDelimiter(pending_[row]), dirLabels_[row]->font(), std::max(40, w)));
}

void TFormConfig::SelectInTree(const QString& folder)
{
    // A folder the model can't find leaves the current item as it was.
    const QModelIndex i = model_->Index(folder);
    if (i.isValid())
        tree_->setCurrentIndex(i);
}

// Opens the folder panel for a row: the tree is refreshed, the edit gets the pending folder, and
// the tree moves to it or to an existing folder above it.
void TFormConfig::BtnDirClick(int row)
{
    // Read afresh: the folders as they are now, the chosen one among all its siblings.
    model_->Refresh();
    // Set after the refresh and before the tree is moved: TreeChanged() ignores changes while row_
    // is negative and writes into the edit once it is set.
    row_ = row;
    editDir_->setText(pending_[row]);
    panelTitle_->setText(titles_[row]->text());
    if (FolderExists(pending_[row])) {
        SelectInTree(pending_[row]);
    } else {
        // The nearest folder that exists, the edit keeping the text.
        treeSilent_ = true;
        QString p = pending_[row];
        while (!p.isEmpty() && p != QLatin1String("/") && !FolderExists(p)) {
            while (p.endsWith(QLatin1Char('/')))
                p.chop(1);
            p = p.left(std::max(0, int(p.lastIndexOf(QLatin1Char('/')))) + 1);
        }
        if (!p.isEmpty())
            SelectInTree(p);
        treeSilent_ = false;
    }
    panelConfig_->hide();
    panelDir_->show();
    tree_->setFocus();
    // In view once the tree has its size (a hidden tree scrolls when it is shown).
    if (layout())
        layout()->activate();
    // Scrolling needs a laid-out, visible tree, hence the layout activation just before. When the
    // dialog itself isn't shown yet, isVisible() is false and the step is skipped.
    if (panelDir_->isVisible() && tree_->currentIndex().isValid())
        tree_->scrollTo(tree_->currentIndex());
}

// Carries the tree's choice into the edit. The edit is what BtnOKClick() reads, so a path typed
// afterwards wins over the tree.
void TFormConfig::TreeChanged()
{
    if (treeSilent_ || row_ < 0)
        return;
    if (tree_->currentIndex().isValid())
        editDir_->setText(WithDelimiter(model_->FilePath(tree_->currentIndex())));
}

// In the main panel this ends the dialog. In the folder panel it checks the typed folder and
// stores it for its row; a refusal at either question returns early, leaving the panel open with
// the text intact.
void TFormConfig::BtnOKClick()
{
    if (row_ < 0) {
        accept();
        return;
    }
    const QString folder = NormalizeFolder(editDir_->text());
    if (!ConfirmWritablePath(folder))
        return;
    int type = 0;
    // Both parts count: type is consulted when DriveTypeOf() reports success, so a drive that
    // can't be determined raises no question.
    if (DriveTypeOf(folder, type) && type == DriveRemovable) {
        const QString drive = QStorageInfo(folder).rootPath();
        if (!ConfirmYesNo(this, kRemovable.Pick(language_).arg(drive), CaptionWarning.Pick(language_),
                          MB_ICONQUESTION))
            return;
    }
    // row_ is still needed as the index here and in ShowFolder(), so it goes back to -1
    // afterwards.
    pending_[row_] = folder;
    ShowFolder(row_);
    row_ = -1;
    panelDir_->hide();
    panelConfig_->show();
}

// In the folder panel this drops the edit's text and leaves pending_[row_] as it was; in the main
// panel it rejects the whole dialog.
void TFormConfig::BtnCancelClick()
{
    if (row_ < 0) {
        reject();
        return;
    }
    row_ = -1;
    panelDir_->hide();
    panelConfig_->show();
}

void TFormConfig::keyPressEvent(QKeyEvent* e)
{
    // QDialog would reject the dialog on Esc even from the folder panel. Passing the key to
    // BtnCancelClick() makes it step back one panel first.
    if (e->key() == Qt::Key_Escape) {
        BtnCancelClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TFormConfig::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
        for (int row = 0; row < 3; ++row)
            if (watched == dirLabels_[row]) {
                // Returning true ends the event here, so the label itself doesn't get the release.
                BtnDirClick(row);
                return true;
            }
    return QDialog::eventFilter(watched, e);
}

// QDialog routes accept(), reject() and the window's close button through here, which makes it the
// one place where settings are taken over. Results other than Accepted leave them untouched.
void TFormConfig::done(int r)
{
    if (r == QDialog::Accepted) {
        TViewerSettings& s = owner_->Settings();
        const QString doc = owner_->Folders().Doc;
        QString* targets[3] = {&s.DirDataFiles, &s.DirExportFiles, &s.DirBackupFiles};
        for (int row = 0; row < 3; ++row) {
            // An unchanged row is left alone even when its folder is missing at the moment, for
            // example on a drive that isn't connected.
            if (pending_[row] == *targets[row])
                continue;
            QString folder = pending_[row];
            // A changed folder that doesn't exist is replaced: the backup row by the backup folder
            // under Doc, the other two by Doc itself.
            if (!FolderExists(folder))
                folder = row == 2 ? doc + FolderBackup.Pick(language_) : doc;
            *targets[row] = folder;
        }
        s.CreateBackupFile = Check(QStringLiteral("ChBCreateBackupFiles"))->isChecked();
        s.AskBeforePasteDelete = Check(QStringLiteral("ChBAskBeforePasteDelete"))->isChecked();
        s.AskAboutDestinationObject = Check(QStringLiteral("ChBAskForDestGetMemo"))->isChecked();
        s.CloseAfterGetMemo = Check(QStringLiteral("ChBCloseAfterGetMemo"))->isChecked();
        s.HideMeter = Check(QStringLiteral("ChBHideMeter"))->isChecked();
        s.RestoreHistory = Check(QStringLiteral("ChBRestoreHistory"))->isChecked();
        s.AutoSizeDataList = Check(QStringLiteral("ChBJustDataArea"))->isChecked();
        s.ShowHint = Check(QStringLiteral("ChBShowHint"))->isChecked();
        s.EditSynchronize = Check(QStringLiteral("ChBEditSynchronize"))->isChecked();
        // The main window keeps this switch in Options as well, so both copies are set together.
        // The two calls below put the list fitting and the hints into effect at once.
        owner_->Options.EditSynchronize = s.EditSynchronize;
        owner_->ApplyAutoSizeDataList();
        owner_->SetHintsVisible(s.ShowHint);
    }
    // Comes last, since the base class hides the dialog and ends exec(); by then the caller finds
    // the new settings in place.
    QDialog::done(r);
}

} // namespace ziruvav
