#pragma once
// One pane of the port traffic viewer (TDualBuf): the entry list of one direction of
// traffic shown as hex, as text or both side by side, with a title bar (record and
// go-to-end buttons) and a scroll bar; the two views keep the same top line, caret and
// selection. Also the viewer's settings dialog (ShowFormatDialog) and pane titles.
#include "SpyCOMBufView.h"
#include "SpyCOMEntries.h"

#include <QLabel>
#include <QScrollBar>
#include "Timing.h"
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <vector>

class QGroupBox;
class QCheckBox;
class QComboBox;

namespace meterlink {

// "Bufor odbiorczy:", "Bufor poprawnych ramek:", "Bufor nadawczy:" under a Polish
// locale (1045) at program start, else "Receive buffer:", "Frames OK:", "Send buffer:".
QString PaneTitle(int i);
// The frame format names of the settings dialog.
QString FrameFormatName(int format);

class TDualBuf : public QWidget {
    Q_OBJECT
public:
    TDualBuf(QWidget* owner, uint8_t viewMode);
    ~TDualBuf() override;

    uint8_t ViewMode() const { return viewMode_; }
    uint8_t FrameFormat() const { return frameFormat_; }
    void SetViewMode(uint8_t mode);
    void SetFrameFormat(uint8_t format);
    void SetTitle(const QString& text);
    QString Title() const { return title_->text(); }
    void SetRecording(bool down);
    bool Recording() const { return recordButton_->isChecked(); }
    int TitleBarHeight() const;

    void AddBytes(const uint8_t* bytes, uint32_t count, uint32_t& sequenceCounter)
    {
        AddEntry(bytes, count, false, sequenceCounter);
    }
    // Appends one entry (nothing unless recording, with bytes, and forced or shown).
    void AddEntry(const uint8_t* bytes, uint32_t count, bool force, uint32_t& sequenceCounter);
    // Many entries at once (a traffic file): between BeginBulk and EndBulk AddEntry only
    // stores them; EndBulk brings the scroll bar, views and caret up to date once, as
    // the entries one by one would have.
    void BeginBulk();
    void EndBulk();
    void GoToEnd();
    void Clear();

    int FitHeight(int height) const;
    // The height for n lines, the whole lines of the current height, and setting the height.
    int HeightForLines(int lines) const;
    int LinesInHeight() const;
    void SetLineCount(int lines);
    int WidthForBytes(int n, uint8_t mode) const;
    int FitWidthForMode(int width, uint8_t mode) const;
    int FitWidth(int width) const { return FitWidthForMode(width, viewMode_); }
    int BytesPerLine() const;
    int VisibleLines() const;
    uint32_t TopPosition() const;

    QToolButton* RecordButton() const { return recordButton_; }
    QToolButton* EndButton() const { return endButton_; }
    QScrollBar* ScrollBar() const { return scrollBar_; }
    QLabel* TitleLabel() const { return title_; }
    TBufView* ActiveView() const { return activeView_; }
    TBufView* HexView() const { return hexView_; }
    TBufView* AsciiView() const { return asciiView_; }
    const TrafficEntryList& Entries() const { return entries_; }
    uint32_t CaretPosition() const { return caretPosition_; }
    uint32_t SelectionStart() const { return selectionStart_; }
    uint32_t SelectionLength() const { return selectionLength_; }
    int TotalLines() const { return totalLines_; }
    uint32_t MaxTop() const { return maxTop_; }
    // The shown views (hex first).
    std::vector<TBufView*> ShownViews() const;
    void SetRecordGlyph(const QPixmap& glyph);

    std::function<void(TDualBuf*, uint32_t)> OnCaretMove;
    std::function<void(TDualBuf*, uint32_t, uint32_t)> OnSelect;
    std::function<void(TDualBuf*, bool)> OnRecordAll;
    std::function<void(TDualBuf*)> OnEndAll;
    std::function<void(TDualBuf*)> OnActivate;

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ArrangeViews();
    void UpdateScrollBar();
    void ResetScrollBar();
    void ScrollBarChange(int position);
    void ScrollLines(int k);
    void ViewGeometryChanged(TBufView* view);
    void ViewCaretMoved(TBufView* view, const TCaretState& caret);
    void ViewSelected(TBufView* view, const TViewSelection& selection);
    void ViewSelectionCleared(TBufView* view);
    void FocusChanged(QWidget* old, QWidget* now);
    void RebuildLineIndex();
    uint32_t LinesBefore(int entry) const;
    int LineOf(uint32_t position) const;
    uint32_t TopForLine(int line) const;
    void TitleTimerTick();
    void BindView(TBufView* view);
    void ShowNewEntries(bool follow);

    uint8_t viewMode_ = 3;
    uint8_t frameFormat_ = 0;
    TrafficEntryList entries_;
    QLabel* title_ = nullptr;
    QToolButton* recordButton_ = nullptr;
    QToolButton* endButton_ = nullptr;
    QScrollBar* scrollBar_ = nullptr;
    QWidget* inner_ = nullptr;
    QWidget* gap_ = nullptr;
    TBufView* hexView_ = nullptr;
    TBufView* asciiView_ = nullptr;
    TBufView* activeView_ = nullptr;
    plat::PreciseTimer flashTimer_;
    int flashLeftMs_ = 0;
    uint32_t caretPosition_ = 0;
    uint32_t selectionAnchor_ = 0;
    uint32_t selectionStart_ = 0;
    uint32_t selectionLength_ = 0;
    uint32_t keptTop_ = 0;
    uint32_t maxTop_ = 0;
    int totalLines_ = 0;
    int lastScrollPos_ = 0;
    int gapWidth_ = 5;
    bool adjustingScrollBar_ = false;
    // Display lines of every entry for the current bytes per line: lineEnds_[i] is the
    // number of lines of entries 0..i.
    std::vector<uint32_t> lineEnds_;
    int bulk_ = 0;
    bool bulkAdded_ = false;
    bool bulkFollow_ = false;
    int lineIndexBpl_ = 0;
};

// The settings dialog: one group box per pane (hex, ASCII, frame format); returns the
// edited settings word (bits 6-7 pass through), the word unchanged on Cancel.
class TSingleShowFormat : public QWidget {
    Q_OBJECT
public:
    TSingleShowFormat(QWidget* owner, uint16_t value, const QString& caption);
    uint16_t InitValue() const { return initValue_; }
    QCheckBox* HexCheck() const { return hexCheck_; }
    QCheckBox* AsciiCheck() const { return asciiCheck_; }
    QComboBox* FrameCombo() const { return frameCombo_; }
    QGroupBox* FormatGroup() const { return group_; }

private:
    uint16_t initValue_;
    QGroupBox* group_;
    QCheckBox* hexCheck_;
    QCheckBox* asciiCheck_;
    QComboBox* frameCombo_;
};

uint32_t ShowFormatDialog(QWidget* owner, const QString& caption, uint32_t word);

} // namespace meterlink
