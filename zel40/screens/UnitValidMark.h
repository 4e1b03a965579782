#pragma once
// TValidMark: a small mark beside a value of a settings dialog: a green plus while the
// value is the meter's, a red minus while it differs, a "?" while it is unknown.
#include <QWidget>

namespace zel40 {

class TValidMark : public QWidget {
public:
    explicit TValidMark(QWidget* owner = nullptr);

    bool Valid() const { return valid_; }
    void SetValid(bool on);
    bool Unknown() const { return unknown_; }
    void SetUnknown(bool on);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool valid_ = false;
    bool unknown_ = false;
};

} // namespace zel40
