#pragma once
// The editor under test: a temporary installation with two patients of our own, the program's
// master lists, and the editor opened by one of its three operations and shown.
#include <gtest/gtest.h>

#include <QTest>

#include <memory>

#include "careplot/dadaM.h"
#include "careplot/rizirer.h"
#include "common/dbctrlgridSC.h"
#include "platform/db/db.h"
#include "platform/ui/dialogs.h"
#include "tests/careplot/careplot_testing.h"

namespace lumera::test {

struct EditorFixture : ::testing::Test {
  TempInstall inst;
  db::Location kango = inst.kango();
  ui::ScriptedDialogs dialogs;
  TC_DB masters;
  std::unique_ptr<Tkeikaku_form> editor;

  void SetUp() override {
    ASSERT_TRUE(inst.ok()) << inst.error().toStdString();
    addPatients(inst, {{"0000101", "山田 花子", "中村 誠", "小林 真由美"}, {"0000102", "小山 次郎", "伊藤", "加藤"}});
  }
  void TearDown() override {
    if (editor) editor->hide();
    editor.reset();
  }
  // A new editor, opened by one of its three operations and shown.
  int open(const QString& mode, const QString& kanjaCD, const QString& table = {}) {
    editor = std::make_unique<Tkeikaku_form>(&masters);
    int rc = mode == "0" ? editor->OpenNewPlan(kanjaCD)
                         : mode == "2" ? editor->OpenCopyPlan(kanjaCD, table) : editor->OpenPlan(kanjaCD, table);
    if (rc == 0) {
      editor->show();
      editor->activateWindow();
      (void)QTest::qWaitForWindowActive(editor.get());
    }
    return rc;
  }
  template <class T = QWidget>
  T* cell(const QString& name, int row = 0) {
    QWidget* panel = editor->DBCtrlGrid1->panelForRow(row);
    return panel ? panel->findChild<T*>(name) : nullptr;
  }
  QStringList planTables(const QString& kanjaCD) { return kango.tablesWithPrefix("D_" + kanjaCD + "_"); }
};

inline QString dayField(const char* base, int d) { return QString::fromUtf8(base) + QString::number(d); }

}  // namespace lumera::test
