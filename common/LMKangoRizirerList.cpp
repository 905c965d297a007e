#include "common/LMKangoRizirerList.h"

#include "common/LM_KKBKUP.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

#include <cerrno>

#include <signal.h>
#include <unistd.h>

#include "common/CommonFunc.h"
#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/LMKangoRizirer.h"
#include "common/Schemas.h"
#include "platform/text/sjis.h"

namespace lumera {

namespace {

const QString kList = QStringLiteral("WK_看護計画一覧");
const QString kPrintInfo = QStringLiteral("WP_INFO_看護計画一覧");

// The fields a search may name: the texts of the list table.
const QStringList& searchableFields() {
  static const QStringList f = {QStringLiteral("TableName"),  QStringLiteral("KanjaCD"), QStringLiteral("Path"),
                                QStringLiteral("KanjaName"),  QStringLiteral("SakuseiSha"),
                                QStringLiteral("KoshinSha"),  QStringLiteral("Doctor"),  QStringLiteral("Nurse"),
                                QStringLiteral("KanjaName2")};
  return f;
}

QString q(const QString& ident) { return QLatin1Char('"') + QString(ident).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"'); }

// A header text cut to the list field's size; an empty text stays empty.
QVariant cut(const QVariant& v, int bytes) {
  if (v.isNull()) return QVariant();
  const QString s = v.toString();
  if (s.isEmpty()) return QVariant();
  return text::sjisLeft(s, bytes);
}

// Dates on or before the zero date are "not set" and are not shown.
QVariant shownDate(const QVariant& v) {
  if (!db::IsDateSet(v)) return QVariant();
  return v.typeId() == QMetaType::QDate ? v : QVariant(QDate::fromString(v.toString(), Qt::ISODate));
}

// 患者番号 → 氏名 of the whole patient master, read once: a list of thousands of plans must not
// look every patient up on its own. The first row of a number wins, as a lookup would find it.
QHash<QString, QString> patientNames() {
  db::Connection m(AliasLocation(ConstDef::kAliasLumera));
  const db::Rows r = m.query(QStringLiteral("SELECT \"患者番号\", \"氏名\" FROM \"M_患者情報\""));
  QHash<QString, QString> names;
  names.reserve(r.size());
  for (const QVariantList& row : r.data) {
    const QString cd = row[0].toString();
    if (!names.contains(cd)) names.insert(cd, row[1].toString());
  }
  return names;
}

// Private list folders are named "lumera-planlist-<pid>-XXXXXX" in the system's temporary folder.
const QString kPrivatePrefix = QStringLiteral("lumera-planlist-");

// Folders of lists whose program was killed: nothing else ever removes them.
void removeOrphanedLists(const QString& base) {
  static const QRegularExpression re(QStringLiteral("^lumera-planlist-(\\d+)-"));
  const QFileInfoList dirs =
      QDir(base).entryInfoList({kPrivatePrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
  for (const QFileInfo& d : dirs) {
    const auto m = re.match(d.fileName());
    if (!m.hasMatch() || d.ownerId() != ::getuid()) continue;
    const pid_t pid = pid_t(m.captured(1).toLongLong());
    if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    QDir(d.filePath()).removeRecursively();
  }
}

}  // namespace

// The list and its print row live in tables of their own for each list, in a private folder of
// this program: ticks set in one window are never changed by another program rebuilding its list,
// and a command-line run never touches what a window shows.
struct TLMKKList::Private {
  QTemporaryDir dir;
  db::Location location;
  std::unique_ptr<db::Connection> connection;

  Private()
      : dir(QDir::tempPath() + QLatin1Char('/') + kPrivatePrefix + QString::number(::getpid()) +
            QStringLiteral("-XXXXXX")) {}
  ~Private() { connection.reset(); }  // closed before the folder goes
};

TLMKKList::TLMKKList() = default;
TLMKKList::~TLMKKList() = default;

db::Connection& TLMKKList::own() {
  if (!private_) {
    removeOrphanedLists(QDir::tempPath());
    auto p = std::make_unique<Private>();
    if (!p->dir.isValid())
      throw db::Error(QStringLiteral("一覧用の作業フォルダを作成できません（%1）：%2").arg(QDir::tempPath(), p->dir.errorString()));
    p->location = db::Location(p->dir.path());
    for (const QString& t : {kList, kPrintInfo}) p->location.create(*Schemas::Find(t));
    p->connection = std::make_unique<db::Connection>(p->location);
    private_ = std::move(p);
  }
  return *private_->connection;
}

db::Rows TLMKKList::PrintInfo() {
  return own().query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(q(kPrintInfo)));
}

QString TLMKKList::SelectStatement() const {
  QString sql = QStringLiteral("SELECT * FROM ") + q(kList);
  if (!searchKey_.isEmpty()) sql += QStringLiteral(" WHERE instr(%1, ?) > 0").arg(q(searchField_));
  // Rows of the same path name keep the order of the build (sorted table names).
  return sql + QStringLiteral(" ORDER BY \"Path\" COLLATE CP932, rowid");
}

void TLMKKList::openSelect() {
  db::Rows rows = searchKey_.isEmpty() ? own().query(SelectStatement())
                                       : own().query(SelectStatement(), {searchKey_});
  select_ = std::move(rows);
}

int TLMKKList::MakeList(const QString& AliasName) {
  // None when the alias does not exist. The alias's location, not its folder: a ward's plans
  // are on its server.
  QString path, err;
  if (GetAliasPath(AliasName, path, err) != 0 || path.isEmpty()) return makeList(db::Location());
  db::Location source;
  try {
    source = AliasLocation(AliasName);
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
  return makeList(source);
}

int TLMKKList::makeList(const db::Location& source) {
  try {
    // A plan whose patient is not found lists without a name; so do all of them when the master
    // itself cannot be read, and the list says once why.
    QHash<QString, QString> kanja;
    KanjaErrMsg.clear();
    try {
      kanja = patientNames();
    } catch (const db::Error& e) {
      KanjaErrMsg = QStringLiteral("患者マスタを読めないため、患者名を表示できません：") + e.message();
    }
    // The plans' headers (a plan is four tables) with their first rows, each as it was or as it
    // is when a plan is saved meanwhile, one deleted meanwhile left out; sorted by name ignoring
    // case, then listed in one go.
    static const QStringList kFields = {QStringLiteral("説明"),     QStringLiteral("作成者名"),
                                        QStringLiteral("作成日"),   QStringLiteral("更新者名"),
                                        QStringLiteral("更新日"),   QStringLiteral("医師名"),
                                        QStringLiteral("ＮＳ名"),   QStringLiteral("入院日"),
                                        QStringLiteral("退院予定日"), QStringLiteral("退院日")};
    QList<std::pair<QString, QVariantList>> headers;
    if (source.isValid())
      for (auto& h : source.firstRowsOf(QString(), QStringLiteral("_H"), kFields))
        if (IsHeaderTable(h.first)) headers.append(std::move(h));
    std::sort(headers.begin(), headers.end(),
              [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });

    db::Connection& list = own();
    db::KeepAttached keep(list);
    db::Transaction tx(list);
    try {
      list.exec(QStringLiteral("DELETE FROM ") + q(kList));
      db::Statement ins(list, QStringLiteral("INSERT INTO %1 (\"TableName\", \"KanjaCD\", \"Path\", \"KanjaName\", "
                                             "\"SakuseiSha\", \"SakuseiBi\", \"KoshinSha\", \"KoshinBi\", \"Doctor\", "
                                             "\"Nurse\", \"NyuinBi\", \"TaiinYoteiBi\", \"TaiinBi\", \"SelectCheck\") "
                                             "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
                                  .arg(q(kList)));
      for (const auto& [name, h] : headers) {
        auto f = [&](int c) { return c < h.size() ? h[c] : QVariant(); };
        const QString cd = KanjaCDFromName(name);
        int i = 0;
        ins.bind(i++, text::sjisLeft(name, 20));
        ins.bind(i++, text::sjisLeft(cd, 10));
        ins.bind(i++, cut(f(0), 40));
        ins.bind(i++, cut(kanja.value(cd), 40));
        ins.bind(i++, cut(f(1), 40));
        ins.bind(i++, shownDate(f(2)));
        ins.bind(i++, cut(f(3), 40));
        ins.bind(i++, shownDate(f(4)));
        ins.bind(i++, cut(f(5), 40));
        ins.bind(i++, cut(f(6), 40));
        ins.bind(i++, shownDate(f(7)));
        ins.bind(i++, shownDate(f(8)));
        ins.bind(i++, shownDate(f(9)));
        ins.bind(i++, true);
        ins.execute();
      }
    } catch (...) {
      // The rows added before the failure stay in the list.
      tx.commit();
      throw;
    }
    tx.commit();
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
  try {
    openSelect();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMKKList::ClearList() { return makeList(db::Location()); }

int TLMKKList::MakeListKango() { return MakeList(ConstDef::kAliasKango); }

int TLMKKList::MakeListBKUP(const QString& Folder) {
  QString err;
  if (SetAliasPath(ConstDef::kAliasKangoBkup, Folder, err) != 0) {
    ErrMsg = err;
    return -1;
  }
  // A backup killed in the folder is finished first, so that the list shows each plan as the
  // restore will take it, not a header its other tables have left behind.
  if (QFileInfo(Folder).isDir()) RecoverPlanFolder(Folder);
  // The folder itself, not the alias read back: another program may point it elsewhere.
  return makeList(QFileInfo(Folder).isDir() ? db::Location(Folder) : db::Location());
}

int TLMKKList::SearchList(const QString& FieldName, const QString& Key) {
  if (!Key.isEmpty() && !searchableFields().contains(FieldName)) {
    ErrMsg = QStringLiteral("検索できない項目です: ") + FieldName;
    return -1;
  }
  const QString oldField = searchField_, oldKey = searchKey_;
  searchField_ = FieldName;
  searchKey_ = Key;
  try {
    openSelect();
    return 0;
  } catch (const db::Error& e) {
    searchField_ = oldField;
    searchKey_ = oldKey;
    ErrMsg = e.message();
    return -1;
  }
}

int TLMKKList::SetPrintInfo(const QString& Condition) {
  try {
    db::Transaction tx(own());
    own().exec(QStringLiteral("DELETE FROM ") + q(kPrintInfo));
    own().exec(QStringLiteral("INSERT INTO %1 (\"KensakuJoken\", \"ExecDate\") VALUES (?, ?)").arg(q(kPrintInfo)),
                 {Condition, QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"))});
    tx.commit();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMKKList::CountSelectedPlans(bool Flag) {
  try {
    const db::Rows r =
        own().query(QStringLiteral("SELECT  Count(*) FROM %1  WHERE \"SelectCheck\"=?").arg(q(kList)), {Flag});
    if (r.isEmpty()) {
      ErrMsg = QStringLiteral("選択件数取得エラー");
      return -1;
    }
    return int(r.value(0, 0).toLongLong());
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMKKList::GetSelectedTableIDs(QStringList& List, bool Flag) {
  try {
    const db::Rows r = own().query(
        QStringLiteral("SELECT \"TableName\", \"KanjaCD\", \"KanjaName\", \"Path\" FROM %1  WHERE \"SelectCheck\"=? "
                       "ORDER BY rowid")
            .arg(q(kList)),
        {Flag});
    for (const QVariantList& row : r.data) List << TableIDFromName(row[0].toString());
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMKKList::SetSelectCheck(const QString& TableName, bool Flag) {
  try {
    own().exec(QStringLiteral("UPDATE %1 SET \"SelectCheck\" = ? WHERE \"TableName\" = ?").arg(q(kList)),
                 {Flag, TableName});
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMKKList::SetAllSelectChecks(bool Flag) {
  try {
    own().exec(QStringLiteral("UPDATE %1 SET \"SelectCheck\" = ?").arg(q(kList)), {Flag});
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMKKList::SelectOnly(const QStringList& TableIDs) {
  try {
    db::Transaction tx(own());
    own().exec(QStringLiteral("UPDATE %1 SET \"SelectCheck\" = ?").arg(q(kList)), {false});
    db::Statement st(own(), QStringLiteral("UPDATE %1 SET \"SelectCheck\" = ? WHERE \"TableName\" = ?").arg(q(kList)));
    for (const QString& id : TableIDs) {
      st.bind(0, true);
      st.bind(1, db::BaseName(MakeTableNameH(id)));
      st.execute();
    }
    tx.commit();
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMKKList::CheckRestoreConflicts(QStringList& ConflictList, QStringList& FreeList) {
  try {
    const db::Location live = AliasLocation(ConstDef::kAliasKango);
    db::Connection reader(live);
    const db::Rows r = own().query(
        QStringLiteral("SELECT \"TableName\", \"Path\" FROM %1 WHERE \"SelectCheck\"=? ORDER BY rowid").arg(q(kList)),
        {true});
    for (const QVariantList& row : r.data) {
      const QString name = row[0].toString();
      const QString id = TableIDFromName(name);
      if (!live.exists(name)) {
        FreeList << id;
        continue;
      }
      const db::Rows h = reader.query(QStringLiteral("SELECT \"説明\" FROM %1 LIMIT 1").arg(q(name)));
      const QString livePath = h.isEmpty() ? QString() : h.value(0, 0).toString();
      if (livePath == row[1].toString())
        FreeList << id;
      else
        ConflictList << id + QLatin1Char('=') + livePath + QStringLiteral("【】") + row[1].toString();
    }
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

int TLMKKList::DeleteSelectedPlans() {
  QStringList ids;
  if (GetSelectedTableIDs(ids, true) != 0) return -1;
  std::unique_ptr<TLMKK> kk;
  try {
    kk = std::make_unique<TLMKK>();
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
  for (int i = 0; i < ids.size(); ++i) {
    kk->SetTableID(ids[i]);
    if (kk->DeleteOrg() != 0) {
      ErrMsg = kk->ErrMsg + QLatin1Char('\n') + QString::number(i + 1) + QStringLiteral("件目でエラー発生");
      return -1;
    }
    kk->ClearTableID();
    if (Progress && !Progress(i + 1, int(ids.size())) && i + 1 < ids.size()) {
      ErrMsg = PlanWorkStopped(i + 1);
      return -1;
    }
  }
  return 0;
}

int TLMKKList::BackupSelectedPlans(const QString& Folder) {
  QStringList ids;
  if (GetSelectedTableIDs(ids, true) != 0) return -1;
  return KKBackupPlans(ids, Folder, ErrMsg, Progress);
}

int TLMKKList::RestoreSelectedPlans(const QString& Folder) {
  QStringList ids;
  if (GetSelectedTableIDs(ids, true) != 0) return -1;
  return KKRestorePlans(ids, Folder, ErrMsg, Progress);
}

int TLMKKList::RestorePlans(const QString& Folder, const QStringList& IDs) {
  return KKRestorePlans(IDs, Folder, ErrMsg, Progress);
}

int TLMKKList::RestorePlansAsNew(const QString& Folder, const QStringList& IDs) {
  return KKRestorePlansAsNew(IDs, Folder, ErrMsg, Progress);
}

}  // namespace lumera
