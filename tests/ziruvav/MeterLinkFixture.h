#pragma once
// What the meter link tests of the main window share: a meter program installed where
// the viewer looks for it, and the choice of the meter.
#include <QComboBox>
#include <QDir>
#include <QFile>

#include "Registry.h"
#include "TestEnv.h"
#include "USB_FT8U2xx.h"
#include "ZiruvavMain.h"
#include "ZiruvavMeterLink.h"

namespace zeltest {

// The program path as the installer writes it: the default value of the program's key.
inline void InstallMeterProgram(const QString& keyName, const QString& path)
{
    plat::RegKey(plat::TavorixKey(keyName), true).WriteString(QString(), path);
}

// A test program installed under another program's name: a link in a folder of its own.
inline QString InstallAs(const QString& keyName, const QString& name, const QString& program)
{
    const QString dir = TestRootDir() + "/programs/" + keyName;
    QDir().mkpath(dir);
    QFile::remove(dir + "/" + name);
    QFile::link(program, dir + "/" + name);
    InstallMeterProgram(keyName, dir + "/" + name);
    return dir + "/" + name;
}

// Chooses the meter type in the panel's list as the user would.
inline void ChooseMeter(ziruvav::TMainZiruvav& w, const QString& type)
{
    QComboBox* cb = w.CBMetersAvail();
    cb->setCurrentIndex(cb->findText(type));
    w.CBMetersAvailSelect();
}

} // namespace zeltest
