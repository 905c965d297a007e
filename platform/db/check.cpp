// Checks and repairs of a table: integrity, structure, texts over their limit, older forms.
#include "platform/db/db.h"

#include <QFile>
#include <QFileInfo>

#include "platform/db/folder.h"
#include "platform/db/lock.h"
#include "platform/db/server_location.h"
#include "platform/db/sqlite_file.h"

namespace lumera::db {

using namespace detail;

namespace {

// The condition under which a text of the field breaks its limit: its characters alone (each at
// most two bytes) clear most rows without counting bytes.
QString overLimitCondition(const Field& f) {
  return QStringLiteral("(length(%1) * 2 > %2 AND %3(%1) > %2)").arg(quoted(f.name)).arg(f.size).arg(QLatin1String(kLenFn));
}

QList<OverLimit> overLimitIn(FileDb& f, const TableDef& def) {
  QStringList cols;
  QList<const Field*> fields;
  for (const Field& fd : def.fields) {
    if (fd.kind != Kind::Text || fd.size <= 0) continue;
    const QString cond = overLimitCondition(fd);
    cols << QStringLiteral("count(CASE WHEN %1 THEN 1 END)").arg(cond)
         << QStringLiteral("max(CASE WHEN %1 THEN %2(%3) END)").arg(cond, QLatin1String(kLenFn), quoted(fd.name));
    fields << &fd;
  }
  QList<OverLimit> out;
  if (cols.isEmpty()) return out;
  sqlite3_stmt* st = nullptr;
  const QByteArray sql = QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QLatin1Char(',')), quoted(def.name)).toUtf8();
  int rc = sqlite3_prepare_v2(f.handle(), sql.constData(), int(sql.size()), &st, nullptr);
  if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW)
    for (int i = 0; i < fields.size(); ++i)
      if (const int rows = sqlite3_column_int(st, 2 * i); rows > 0)
        out << OverLimit{fields[i]->name, fields[i]->size, rows, sqlite3_column_int(st, 2 * i + 1)};
  sqlite3_finalize(st);
  if (rc != SQLITE_ROW) throw Error(translate(f.handle(), rc, def.name));
  return out;
}

}  // namespace

QStringList detail::structureProblems(const TableDef& got, const TableDef& expected) {
  QStringList problems;
  if (got.fields.size() != expected.fields.size())
    problems << QStringLiteral("項目数が違います（%1、正しくは %2）").arg(got.fields.size()).arg(expected.fields.size());
  // NOT NULL is part of what is shown: a field that differs only there would otherwise read as the
  // same text twice.
  const auto shown = [](const Field& f) {
    return f.name + QLatin1Char(' ') + DeclaredType(f) + (f.required ? QStringLiteral(" NOT NULL") : QString());
  };
  for (int i = 0; i < qMin(got.fields.size(), expected.fields.size()); ++i) {
    const Field& a = got.fields[i];
    const Field& b = expected.fields[i];
    if (a.name != b.name || a.kind != b.kind || a.size != b.size || a.required != b.required)
      problems << QStringLiteral("%1 番目の項目が違います: %2（正しくは %3）").arg(i + 1).arg(shown(a), shown(b));
  }
  for (const Index& ix : expected.indexes) {
    bool found = false;
    for (const Index& g : got.indexes)
      found = found || (g.name.compare(ix.name, Qt::CaseInsensitive) == 0 && g.fields == ix.fields && g.unique == ix.unique);
    if (!found) problems << QStringLiteral("索引 %1 がないか、違います").arg(ix.name);
  }
  return problems;
}

