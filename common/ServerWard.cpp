/*
 * Creates a ward schema on a server with the shared master tables, optionally filled from a demo
 * JSON resource, and copies masters and stored plans between a folder installation and a ward in
 * either direction. Tables travel as TableRows: readFolderTable and readServerTable select a
 * table's fields in key order, and insertRows or the SQLite inserts in ExportWard write them out
 * again. ImportToWard checks and holds the folders and reads everything first, then writes in one
 * server transaction after locking the master tables and refusing clashes found through identity
 * and identityOf. ExportWard reads the ward in one repeatable-read transaction before creating any
 * folder, and removes the folders it made when it fails.
 */
#include "common/ServerWard.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <functional>
#include <vector>

#include "common/CommonFunc.h"
#include "common/Schemas.h"
#include "platform/db/server.h"

// Q_INIT_RESOURCE cannot be used inside a namespace, so the demo resource is registered from this
// file-level helper that addDemo calls.
static void initWardDemoResource() { Q_INIT_RESOURCE(demo); }

namespace lumera {

namespace {

// A table belongs to the ward when its name has one of these three prefixes; WardTables filters
// the folder installation's tables with it.
bool shared(const QString& name) {
  return name.startsWith(QLatin1String("M_")) || name.startsWith(QLatin1String("D_")) ||
         name.startsWith(QLatin1String("S_"));
}

void createTable(db::ServerConnection& c, const db::TableDef& def) { db::CreateServerTable(c, def); }

// Builds numbered server placeholders, one per field: three fields give "$1,$2,$3", bound in order
// to values.
void insert(db::ServerConnection& c, const QString& table, const QStringList& fields, const QVariantList& values) {
  QStringList cols, ph;
  for (int i = 0; i < fields.size(); ++i) {
    cols << c.quote(fields.at(i));
    ph << QStringLiteral("$%1").arg(i + 1);
  }
  c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(c.table(table), cols.join(QLatin1Char(',')), ph.join(QLatin1Char(','))),
         values, table);
}

// The demo masters of a folder installation, from the same data.
void addDemo(db::ServerConnection& c, QStringList* log) {
  // Registering again on every call does no harm, and it ensures the resource path below resolves.
  initWardDemoResource();
  QFile f(QStringLiteral(":/demo/masters.json"));
  // The thrown error reaches CreateWard's catch before its commit, so no demo row stays.
  if (!f.open(QIODevice::ReadOnly)) throw db::Error(QStringLiteral("デモデータを読めません"));
  // Data that is not a JSON object gives an empty object, so every lookup below yields empty
  // strings or empty arrays.
  const QJsonObject demo = QJsonDocument::fromJson(f.readAll()).object();

  const QJsonObject h = demo[QStringLiteral("hospital")].toObject();
  insert(c, QStringLiteral("M_基本情報"), {QStringLiteral("病院名"), QStringLiteral("電話番号"), QStringLiteral("内線")},
         {h[QStringLiteral("病院名")].toString(), h[QStringLiteral("電話番号")].toString(), h[QStringLiteral("内線")].toString()});
  if (log) *log << QStringLiteral("デモ: 基本情報");

  const QJsonArray patients = demo[QStringLiteral("patients")].toArray();
  const QStringList patientFields = {QStringLiteral("患者番号"), QStringLiteral("氏名"),     QStringLiteral("カナ氏名"),
                                     QStringLiteral("性別"),     QStringLiteral("生年月日"), QStringLiteral("担当医師"),
                                     QStringLiteral("担当看護師")};
  for (const QJsonValue& v : patients) {
    const QJsonObject p = v.toObject();
    QVariantList vals;
    for (const QString& k : patientFields) {
      // The birth date is stored as a date; text that is not an ISO date gives an invalid QDate.
      if (k == QStringLiteral("生年月日"))
        vals << QDate::fromString(p[k].toString(), Qt::ISODate);
      else
        vals << p[k].toString();
    }
    insert(c, QStringLiteral("M_患者情報"), patientFields, vals);
  }
  if (log) *log << QStringLiteral("デモ: 患者 %1 名").arg(patients.size());

  const QJsonArray items = demo[QStringLiteral("items")].toArray();
  int order = 0;
  for (const QJsonValue& v : items) {
    const QJsonObject it = v.toObject();
    // The item number comes from the data, while the display order counts the items in file order
    // from 1, as a double.
    const int no = it[QStringLiteral("no")].toInt();
    insert(c, QStringLiteral("D_項目情報"), {QStringLiteral("項目番号"), QStringLiteral("表示順"), QStringLiteral("項目名称")},
           {no, double(++order), it[QStringLiteral("name")].toString()});
    // Details are numbered per item from 1, and k serves as both detail number and display order.
    int k = 0;
    for (const QJsonValue& dv : it[QStringLiteral("details")].toArray()) {
      const QJsonArray d = dv.toArray();
      ++k;
      insert(c, QStringLiteral("D_項目詳細"),
             {QStringLiteral("項目番号"), QStringLiteral("詳細番号"), QStringLiteral("表示順"), QStringLiteral("詳細名称"),
              QStringLiteral("患者向"), QStringLiteral("職員向"), QStringLiteral("画像番号1")},
             {no, k, k, d[0].toString(), d[1].toString(), d[2].toString(),
              d[3].toString().isEmpty() ? QVariant() : QVariant(d[3].toString())});
    }
  }
  if (log) *log << QStringLiteral("デモ: 看護項目 %1 件").arg(items.size());

  // Explanation codes are the text "1", "2", and so on in file order, with the same number as
  // display order.
  int code = 0;
  for (const QJsonValue& v : demo[QStringLiteral("dateExplanations")].toArray()) {
    ++code;
    insert(c, QStringLiteral("S_日付説明"), {QStringLiteral("説明コード"), QStringLiteral("説明"), QStringLiteral("表示順")},
           {QString::number(code), v.toString(), code});
  }
  if (log) *log << QStringLiteral("デモ: 日付説明 %1 件").arg(code);
}

// SQLite identifier quoting: embedded double quotes are doubled, so a"b becomes "a""b".
QString sqliteName(const QString& name) {
  QString q = name;
  q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

// A table's rows in its key's order (as stored where it has none), its fields in stored order.
struct TableRows {
  // The structure the rows were read with; each row's values follow def.fields in order.
  db::TableDef def;
  QList<QVariantList> rows;
};

// The quote function picks the dialect: sqliteName for a folder, the connection's quote for the
// server.
QString fieldList(const db::TableDef& def, const std::function<QString(const QString&)>& quote) {
  QStringList f;
  for (const db::Field& field : def.fields) f << quote(field.name);
  return f.join(QStringLiteral(", "));
}

// Without a key the result is empty, so the query has no ORDER BY and rows come as the engine
// stores them.
QString keyOrder(const db::TableDef& def, const std::function<QString(const QString&)>& quote) {
  const db::Index* key = def.key();
  if (!key) return {};
  QStringList f;
  for (const QString& name : key->fields) f << quote(name);
  return QStringLiteral(" ORDER BY ") + f.join(QStringLiteral(", "));
}

TableRows readFolderTable(db::Connection& c, const db::TableDef& def) {
  const auto q = [](const QString& n) { return sqliteName(n); };
  TableRows t{def, {}};
  // Reads the table through the same structure definition the server side uses, so both row lists
  // have the same column order.
  t.rows = c.query(QStringLiteral("SELECT %1 FROM %2%3").arg(fieldList(def, q), sqliteName(def.name), keyOrder(def, q))).data;
  return t;
}

TableRows readServerTable(db::ServerConnection& c, const db::TableDef& def) {
  const auto q = [&c](const QString& n) { return c.quote(n); };
  TableRows t{def, {}};
  // The table name is passed along with the query, as with every server call in this file.
  t.rows = c.query(QStringLiteral("SELECT %1 FROM %2%3").arg(fieldList(def, q), c.table(def.name), keyOrder(def, q)), {}, def.name).data;
  return t;
}

void insertRows(db::ServerConnection& c, const TableRows& t) { db::InsertServerRows(c, t.def, t.rows); }

// Any server table whose name yields a plan ID is taken as part of a stored plan.
bool isPlanOnServer(const QString& table) { return !PlanIDOfTable(table).isEmpty(); }

// What makes a master row the same row in two places: its key without the display order (a care
// item is its number wherever it is shown), and for the patient master (which has no key) the
// patient number. Empty for the hospital's one-row information.
QStringList identity(const db::TableDef& def) {
  if (const db::Index* key = def.key()) {
    QStringList fields = key->fields;
    // Display order is dropped only from keys of more than one field: (項目番号, 表示順) becomes (項目番号),
    // while a key of display order alone is kept.
    if (fields.size() > 1) fields.removeAll(QStringLiteral("表示順"));
    return fields;
  }
  // A keyless table with a patient number is identified by it; any other keyless table gets an
  // empty identity.
  if (def.fieldIndex(QStringLiteral("患者番号")) >= 0) return {QStringLiteral("患者番号")};
  return {};
}

// The identity of a row as a nurse would read it in a message: "項目番号=3, 詳細番号=1".
QString identityText(const db::TableDef& def, const QVariantList& row) {
  QStringList parts;
  for (const QString& name : identity(def)) {
    const QVariant v = row.at(def.fieldIndex(name));
    // Dates are written as ISO text so the message reads the same from either engine.
    parts << name + QLatin1Char('=') + (v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString());
  }
  return parts.join(QStringLiteral(", "));
}

// Numbers compare by value whichever engine read them (a short comes back as an integer from
// one and may as a double from the other).
QString identityOf(const db::TableDef& def, const QVariantList& row) {
  QStringList parts;
  for (const QString& name : identity(def)) {
    const QVariant v = row.at(def.fieldIndex(name));
    // A null gets a control character so it never matches an empty string.
    if (v.isNull())
      parts << QStringLiteral("\x01");
    else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
      parts << QString::number(v.toDouble(), 'g', 17);
    else if (v.typeId() == QMetaType::QDate)
      parts << v.toDate().toString(Qt::ISODate);
    else
      parts << v.toString();
  }
  // The unit separator keeps field boundaries apart, so ("1","23") and ("12","3") stay different.
  return parts.join(QChar(0x1f));
}

// The ward's rows that the installation brings again: refused by name, since which of the two
// is the right one only the ward's nurses can tell.
void refuseRowsOnServer(db::ServerConnection& c, const TableRows& incoming) {
  // Nothing arriving or nothing there means no collision, and the server is not queried for the
  // second case when the first holds.
  if (incoming.rows.isEmpty()) return;
  const TableRows there = readServerTable(c, incoming.def);
  if (there.rows.isEmpty()) return;
  // A table without identity cannot be merged row by row, so any existing row refuses the whole
  // import.
  if (identity(incoming.def).isEmpty())
    throw db::Error(QStringLiteral("サーバー %1 のワード %2 のテーブル %3 にはすでに行があります。何も書き込んでいません")
                        .arg(c.server(), c.ward(), incoming.def.name));
  QSet<QString> ids;
  // Each side computes identities with its own structure definition, which share field names, so
  // the same row matches whichever engine read it.
  for (const QVariantList& r : there.rows) ids.insert(identityOf(there.def, r));
  for (const QVariantList& r : incoming.rows)
    if (ids.contains(identityOf(incoming.def, r)))
      throw db::Error(QStringLiteral("サーバー %1 のワード %2 のテーブル %3 にはすでに %4 の行があります。何も書き込んでいません")
                          .arg(c.server(), c.ward(), incoming.def.name, identityText(incoming.def, r)));
}

QString planIdOf(const QString& table) { return PlanIDOfTable(table); }

}  // namespace

std::optional<db::TableDef> WardPlanTable(const QString& Table) {
  // A stored plan keeps on the server the form it has in a folder: the four tables of the same
  // names and structures (the plan templates'), with the same types and byte rules as every
  // other table of the ward, so that moving a plan either way is a copy of rows.
  const QString name = db::BaseName(Table);
  // Names that yield no plan ID are not plan tables.
  if (PlanIDOfTable(name).isEmpty()) return std::nullopt;
  // The last letter picks the template: H header, D days, R rows, any other letter the cells;
  // "D_0000012_3_H" takes the header structure.
  const QChar kind = name.at(name.size() - 1);
  db::TableDef def = kind == QLatin1Char('H')   ? Schemas::PlanHeader()
                     : kind == QLatin1Char('D') ? Schemas::PlanDays()
                     : kind == QLatin1Char('R') ? Schemas::PlanRows()
                                                : Schemas::PlanCells();
  // Keeps the template's fields under the plan table's own name.
  def.name = name;
  return def;
}

QList<db::TableDef> WardTables() {
  QList<db::TableDef> out;
  // Only the prefixed masters of the folder installation's master location become ward tables.
  for (const db::TableDef& d : Schemas::MasterLocationTables())
    if (shared(d.name)) out << d;
  return out;
}

int CreateWard(const QString& Server, const QString& Ward, bool Demo, QString* ErrMsg, QStringList* Log) {
  try {
    db::ServerConnection c(Server, Ward);
    // Checked before the transaction so an existing ward is reported by name rather than as a
    // failed CREATE SCHEMA.
    if (c.wardExists())
      throw db::Error(QStringLiteral("サーバー %1 にはワード %2 がすでにあります。別のワード名を --ward で指定してください")
                          .arg(c.server(), c.ward()));
    QStringList log;
    // Every step up to commit runs in this transaction; a thrown db::Error skips the commit.
    db::ServerTransaction tx(c);
    c.exec(QStringLiteral("CREATE SCHEMA %1").arg(c.quote(c.ward())));
    db::CreateFirstRows(c);
    db::CreateArchiveRecord(c);
    log << QStringLiteral("ワード作成: %1（%2）").arg(c.ward(), c.server());
    for (const db::TableDef& def : WardTables()) {
      createTable(c, def);
      log << QStringLiteral("テーブル作成: %1.%2").arg(c.ward(), def.name);
    }
    if (Demo) {
      // The demo rows go in before the first-row record is taken, so the record reflects them.
      addDemo(c, &log);
      QStringList names;
      for (const db::TableDef& def : WardTables()) names << def.name;
      db::RecordFirstRows(c, names);
    }
    tx.commit();
    // The log is gathered locally and handed over only after commit, so a failed call leaves Log
    // untouched.
    if (Log) *Log << log;
    return 0;
  } catch (const db::Error& e) {
    if (ErrMsg) *ErrMsg = e.message();
    return -1;
  }
}

int ImportToWard(const QString& Server, const QString& Ward, const QString& MasterDir, const QString& KangoDir, bool Merge,
                 QString* ErrMsg, QStringList* Log) {
  try {
    // Both folders must exist as folders before the server is contacted.
    for (const QString& dir : {MasterDir, KangoDir})
      if (!QFileInfo(dir).isDir()) throw db::Error(QStringLiteral("フォルダ %1 がありません").arg(dir));
    db::ServerConnection c(Server, Ward);
    c.requireWard();

    // The installation, checked whole before anything goes to the server, and held so that no
    // program changes it while it is read.
    const db::Location masters(MasterDir), kango(KangoDir);
    // The loop throws on the first irregular table, naming only that one.
    for (const QString& t : masters.irregularTables() + kango.irregularTables())
      throw db::Error(QStringLiteral("テーブル %1 は通常のファイルではないため使えません").arg(db::BaseName(t)));
    const QList<TIncompletePlan> incomplete = FindIncompletePlans(kango);
    // Only the first incomplete plan is reported, with its missing tables and the repair hint.
    if (!incomplete.isEmpty())
      throw db::Error(QStringLiteral("計画 %1 のテーブルが足りません: %2（%3。lumeractl check --repair で補うか削除します）")
                          .arg(incomplete.first().TableID, incomplete.first().Missing.join(QStringLiteral(", ")), KangoDir));
    QStringList planIds;
    // Plans are found through their header tables among the D_ tables of the plan folder.
    for (const QString& t : kango.tablesWithPrefix(QStringLiteral("D_")))
      if (IsHeaderTable(t) && !PlanIDOfTable(t).isEmpty()) planIds << PlanIDOfTable(t);
    // Sorting fixes the order in which planDefs and planRows are built, so plan n owns planRows
    // entries 4n to 4n+3.
    planIds.sort();
    QList<db::TableDef> planDefs;
    for (const QString& id : planIds)
      for (const QString& t : PlanTableNames(id)) planDefs << *WardPlanTable(t);

    QStringList masterNames, planNames;
    for (const db::TableDef& def : WardTables()) masterNames << def.name;
    for (const db::TableDef& def : planDefs) planNames << def.name;
    // The held tables stay held until the function returns, across the read and the server write.
    const std::vector<db::OpenTable> heldMasters = masters.hold(masterNames);
    const std::vector<db::OpenTable> heldPlans = kango.hold(planNames);
    // Every table's structure is verified against its definition before any row is read.
    for (const db::TableDef& def : WardTables()) Schemas::RequireStructure(masters, def.name, &def);
    for (const db::TableDef& def : planDefs) Schemas::RequireStructure(kango, def.name, &def);

    QList<TableRows> masterRows, planRows;
    {
      // The folder connections live only inside this block and close before the server transaction
      // begins.
      db::Connection m(masters);
      for (const db::TableDef& def : WardTables()) masterRows << readFolderTable(m, def);
      db::Connection k(kango);
      for (const db::TableDef& def : planDefs) planRows << readFolderTable(k, def);
    }

    QStringList log;
    db::ServerTransaction tx(c);
    // Another import, or a workstation saving a master, waits until this one is in or out.
    for (const db::TableDef& def : WardTables())
      c.exec(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(c.table(def.name)), {}, def.name);
    QSet<QString> plansThere;
    // Plan IDs already on the server, gathered from its table names.
    for (const QString& t : c.tables())
      if (isPlanOnServer(t)) plansThere.insert(planIdOf(t));
    if (!Merge) {
      // Once holdsData is true the remaining queries are skipped by the short-circuit.
      bool holdsData = !plansThere.isEmpty();
      for (const db::TableDef& def : WardTables())
        holdsData = holdsData || !c.query(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(c.table(def.name)), {}, def.name).isEmpty();
      if (holdsData)
        throw db::Error(QStringLiteral("サーバー %1 のワード %2 にはすでにマスターか計画があります。合わせるときは --merge を付けてください")
                            .arg(c.server(), c.ward()));
    } else {
      // With Merge, a plan ID present on both sides refuses the whole import before any master row
      // is compared.
      for (const QString& id : planIds)
        if (plansThere.contains(id))
          throw db::Error(QStringLiteral("サーバー %1 のワード %2 にはすでに計画 %3 があります。何も書き込んでいません")
                              .arg(c.server(), c.ward(), id));
      for (const TableRows& t : masterRows) refuseRowsOnServer(c, t);
    }
    for (const TableRows& t : masterRows) {
      // Rows go in as read, so their order follows the folder table's key.
      insertRows(c, t);
      log << QStringLiteral("%1: %2 行").arg(t.def.name).arg(t.rows.size());
    }
    for (int i = 0; i < planRows.size(); ++i) {
      // Plan tables do not exist on the server yet, so each is created with its template structure
      // before its rows go in.
      createTable(c, planRows.at(i).def);
      insertRows(c, planRows.at(i));
      // The log names a plan after its fourth table, the header, days, rows and cells tables
      // WardPlanTable knows; at i = 7 it logs planIds.at(1).
      if (i % 4 == 3) log << QStringLiteral("計画 %1").arg(planIds.at(i / 4));
    }
    // The ward's lists read the plans' headers from its record of first rows.
    QStringList written;
    // Masters and plans alike are recorded so the ward's lists see the plans' headers.
    for (const TableRows& t : masterRows + planRows) written << t.def.name;
    db::RecordFirstRows(c, written);
    tx.commit();
    log << QStringLiteral("マスター %1 テーブルと計画 %2 件をワード %3（%4）に移しました")
               .arg(masterRows.size())
               .arg(planIds.size())
               .arg(c.ward(), c.server());
    if (Log) *Log << log;
    return 0;
  } catch (const db::Error& e) {
    if (ErrMsg) *ErrMsg = e.message();
    return -1;
  }
}

int ExportWard(const QString& Server, const QString& Ward, const QString& Dir, QString* ErrMsg, QStringList* Log) {
  // The path is made absolute and cleaned so checks, creation, log and cleanup all use the same
  // string.
  const QString root = QDir::cleanPath(QDir(Dir).absolutePath());
  bool madeRoot = false;
  QStringList made;  // folders this export created, removed again when it fails
  try {
    const QFileInfo info(root);
    // A symbolic link is refused even when it points to a folder, and an existing folder must be
    // empty, hidden and system entries included.
    if (info.exists() || info.isSymLink()) {
      if (info.isSymLink() || !info.isDir())
        throw db::Error(QStringLiteral("%1 はフォルダではありません。空のフォルダか、まだないフォルダを指定してください").arg(root));
      if (!QDir(root).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        throw db::Error(QStringLiteral("フォルダ %1 は空ではありません。空のフォルダか、まだないフォルダを指定してください").arg(root));
    }

    db::ServerConnection c(Server, Ward);
    c.requireWard();
    QList<TableRows> masterRows, planRows;
    QStringList planIds;
    {
      // One view of the ward: a plan saved meanwhile is either wholly in it or not at all.
      db::ServerTransaction tx(c);
      // This must be the transaction's first statement so every read below sees one snapshot.
      c.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
      const QStringList there = c.tables();
      for (const db::TableDef& def : WardTables()) {
        // A missing master table stops the export before anything is written to disk.
        if (!there.contains(def.name))
          throw db::Error(QStringLiteral("サーバー %1 のワード %2 のテーブル %3 がありません").arg(c.server(), c.ward(), def.name));
        masterRows << readServerTable(c, def);
      }
      // QMap keeps plan IDs sorted, so plans are checked, read and counted in ID order.
      QMap<QString, QStringList> plans;
      for (const QString& t : there)
        if (isPlanOnServer(t)) plans[planIdOf(t)] << t;
      for (auto it = plans.cbegin(); it != plans.cend(); ++it) {
        // A plan missing any of its template's tables refuses the export and names the table.
        for (const QString& t : PlanTableNames(it.key()))
          if (!it.value().contains(db::BaseName(t)))
            throw db::Error(QStringLiteral("サーバー %1 のワード %2 の計画 %3 のテーブル %4 がありません")
                                .arg(c.server(), c.ward(), it.key(), db::BaseName(t)));
        planIds << it.key();
        // Each plan table is read through its template structure, matching the form a folder
        // holds.
        for (const QString& t : PlanTableNames(it.key())) planRows << readServerTable(c, *WardPlanTable(t));
      }
      // The read-only transaction ends before any file is touched.
      tx.commit();
    }

    // The root is created only after the server read succeeded, so a failed read leaves no folder
    // behind.
    if (!info.exists()) {
      if (!QDir().mkpath(root)) throw db::Error(QStringLiteral("フォルダを作成できません: %1").arg(root));
      madeRoot = true;
    }
    QStringList log;
    const auto write = [&](const QString& sub, const QList<db::TableDef>& all, const QList<TableRows>& filled) {
      const QString dir = root + QLatin1Char('/') + sub;
      if (!QDir().mkpath(dir)) throw db::Error(QStringLiteral("フォルダを作成できません: %1").arg(dir));
      // Recorded right after creation so the catch can remove it again, which restores an empty
      // root that existed before.
      made << dir;
      const db::Location loc(dir);
      // Every table of the suite is created, empty where the ward has no rows for it, then any
      // filled table not among them, such as plan tables.
      for (const db::TableDef& def : all) loc.create(def);
      for (const TableRows& t : filled)
        if (!loc.exists(t.def.name)) loc.create(t.def);
      db::Connection w(loc);
      // All inserts of one folder go through a single SQLite transaction.
      db::Transaction tx(w);
      for (const TableRows& t : filled) {
        QStringList ph;
        for (int i = 0; i < t.def.fields.size(); ++i) ph << QStringLiteral("?");
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(sqliteName(t.def.name), fieldList(t.def, sqliteName), ph.join(QLatin1Char(',')));
        for (const QVariantList& row : t.rows) w.exec(sql, row);
      }
      tx.commit();
      log << QStringLiteral("%1: %2 テーブル").arg(dir).arg(loc.tables().size());
    };
    write(QStringLiteral("Data"), Schemas::MasterLocationTables(), masterRows);
    write(QStringLiteral("KangoData"), Schemas::KangoLocationTables(), planRows);
    log << QStringLiteral("ワード %1（%2）のマスターと計画 %3 件を %4 に書き出しました").arg(c.ward(), c.server()).arg(planIds.size()).arg(root);
    if (Log) *Log << log;
    return 0;
  } catch (const db::Error& e) {
    // Only folders this call created are removed; an empty root that existed before stays.
    for (const QString& dir : made) QDir(dir).removeRecursively();
    if (madeRoot) QDir(root).removeRecursively();
    if (ErrMsg) *ErrMsg = e.message();
    return -1;
  }
}

}  // namespace lumera
