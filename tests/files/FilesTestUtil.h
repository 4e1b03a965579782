/*
 * Gives file tests a real folder named after the running test and a viewer registered as the
 * services of the code under test. SetUp registers the viewer last, once its paths are set, and
 * TearDown unregisters it before the member is destroyed. A derived SetUp must call this one
 * before it uses Path or viewer.TempSound, which are built on dir.
 */
#pragma once
// Shared pieces of the file tests: a memory main window installed for each test and
// a private folder.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include "ConfBox.h"
#include "MemoryViewer.h"
#include "TestEnv.h"

using namespace ziruvav;

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = TestRootDir() + "/files-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        QDir().mkpath(dir);
        viewer.Language = 1;
        ConfirmLanguage = 9;
        viewer.TempSound = dir + "/Temp";
        QDir().mkpath(viewer.TempSound);
        SetViewerServices(&viewer);
    }
    void TearDown() override { SetViewerServices(nullptr); }

    QString Path(const QString& name) const { return dir + "/" + name; }
    static QByteArray Load(const QString& file)
    {
        QFile f(file);
        // A file that can't be opened reads as empty, so check PathExists where the difference
        // matters.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void Save(const QString& file, const QByteArray& bytes)
    {
        QFile f(file);
        // A failed ASSERT returns from Save but not from the test that called it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    QString dir;
    TMemoryViewer viewer;
};
