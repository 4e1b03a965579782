#pragma once
// TFrameComment: the Comment view of the main window. For a measurement object (and its
// category and group nodes) it edits the object's main comment; for a data unit it
// shows the unit's data comment read-only and edits the unit's note below it. Edits of
// a locked unit are refused through the main window's lock warning.
//
// Under the text lies the picture strip: thumbnails, 98 pixels apart, of the pictures
// of the selected object or assigned to the selected data unit, each with a check box,
// the current one in a red frame; beside it the buttons that add pictures (files for an
// object, an assignment from the object's pictures for a data unit), show the current
// picture in the picture viewer and delete the checked ones.
#include <QFrame>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

class TSimpleCheckBox;

namespace ziruvav {

class TData;
class TFormShowPicture;
class TTreeNode;
struct TDataPicture;

// The memo of the comment: the read-only prefix (the data comment and its separator),
// and no edits of a locked unit. The frame answers the questions.
class TCommentMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TCommentMemo(QWidget* parent);
    std::function<int()> PrefixLength;   // characters of the read-only prefix (0: none)
    std::function<bool()> Locked;        // the unit is locked
    std::function<void()> PostLocked;    // tell the main window

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void insertFromMimeData(const QMimeData* source) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    // What the guard decides for an edit: pass it on (true) or drop it.
    bool AllowEdit(int key);
};

class TFrameComment;

// A picture file that could not be opened or read whole.
struct TPictureFileError {
    QString FileName;
    QString Reason;
    TPictureFileError(QString file, QString reason) : FileName(std::move(file)), Reason(std::move(reason)) {}
};

// The thumbnail strip (a scroll box of 96 x 96 panels).
class TPictureStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit TPictureStrip(TFrameComment* frame);
    QWidget* Content() const { return content_; }
    int ScrollPos() const;
    void ScrollTo(int pos);
    int MaxScroll() const;
    // The frames of two thumbnails (-1 none) drawn again.
    void RedrawFrames(int a, int b);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class TFrameComment;
    TFrameComment* frame_;
    QWidget* content_;
};

class TFrameComment : public QFrame {
    Q_OBJECT
public:
    TFrameComment(QWidget* owner, int language);
    ~TFrameComment() override;

    void FreeThumbnails();
    void RefreshView();
    void ApplyLanguage();
    void RefreshPictures(bool full);
    void ShowPreviousPicture();
    void ShowNextPicture();
    // Reads a picture file into a new record; true on success, false when the file is
    // not a picture. A file that cannot be read throws TPictureFileError.
    bool LoadPictureFile(const QString& fileName, TDataPicture& picture);
    // The files the user picks to add to an object (the open-picture dialog; a test
    // puts its own answer).
    static std::function<QStringList(QWidget* parent, const QString& folder, const QString& filter)>&
    OpenFilesQuestion();

    // Handlers.
    void MemoChange();
    void ChBWordWrapClick();
    void BtnAddClick();
    void BtnShowClick();
    void BtnDeleteClick();
    void PanelPicturesResize();

    // The strip's keys (Page Up, Page Down, End, Home, Left, Up, Right, Down, Space) and
    // mouse (x in the strip's view).
    void StripKeyDown(int key);
    void StripMouseDown(int x);
    void StripDoubleClick(int x);

    // State.
    int Language() const { return language_; }
    TTreeNode* Node() const { return node_; }
    TData* Data() const { return data_; }
    int PrefixLength() const { return prefix_; }
    int CurrentPicture() const;
    void SetCurrentPicture(int index);
    int PictureCount() const;
    int FramedPicture() const { return framedPicture_; }
    int AddKind() const { return addKind_; }
    int SlotCount() const { return int(slots_.size()); }
    bool WordWrap() const;
    // The open picture viewer (none when closed).
    static TFormShowPicture* OpenPictureViewer();
    // The folder the last picture files were added from.
    static QString& LastPictureFolder();

    // Controls.
    QLabel* LabelTop() const { return labelTop_; }
    QLabel* LabelShowing() const { return labelShowing_; }
    TCommentMemo* Memo() const { return memo_; }
    QWidget* PanelBottom() const { return panelBottom_; }
    QCheckBox* ChBWordWrap() const { return chbWordWrap_; }
    QWidget* PanelPictures() const { return panelPictures_; }
    QWidget* PanelPictHead() const { return panelPictHead_; }
    QPushButton* BtnAdd() const { return btnAdd_; }
    QPushButton* BtnShow() const { return btnShow_; }
    QPushButton* BtnDelete() const { return btnDelete_; }
    TSimpleCheckBox* SelectAll() const { return selectAll_; }
    TPictureStrip* ScrollBox() const { return strip_; }
    QFrame* Thumbnail(int i) const;
    QLabel* ThumbnailImage(int i) const;
    TSimpleCheckBox* ThumbnailCheck(int i) const;

    // Draws the thumbnail frames (the strip's paint).
    void PaintFrames(QPainter* p);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class TPictureStrip;
    struct TSlot {
        QFrame* Panel = nullptr;
        QLabel* Image = nullptr;
        TSimpleCheckBox* Check = nullptr;
    };
    void LayoutFrame();
    void LayoutStrip();
    void TakeSelection();
    void SetAddKind(int kind);
    void ClearSlot(int i);
    void LoadSlot(int i);
    void ThumbCheckClick();
    void SelectAllClick();
    void SetCheckQuietly(TSimpleCheckBox* box, bool on);
    void PostUpKey();
    void PassPictureToViewer();
    int ScrollRange() const;
    int PageCount() const;

    int language_ = 0;
    TTreeNode* node_ = nullptr;
    TData* data_ = nullptr;
    int prefix_ = 0;
    bool memoEvents_ = true;
    int framedPicture_ = -1;
    int addKind_ = 0;
    int neededStripHeight_ = 100;
    bool inResize_ = false;
    std::vector<TSlot> slots_;

    QLabel* labelTop_ = nullptr;
    QLabel* labelShowing_ = nullptr;
    TCommentMemo* memo_ = nullptr;
    QWidget* panelBottom_ = nullptr;
    QCheckBox* chbWordWrap_ = nullptr;
    QWidget* panelPictures_ = nullptr;
    QFrame* bevelH_ = nullptr;
    QWidget* panelPictHead_ = nullptr;
    QFrame* bevelV_ = nullptr;
    QPushButton* btnAdd_ = nullptr;
    QPushButton* btnShow_ = nullptr;
    QPushButton* btnDelete_ = nullptr;
    TSimpleCheckBox* selectAll_ = nullptr;
    TPictureStrip* strip_ = nullptr;
};

} // namespace ziruvav