QStringList Location::check(const QString& table, const TableDef* expected, QStringList* notes) const {
  if (onServer(table)) return serverCheck(*this, table, expected);
  QStringList problems;
  const QString path = filePath(table);
  if (path.isEmpty()) return {QStringLiteral("テーブル %1 がありません").arg(BaseName(table))};
  try {
    // Alone with the table, a journal left behind is a killed program's write, and opening the
    // table rolls it back; while others use it, a journal may be their live transaction.
    std::shared_ptr<TableLock> lock;
    bool alone = true;
    try {
      lock = TableLock::exclusive(dir_, table, 0);
    } catch (const Error&) {
      alone = false;
      lock = TableLock::shared(dir_, table);
    }
    const QString journal = path + QStringLiteral("-journal");
    const bool hotJournal = alone && QFileInfo(journal).size() > 0;
    auto f = openForReading(path);
    const QStringList ic = f->column(QStringLiteral("PRAGMA integrity_check"));
    if (ic != QStringList{QStringLiteral("ok")})
      problems << QStringLiteral("整合性エラー: %1").arg(ic.join(QStringLiteral("; ")));
    if (hotJournal && notes && QFileInfo(journal).size() <= 0)
      *notes << QStringLiteral("中断された書き込みを元に戻しました");
    // A journal still there after the read is no hot one (SQLite would have rolled it back):
    // empty, or left by a tool that keeps its journals. With the table ours alone and nobody's
    // transaction on it, it is debris.
    if (alone && QFileInfo::exists(journal) &&
        sqlite3_exec(f->handle(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK) {
      const bool removed = QFile::remove(journal);
      sqlite3_exec(f->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
      if (removed && notes) *notes << QStringLiteral("残っていたジャーナルファイルを削除しました");
    }
    if (!f->column(QStringLiteral("SELECT 1 FROM sqlite_master WHERE sql LIKE '%%1%' LIMIT 1").arg(QLatin1String(kLenFn))).isEmpty())
      problems << QStringLiteral("古い形式のテーブルです（lumeractl check --repair で新しい形式にします）");
    const TableDef got = readStructure(*f);
    for (const OverLimit& o : overLimitIn(*f, got))
      problems << QStringLiteral("「%1」が %2 バイトを超える行が %3 行あります（最長 %4 バイト。lumeractl check --repair で "
                                 "%2 バイトに切り詰めます）")
                      .arg(o.field).arg(o.limit).arg(o.rows).arg(o.longest);
    if (expected) problems << structureProblems(got, *expected);
  } catch (const Error& e) {
    problems << e.message();
  }
  return problems;
}

QList<OverLimit> Location::overLimit(const QString& table) const {
  // The server holds every write to the byte rule: no row there can break it.
  if (onServer(table)) {
    serverRequire(*this, table);
    return {};
  }
  const QString path = filePath(table);
  if (path.isEmpty()) missing(dir_, table);
  auto lock = TableLock::shared(dir_, table);
  auto f = openForReading(path);
  return overLimitIn(*f, readStructure(*f));
}

QList<OverLimit> Location::cutOverLimit(const QString& table) const {
  if (onServer(table)) return overLimit(table);
  const QString path = filePath(table);
  if (path.isEmpty()) missing(dir_, table);
  auto lock = TableLock::exclusive(dir_, table);
  FileDb f(path);
  f.exec(QStringLiteral("BEGIN IMMEDIATE"), table);
  try {
    const TableDef def = readStructure(f);
    const QList<OverLimit> over = overLimitIn(f, def);
    for (const OverLimit& o : over)
      f.exec(QStringLiteral("UPDATE %1 SET %2 = %3(%2, %4) WHERE %5")
                 .arg(quoted(def.name), quoted(o.field), QLatin1String(kLeftFn))
                 .arg(o.limit)
                 .arg(overLimitCondition(Field{o.field, Kind::Text, o.limit})),
             table);
    f.exec(QStringLiteral("COMMIT"), table);
    return over;
  } catch (...) {
    sqlite3_exec(f.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

bool Location::needsUpgrade(const QString& table) const {
  // The older form is one of table files only.
  if (onServer(table)) {
    serverRequire(*this, table);
    return false;
  }
  const QString path = filePath(table);
  if (path.isEmpty()) missing(dir_, table);
  auto lock = TableLock::shared(dir_, table);
  FileDb f(path, true);
  return !f.column(QStringLiteral("SELECT 1 FROM sqlite_master WHERE sql LIKE '%%1%' LIMIT 1").arg(QLatin1String(kLenFn))).isEmpty();
}

void Location::upgrade(const QString& table) const {
  if (onServer(table)) return serverRequire(*this, table);
  const QString path = filePath(table);
  if (path.isEmpty()) missing(dir_, table);
  auto lock = TableLock::exclusive(dir_, table);
  const QString name = QFileInfo(path).completeBaseName();
  const QString tmp = tempPathIn(dir_, name);
  try {
    {
      FileDb f(tmp, false, true);
      buildCopy(f, path, table, name, false);
    }
    syncFile(tmp);
    if (!renameFile(tmp, path))
      throw Error(QStringLiteral("テーブル %1 を置き換えられません: %2").arg(name, QString::fromLocal8Bit(strerror(errno))));
    syncDir(dir_);
  } catch (...) {
    removeFileAndJournal(tmp);
    throw;
  }
}

}  // namespace lumera::db
