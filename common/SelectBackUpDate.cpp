#include "common/SelectBackUpDate.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <functional>

#include <signal.h>
#include <unistd.h>

#include "common/CommonFunc.h"
#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/comDir.h"
#include "platform/db/db.h"
#include "platform/lha/lha.h"

namespace lumera {

namespace {

// The busy cursor while an archive is written or read, when there is a window to show it.
class BusyCursor {
 public:
  explicit BusyCursor(QWidget* w) : on_(w != nullptr) {
    if (on_) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~BusyCursor() {
    if (on_) QApplication::restoreOverrideCursor();
  }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  bool on_;
};

}  // namespace

QString AutoBackupFileName(const QDate& Date, const QString& Kind) {
  return QStringLiteral("LM") + Date.toString(QStringLiteral("yyyyMMdd")) + Kind + QStringLiteral(".lzh");
}

QString BackupLoadFailure(const QString& Error) {
  // Every "in use" text of the suite (table locks, the engine's busy answer, plans being edited)
  // ends its sentence so.
  if (Error.contains(QStringLiteral("使用中です"))) return Error;
  return QStringLiteral("指定のフォルダにバックアップファイルがない可能性があります。") + QLatin1Char('\r') +
         QStringLiteral("正しいバックアップ先を指定してください。") + QStringLiteral("\r\r[") + Error + QLatin1Char(']');
}

QString ArchiverNumberText(int Number, const QString& Detail) {
  QString meaning = lha::archiverErrorText(Number);
  if (meaning.endsWith(QChar(0x3002))) meaning.chop(1);  // 。
  if (!Detail.isEmpty()) meaning += QStringLiteral("：") + Detail;
  return QString::number(Number) + QStringLiteral("（") + meaning + QStringLiteral("）");
}

int PackArchive(QWidget* Window, const QString& ArchivePath, const QStringList& Masks, QString* Detail) {
  BusyCursor busy(Window);
  if (Detail) Detail->clear();
  QString folder;
  QStringList names;
  for (const QString& mask : Masks) {
    const QFileInfo fi(mask);
    const QString dir = QDir::cleanPath(fi.path());
    if (folder.isEmpty()) folder = dir;
    // Members carry bare file names, so one archive is made from one folder.
    if (dir != folder) {
      if (Detail) *Detail = mask;
      return lha::kLhaBadFileName;
    }
    QString pattern = fi.fileName();
    QStringList filters{pattern};
    // "*.*" means every name, with or without an extension.
    if (pattern.endsWith(QStringLiteral(".*"))) filters << pattern.left(pattern.size() - 2);
    // Names starting with "." (the engine's lock folder and temporary files) are no tables.
    // A folder whose tables a ward keeps is read through its alias: the files there are not them.
    const db::Location where = FolderLocation(dir);
    QStringList found;
    if (where.server()) {
      for (const QString& t : where.tables())
        if (QDir::match(filters, t + QStringLiteral(".db"))) found << t + QStringLiteral(".db");
      std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    } else {
      found = QDir(dir).entryList(filters, QDir::Files, QDir::Name | QDir::IgnoreCase);
    }
    for (const QString& n : found)
      // Table files only: a journal beside a table is another program's transaction at work.
      if (n.endsWith(QLatin1String(".db"), Qt::CaseInsensitive) && !names.contains(n)) names << n;
  }
  return PackTables(Window, ArchivePath, FolderLocation(folder), names, Detail);
}

int PackAliasTables(QWidget* Window, const QString& ArchivePath, const QString& Alias, const QStringList& Prefixes,
                    QString* Detail, db::WardSnapshot* Snapshot) {
  if (Detail) Detail->clear();
  // The alias's location, whichever keeps its tables: a ward's are on its server.
  const db::Location location = AliasLocation(Alias);
  if (Snapshot && !(location.server() && Snapshot->covers(*location.server()))) Snapshot = nullptr;
  QStringList tables;
  if (Snapshot) {
    // The ward's tables as the view has them (a plan saved since is not in it), the folder's own.
    tables = db::Location(location.dir()).tables();
    tables.erase(std::remove_if(tables.begin(), tables.end(), [&](const QString& t) { return location.onServer(t); }), tables.end());
    for (const QString& t : Snapshot->tables())
      if (location.server()->shared(t)) tables << t;
  } else {
    tables = location.tables();
  }
  QStringList names;
  for (const QString& t : tables)
    for (const QString& p : Prefixes)
      if (t.startsWith(p, Qt::CaseInsensitive)) {
        names << t + QStringLiteral(".db");
        break;
      }
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  return PackTables(Window, ArchivePath, location, names, Detail, Snapshot);
}

int PackTables(QWidget* Window, const QString& ArchivePath, const db::Location& location, const QStringList& names,
               QString* Detail, db::WardSnapshot* Snapshot) {
  if (Snapshot && !(location.server() && Snapshot->covers(*location.server()))) Snapshot = nullptr;
  BusyCursor busy(Window);
  if (Detail) Detail->clear();
  // Each table is copied in one read transaction under its lock, never as the bytes of a file
  // that a writer may be changing; a plan's tables are copied together, so that the archive
  // holds each plan as it was at one moment.
  QList<lha::MemberGroup> groups;
  QHash<QString, qsizetype> planGroup;
  for (const QString& n : names) {
    const QString id = PlanIDOfTable(n);
    if (!id.isEmpty() && planGroup.contains(id)) continue;
    QStringList members{n};
    if (!id.isEmpty()) {
      members.clear();
      for (const QString& t : PlanTableNames(id)) {
        for (const QString& have : names)
          if (have.compare(t, Qt::CaseInsensitive) == 0) members << have;
      }
      planGroup.insert(id, groups.size());
    }
    groups.append(lha::MemberGroup{members, [location, members, Snapshot](QList<lha::MemberData>* data, QString* detail) {
                                     try {
                                       // The ward's tables from the view when there is one; the
                                       // folder's (and without a view, all) as they are now.
                                       QStringList here;
                                       for (const QString& m : members)
                                         if (!Snapshot || !location.onServer(m)) here << m;
                                       const QList<QByteArray> copies = here.isEmpty() ? QList<QByteArray>() : location.snapshot(here);
                                       qsizetype next = 0;
                                       for (int i = 0; i < members.size(); ++i) {
                                         const bool fromView = Snapshot && location.onServer(members[i]);
                                         // A table of the server has no file: it is as of the
                                         // view, or of now.
                                         const QFileInfo fi(location.dir() + QLatin1Char('/') + members[i]);
                                         const qint64 time = fromView ? Snapshot->taken().toSecsSinceEpoch()
                                                             : location.onServer(members[i]) || !fi.exists()
                                                                 ? QDateTime::currentSecsSinceEpoch()
                                                                 : fi.lastModified().toSecsSinceEpoch();
                                         data->append(lha::MemberData{fromView ? Snapshot->tableFile(members[i]) : copies[next++], time, {}});
                                       }
                                       return int(lha::kLhaOk);
                                     } catch (const db::Error& e) {
                                       *detail = e.message();
                                       return int(lha::kLhaInputUnreadable);
                                     }
                                   }});
  }
  const int n = lha::PackArchive(ArchivePath, groups, Detail);
  // A path says nothing the user needs beyond the file's name.
  if (n != 0 && Detail && QFileInfo(*Detail).isAbsolute()) *Detail = QFileInfo(*Detail).fileName();
  return n;
}

namespace {

// The unpacking both forms of the error text share: the archiver number (0, -1 for a failure
// of our own with its text in *Other) and what it concerns, for the caller to word.
int unpack(QWidget* Window, const QString& ArchivePath, const QString& Folder, QString* Detail, QString* Other) {
  BusyCursor busy(Window);
  try {
    TLCDir().ClearDir(Folder);
    if (!QDir().mkpath(Folder)) {
      *Other = QStringLiteral("フォルダを作成できません: ") + Folder;
      return -1;
    }
    const int n = lha::ExtractArchive(ArchivePath, Folder, Detail);
    // The archive's own path adds nothing to what the user chose; a member's name does.
    if (n != 0 && QFileInfo(*Detail) == QFileInfo(ArchivePath)) Detail->clear();
    return n;
  } catch (const std::exception& e) {
    *Other = QString::fromUtf8(e.what());
    return -1;
  }
}

}  // namespace

int ExtractArchive(QWidget* Window, const QString& ArchivePath, const QString& Folder, QString& ErrText) {
  ErrText.clear();
  QString detail, other;
  const int n = unpack(Window, ArchivePath, Folder, &detail, &other);
  if (n == -1)
    ErrText = other;
  else if (n != 0)
    ErrText = QStringLiteral("マスタ解凍エラー：") + ArchiverNumberText(n, detail) + QLatin1Char('\n') +
              QStringLiteral("処理を中止します。");
  return n;
}

QStringList SweepInterruptedWork() {
  QStringList lines;
  for (const QString& alias : {ConstDef::kAliasLumera, ConstDef::kAliasKango}) {
    try {
      const db::Location loc = AliasLocation(alias);
      for (const QString& l : loc.recover()) lines << alias + QStringLiteral(": ") + l;
      for (const QString& t : loc.removeStaleTempFiles())
        lines << alias + QStringLiteral(": 中断された書き込みの一時ファイルを削除しました: ") + t;
    } catch (const db::Error&) {
      // An alias that does not resolve has nothing to sweep; the programs report it themselves.
    }
  }
  TLCDir dirs;
  QString backupDir, workDir;
  if (dirs.GetBackupDir(backupDir) == 0) {
    QStringList removed;
    lha::RemoveStaleArchiveTemps(backupDir, &removed);
    for (const QString& r : removed) lines << QStringLiteral("中断されたバックアップの一時ファイルを削除しました: ") + r;
    lines << lha::RecoverExtractions(backupDir);
  }
  if (dirs.GetWorkDir(workDir) == 0) {
    lines << lha::RecoverExtractions(workDir);
    for (const QString& r : RemoveOrphanedRestoreFolders(workDir))
      lines << QStringLiteral("中断された回復の展開フォルダを削除しました: ") + r;
  }
  return lines;
}

namespace {

// Private extraction folders in the work folder: ".lumera-restore-<pid>-XXXXXX".
const QString kPrivatePrefix = QStringLiteral(".lumera-restore-");

// The day archive FileName of the backup folder unpacked into Target (made by Prepare once the
// archive is found). 0, or -1 with ErrText in the forms ExtractAutoBackupFile gives.
int extractDay(QWidget* Window, const QString& FileName, const std::function<QString(const QString& WorkDir)>& Prepare,
               QString& ErrText) {
  TLCDir dirs;
  QString backupDir, workDir;
  if (dirs.GetBackupDir(backupDir) != 0 || dirs.GetWorkDir(workDir) != 0) {
    ErrText = dirs.ErrMsg;
    return -1;
  }
  const QString path = backupDir + QLatin1Char('/') + FileName;
  const QString stop = QLatin1Char('\n') + QStringLiteral("処理を中止します。");
  const QFileInfo archive(path);
  if (FileName.isEmpty() || !archive.exists()) {
    ErrText = QStringLiteral("ファイルがありません。：") + path + stop;
    return -1;
  }
  // Something is there under the archive's name, but no archive: saying it is missing would send
  // the user looking for a file that is in plain sight.
  if (!archive.isFile()) {
    ErrText = QStringLiteral("通常のファイルではありません（フォルダまたは特殊なファイルです）。：") + path + stop;
    return -1;
  }
  const QString target = Prepare(workDir);
  if (target.isEmpty()) {
    ErrText = QStringLiteral("展開先のフォルダを作成できません：") + workDir + stop;
    return -1;
  }
  QString detail, other;
  const int n = unpack(Window, path, target, &detail, &other);
  if (n == -1) {
    ErrText = other;
    return -1;
  }
  if (n != 0) {
    // The number on its line, what it means (and which member) in brackets below it.
    QString meaning = lha::archiverErrorText(n);
    if (meaning.endsWith(QChar(0x3002))) meaning.chop(1);  // 。
    if (!detail.isEmpty()) meaning += QStringLiteral("：") + detail;
    ErrText = QStringLiteral("マスタ解凍エラー：") + QString::number(n) + QLatin1Char('\n') + QLatin1Char('[') + meaning +
              QLatin1Char(']') + QLatin1Char('\n') + stop;
    return -1;
  }
  return 0;
}

}  // namespace

int ExtractAutoBackupFile(QWidget* Window, const QString& FileName, QString& WorkDir, QString& ErrText) {
  ErrText.clear();
  WorkDir.clear();
  QString work;
  if (extractDay(Window, FileName, [&](const QString& w) { return work = w; }, ErrText) != 0) return -1;
  WorkDir = work;
  return 0;
}

int ExtractAutoBackupPrivate(QWidget* Window, const QString& FileName, std::unique_ptr<QTemporaryDir>& Folder,
                             QString& ErrText) {
  ErrText.clear();
  Folder.reset();
  std::unique_ptr<QTemporaryDir> dir;
  auto prepare = [&](const QString& work) -> QString {
    if (!QDir().mkpath(work)) return {};
    dir = std::make_unique<QTemporaryDir>(QDir(work).filePath(kPrivatePrefix + QString::number(::getpid()) +
                                                               QStringLiteral("-XXXXXX")));
    return dir->isValid() ? dir->path() : QString();
  };
  if (extractDay(Window, FileName, prepare, ErrText) != 0) return -1;
  Folder = std::move(dir);
  return 0;
}

QStringList RemoveOrphanedRestoreFolders(const QString& WorkDir) {
  QStringList removed;
  static const QRegularExpression re(QStringLiteral("^\\.lumera-restore-(\\d+)-[A-Za-z0-9]{6}$"));
  const QFileInfoList dirs = QDir(WorkDir).entryInfoList({kPrivatePrefix + QLatin1Char('*')},
                                                         QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
  for (const QFileInfo& d : dirs) {
    const auto m = re.match(d.fileName());
    if (!m.hasMatch()) continue;
    const pid_t pid = pid_t(m.captured(1).toLongLong());
    if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;  // still in use
    if (QDir(d.filePath()).removeRecursively()) removed << d.filePath();
  }
  return removed;
}

int ExtractAutoBackup(QWidget* Parent, const QString& Kind, QString& WorkDir, QString& ErrText) {
  ErrText.clear();
  WorkDir.clear();
  QString fileName;
  {
    TFormSelectBackupDate form(Parent);
    if (form.ListBackupDates(Kind) != 0) {
      ErrText = form.ErrMsg;
      return -1;
    }
    if (form.exec() != QDialog::Accepted) return 1;
    fileName = form.GetBackupFileName();
    // A choice confirmed without a day (no archive listed) names no file: that is said as for a
    // missing archive below, not passed over in silence.
    if (fileName.isEmpty() && !form.ErrMsg.isEmpty()) {
      ErrText = form.ErrMsg;
      return -1;
    }
  }
  return ExtractAutoBackupFile(Parent, fileName, WorkDir, ErrText);
}

// ---------------------------------------------------------------------------------------------

TFormSelectBackupDate::TFormSelectBackupDate(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
  setObjectName(QStringLiteral("FormSelectBackupDate"));
  setWindowTitle(QStringLiteral("Lumera ") + QStringLiteral("データ管理/回復元の自動バックアップ日付選択"));

  Label1 = new QLabel(QStringLiteral("システム終了時に自動バックアップした日付です。"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label2 = new QLabel(QStringLiteral("回復する日付を選択してください。"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  ListBoxDate = new QListWidget(this);
  ListBoxDate->setObjectName(QStringLiteral("ListBoxDate"));
  ListBoxDate->setSelectionMode(QAbstractItemView::SingleSelection);
  ListBoxDate->setMinimumSize(QSize(240, 220));
  QFont lf = ListBoxDate->font();
  lf.setPointSizeF(lf.pointSizeF() * 1.15);
  ListBoxDate->setFont(lf);

  BitBtnSelect = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("選択"), this);
  BitBtnSelect->setObjectName(QStringLiteral("BitBtnSelect"));
  BitBtnSelect->setDefault(true);
  BitBtnSelect->setAutoDefault(true);
  BitBtnCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("閉じる"), this);
  BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
  BitBtnCancel->setAutoDefault(false);
  for (QPushButton* b : {BitBtnSelect, BitBtnCancel}) b->setMinimumSize(QSize(100, 32));

  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addWidget(Label1);
  texts->addWidget(Label2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtnSelect);
  buttons->addWidget(BitBtnCancel);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(18, 16, 18, 14);
  lay->setSpacing(10);
  lay->addLayout(texts);
  lay->addWidget(ListBoxDate, 1);
  lay->addLayout(buttons);

  // Wide enough for the caption: window managers cut a long title in the middle, and this one
  // says which restore the day is for. Beside the title go the icon and three buttons.
  QFont titleFont = font();
  titleFont.setBold(true);
  setMinimumWidth(QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + 170);

  connect(BitBtnSelect, &QPushButton::clicked, this, &QDialog::accept);
  connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ListBoxDate, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

int TFormSelectBackupDate::ListBackupDates(const QString& Kind) {
  ErrMsg.clear();
  kind_ = Kind;
  ListBoxDate->clear();
  TLCDir dirs;
  QString folder;
  if (dirs.GetBackupDir(folder) != 0) {
    ErrMsg = dirs.ErrMsg;
    return -1;
  }
  // Exact case: the names are rebuilt from the date, and must name the same file again.
  const QStringList files = QDir(folder).entryList({QStringLiteral("LM*") + Kind + QStringLiteral(".lzh")},
                                                   QDir::Files | QDir::CaseSensitive);
  QStringList dates;
  for (const QString& f : files)
    dates << f.mid(2, 4) + QLatin1Char('/') + f.mid(6, 2) + QLatin1Char('/') + f.mid(8, 2);
  std::sort(dates.begin(), dates.end());
  for (auto it = dates.crbegin(); it != dates.crend(); ++it) ListBoxDate->addItem(*it);
  if (ListBoxDate->count() > 0) ListBoxDate->setCurrentRow(0);
  return 0;
}

QString TFormSelectBackupDate::GetBackupFileName() {
  const QString text = GetBackupDate();
  if (text.isEmpty()) return {};
  const QDate d = QDate::fromString(text, QStringLiteral("yyyy/MM/dd"));
  if (!d.isValid()) {
    ErrMsg = QStringLiteral("「%1」は日付として読めません。").arg(text);
    return {};
  }
  return AutoBackupFileName(d, kind_);
}

QString TFormSelectBackupDate::GetBackupDate() const {
  const QListWidgetItem* item = ListBoxDate->currentItem();
  if (!item || !item->isSelected()) return {};
  return item->text();
}

}  // namespace lumera
