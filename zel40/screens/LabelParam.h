#pragma once
// TLabelParam: a label for the names and values of acoustic parameters, written in one
// text with markup: "^" switches raised script on and off, "|" lowered script, "$" the
// symbol font (its signs as the symbol font's layout places them: byte 0xAF the down
// arrow, 0xAD the up arrow); a doubled marker stands for the character itself. Raised
// and lowered parts use the script font (0.75 of the main height), the others the main
// font. It paints off-screen and can size its width to the text.
//
// The older variant (RTM6x's) knows only Alignment, AutoWidth, SpaceScript and Text:
// its script font is always the main font's at 0.75 of its height and its height the
// main font's plus half the script font's descent.
#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace zel40 {

class TLabelParam : public QWidget {
public:
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };

    explicit TLabelParam(QWidget* owner = nullptr, bool olderVariant = false);

    QString Text() const { return text_; }
    void SetText(const QString& text);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    bool AutoWidth() const { return autoWidth_; }
    void SetAutoWidth(bool on);
    int16_t SpaceScript() const { return spaceScript_; }
    void SetSpaceScript(int16_t pixels);
    // Not in the older variant:
    bool SubScriptDescent() const { return subScriptDescent_; }
    void SetSubScriptDescent(bool on);
    bool SubScriptAlignBaseLine() const { return alignBaseLine_; }
    void SetSubScriptAlignBaseLine(bool on);
    bool CutSuperScript() const { return cutSuperScript_; }
    void SetCutSuperScript(bool on);
    bool MinHeight() const { return minHeight_; }
    void SetMinHeight(bool on);
    // A script font of the program's, used from now on in place of the derived one.
    void SetScriptFont(const QFont& font);
    bool OlderVariant() const { return older_; }
    // Older variant only: the label is higher by the script font's descent, so that the
    // descenders of lowered parts (the q of "eq") show below their baseline; the
    // lowered parts stay where they stand.
    bool DescentRoom() const { return descentRoom_; }
    void SetDescentRoom(bool on);

    // The width the text would take in this label.
    int MeasureText(const QString& text) const;
    int Baseline() const { return baseline_; }

    // One drawn run: its characters (as shown), whether in the script and symbol fonts,
    // and where it stands (its top-left corner before the alignment shift).
    struct TRun {
        QString Text;
        bool Script = false;
        bool Symbol = false;
        int X = 0, Y = 0, Width = 0;
    };
    std::vector<TRun> Runs(const QString& text) const;
    const QFont& ScriptFontUsed() const { return script_; }

    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void FontChanged();
    void ComputeHeight();
    // The room below the lowered parts' place (DescentRoom).
    int RoomBelow() const;
    void Redraw();
    // Walks the text; with a painter it draws. Returns the text width.
    int Walk(const QString& text, class QPainter* p, std::vector<TRun>* runs) const;

    QString text_;
    TAlignment alignment_ = taLeftJustify;
    bool autoWidth_ = true;
    int16_t spaceScript_ = 0;
    bool subScriptDescent_ = false, alignBaseLine_ = false, cutSuperScript_ = false, minHeight_ = false;
    bool older_ = false;
    bool descentRoom_ = false;
    int baseline_ = 0;
    QFont symbol_, script_, symbolScript_;
    std::optional<QFont> programScript_;
};

} // namespace zel40
