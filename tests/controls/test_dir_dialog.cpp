// The folder chooser, driven as a user would: open it, pick a folder, confirm or cancel.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "common/DirDialog.h"
#include "platform/ui/translations.h"
#include "tests/support/testenv.h"

using lumera::TDirDialog;

namespace {

struct Seen {
  QString title;
  QString startDir;
  QString okText;
};

void clickOk(QFileDialog* dlg) {
  auto* box = dlg->findChild<QDialogButtonBox*>();
  ASSERT_NE(box, nullptr);
  for (QAbstractButton* b : box->buttons())
    if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) return b->click();
  FAIL() << "no OK button";
}

// Runs Execute with `act` applied to the dialog once it is on screen.
bool run(TDirDialog& dd, Seen* seen, const std::function<void(QFileDialog*)>& act) {
  auto c = QObject::connect(&dd, &TDirDialog::dialogCreated, [&](QFileDialog* dlg) {
    QTimer::singleShot(0, dlg, [=] {
      seen->title = dlg->windowTitle();
      seen->startDir = dlg->directory().absolutePath();
      if (auto* box = dlg->findChild<QDialogButtonBox*>())
        for (QAbstractButton* b : box->buttons())
          if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) seen->okText = b->text();
      act(dlg);
    });
    // A dialog that did not take the action must fail the test, not hang it.
    QTimer::singleShot(10000, dlg, [dlg] {
      ADD_FAILURE() << "the folder dialog was still open after 10 s";
      dlg->reject();
    });
  });
  const bool ok = dd.Execute();
  QObject::disconnect(c);
  return ok;
}

class DirDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir(tmp.path()).mkpath(QStringLiteral("Pg"));
    QDir(tmp.path()).mkpath(QStringLiteral("媒体/バックアップ"));
    pg = tmp.filePath(QStringLiteral("Pg"));
    target = tmp.filePath(QStringLiteral("媒体/バックアップ"));
    dd.setProgramDir(pg);
  }
  QTemporaryDir tmp;
  QString pg, target;
  TDirDialog dd;
};

}  // namespace

TEST_F(DirDialog, ConfirmedFolderComesBackWithoutTrailingSeparator) {
  dd.InitialDir = tmp.filePath(QStringLiteral("媒体"));
  Seen seen;
  const bool ok = run(dd, &seen, [&](QFileDialog* dlg) {
    dlg->setDirectory(target + QStringLiteral("/"));
    clickOk(dlg);
  });
  ASSERT_TRUE(ok);
  EXPECT_EQ(seen.title, QStringLiteral("フォルダの選択"));
  EXPECT_EQ(seen.startDir, tmp.filePath(QStringLiteral("媒体")));
  EXPECT_EQ(seen.okText, QStringLiteral("OK"));
  EXPECT_EQ(dd.GetDirectory(), target);
  EXPECT_EQ(QDir::currentPath(), pg) << "the program folder is current again";
}

TEST_F(DirDialog, SelectingASubfolderChoosesIt) {
  dd.InitialDir = tmp.filePath(QStringLiteral("媒体"));
  Seen seen;
  ASSERT_TRUE(run(dd, &seen, [&](QFileDialog* dlg) {
    dlg->selectFile(QStringLiteral("バックアップ"));
    clickOk(dlg);
  }));
  EXPECT_EQ(dd.GetDirectory(), target);
}

TEST_F(DirDialog, CancelKeepsThePreviousChoice) {
  // The working folder may be gone (each dialog leaves the program folder current, and a
  // program folder can vanish): the dialog must work all the same.
  {
    QTemporaryDir gone;
    QDir::setCurrent(gone.path());
  }
  Seen seen;
  ASSERT_TRUE(run(dd, &seen, [&](QFileDialog* dlg) {
    dlg->setDirectory(target);
    clickOk(dlg);
  }));
  EXPECT_FALSE(run(dd, &seen, [&](QFileDialog* dlg) {
    dlg->setDirectory(tmp.path());
    dlg->reject();
  }));
  EXPECT_EQ(dd.GetDirectory(), target);
}

TEST_F(DirDialog, WithoutAStartFolderItOpensTheLastChosenOrHomeNeverThePrograms) {
  const QString home = tmp.filePath(QStringLiteral("home"));
  QDir().mkpath(home);
  lumera::test::EnvVar homeEnv("HOME", QFile::encodeName(home));
  // Nothing chosen yet: the answer is the program folder, but the dialog does not open there.
  EXPECT_EQ(dd.GetDirectory(), pg);
  dd.InitialDir = tmp.filePath(QStringLiteral("ない"));
  Seen seen;
  EXPECT_FALSE(run(dd, &seen, [](QFileDialog* dlg) { dlg->reject(); }));
  EXPECT_EQ(seen.startDir, home);
  ASSERT_TRUE(run(dd, &seen, [&](QFileDialog* dlg) {
    dlg->setDirectory(target);
    clickOk(dlg);
  }));
  // The next dialog with an empty box, in any window of the program, goes on from there.
  TDirDialog next;
  next.setProgramDir(pg);
  EXPECT_FALSE(run(next, &seen, [](QFileDialog* dlg) { dlg->reject(); }));
  EXPECT_EQ(seen.startDir, target);
  // A chosen folder removed since.
  ASSERT_TRUE(QDir(target).removeRecursively());
  EXPECT_EQ(dd.GetDirectory(), pg);
  EXPECT_FALSE(run(next, &seen, [](QFileDialog* dlg) { dlg->reject(); }));
  EXPECT_EQ(seen.startDir, home);
}

TEST_F(DirDialog, SpeaksJapaneseOnceQtsTranslationsAreInstalled) {
  ASSERT_TRUE(lumera::ui::InstallJapaneseTranslations());
  QString cancel;
  Seen seen;
  EXPECT_FALSE(run(dd, &seen, [&](QFileDialog* dlg) {
    if (auto* box = dlg->findChild<QDialogButtonBox*>())
      if (QAbstractButton* b = box->button(QDialogButtonBox::Cancel)) cancel = b->text();
    dlg->reject();
  }));
  EXPECT_EQ(cancel, QStringLiteral("キャンセル"));
}
