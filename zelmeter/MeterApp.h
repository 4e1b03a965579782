#pragma once
// ZEL_Meter's application object and icon: an exception that escapes an event handler is handed to
// OnException (the main window shows it) instead of ending the program unannounced.
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <functional>

namespace zelmeter {

class TMeterApplication : public QApplication {
public:
    TMeterApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    std::function<void(const QString&)> OnException;
    bool notify(QObject* receiver, QEvent* e) override;
};

// The program's icon (a meter whose display reads "20"), and its drawing at a size; the
// name of its desktop entry.
QIcon ProgramIcon();
QImage ProgramIconImage(int size);
constexpr const char* kDesktopEntry = "tavorix-zel-meter";

} // namespace zelmeter
