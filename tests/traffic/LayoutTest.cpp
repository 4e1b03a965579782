#include <gtest/gtest.h>

#include "FormSpyCOM.h"
#include "SpyCOMLayout.h"
#include "SpyCOMPanels.h"
#include "TestEnv.h"

#include <QApplication>
#include <QDebug>
#include <QDir>

using namespace meterlink;

TEST(TrafficLayout, Scratch)
{
    TFormSpyCOM w;
    w.SetViewModes(3, 3, 3);
    w.show();
    QApplication::processEvents();
    qDebug() << w.geometry() << w.frameGeometry() << w.WorkArea() << w.Panel(0)->geometry() << w.Panel(1)->geometry()
             << w.Panel(2)->geometry() << w.Pane(0)->geometry() << w.StatusBarPanel()->geometry() << w.minimumSize();
    w.grab().save("/tmp/t2shots/scratch.png");
}
TEST(TrafficLayout, Scratch2)
{
    TFormSpyCOM w;
    w.SetViewModes(3, 3, 3);
    w.SetFrameFormats(1, 2, 2);
    w.show();
    QApplication::processEvents();
    const QByteArray f("\x68\x0b\x00\x81\x02ZEL\x16", 9);
    w.AddReceived(nullptr, (const uint8_t*)f.constData(), 9);
    w.AddFrame(nullptr, (const uint8_t*)f.constData(), 9);
    w.AddSent(nullptr, (const uint8_t*)f.constData(), 9);
    QApplication::processEvents();
    QApplication::processEvents();
    w.Pane(0)->HexView()->setFocus();
    w.Pane(0)->HexView()->PlaceCaretAt(1);
    QApplication::processEvents();
    QApplication::processEvents();
    w.grab().save("/tmp/t2shots/scratch2.png");
    const QPixmap sb = w.StatusBarPanel()->grab();
    sb.scaled(sb.size() * 2).save("/tmp/t2shots/status2x.png");
}
