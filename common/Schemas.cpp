/*
 * Builds the suite's table definitions once, as two lists, and checks stored tables against them.
 * buildMaster and buildKango assemble TableDef lists from one-letter field helpers.
 * MasterLocationTables and KangoLocationTables keep those lists in function-local statics, and
 * Find and the Plan accessors return references or pointers into them. RequireStructure first
 * makes sure the table exists and is a regular file, then compares the structure it reads against
 * the definition. It gathers every difference into a single db::Error.
 */
#include "common/Schemas.h"

#include <QFileInfo>

namespace lumera::Schemas {

using db::Field;
using db::Index;
using db::Kind;
using db::TableDef;

namespace {

// One helper per Kind; only Text carries a byte size, and Memo, Date, Logical and Picture fields
// are never required.
Field T(const QString& n, int size, bool req = false) { return {n, Kind::Text, size, req}; }
Field M(const QString& n) { return {n, Kind::Memo, 0, false}; }
Field S(const QString& n, bool req = false) { return {n, Kind::Short, 0, req}; }
Field I(const QString& n, bool req = false) { return {n, Kind::Integer, 0, req}; }
Field F(const QString& n, bool req = false) { return {n, Kind::Float, 0, req}; }
Field D(const QString& n) { return {n, Kind::Date, 0, false}; }
Field L(const QString& n) { return {n, Kind::Logical, 0, false}; }
Field P(const QString& n) { return {n, Kind::Picture, 0, false}; }

// Shared by M_患者情報 and the patient work tables, so all of them start with the same seven fields;
// only 患者番号 is required.
QList<Field> patientFields() {
  return {T("患者番号", 10, true), T("氏名", 50),       T("カナ氏名", 50),   T("性別", 10),
          D("生年月日"),           T("担当医師", 50), T("担当看護師", 50)};
}
QList<Field> hospitalFields() { return {T("病院名", 60), T("電話番号", 20), T("内線", 10)}; }

// Both Template_DH and WK_HEAD_看護計画 start with these 14 fields in this order.
QList<Field> headerFields() {
  return {T("説明", 60),     T("医師番号", 8),   T("医師名", 20), T("ＮＳ番号", 8), T("ＮＳ名", 20),
          T("作成者番号", 8), T("作成者名", 20), D("作成日"),     T("更新者番号", 8), T("更新者名", 20),
          D("更新日"),       D("入院日"),        D("退院予定日"), D("退院日")};
}

// n("Gazo", 12) gives "Gazo12".
QString n(const char* base, int i) { return QString::fromUtf8(base) + QString::number(i); }

QList<TableDef> buildMaster() {
  QList<TableDef> t;
  t << TableDef{"M_患者情報", patientFields(), {}};
  t << TableDef{"D_項目情報",
                {S("項目番号", true), F("表示順", true), T("項目名称", 30, true)},
                {Index{"KomokuIndex1", {"項目番号", "表示順"}, true}}};
  t << TableDef{"D_項目詳細",
                {S("項目番号"), S("詳細番号"), S("表示順"), T("詳細名称", 30), T("患者向", 200),
                 T("職員向", 200), T("画像番号1", 20)},
                {Index{"KShosaiIndex1", {"項目番号", "詳細番号"}, true}}};
  t << TableDef{"S_日付説明",
                {T("説明コード", 2, true), T("説明", 20), S("表示順")},
                {Index{"HizukeSIndex1", {"説明コード"}, true}}};
  t << TableDef{"M_基本情報", hospitalFields(), {}};

  t << TableDef{"WK_項目情報", {I("項目番号"), F("表示順"), T("項目名称", 30), L("CheckSelect")}, {}};
  t << TableDef{"WK_項目詳細",
                {S("項目番号", true), F("表示順"), S("詳細番号", true), T("詳細名称", 30), T("患者向", 200),
                 T("職員向", 200), T("画像番号1", 20), M("GazoWK"), P("GazoWK2"), L("CheckSelect")},
                {Index{"WK_KShosaiIndex1", {"項目番号", "表示順", "詳細番号"}, true}}};
  t << TableDef{"WI_項目情報", {F("DispNO"), I("KomokuNO"), T("KomokuName", 30)}, {}};
  // The print texts carry the line breaks of the item list: a 200-byte text gains a break every
  // 15 characters, more than a 200-byte field holds.
  t << TableDef{"WI_項目詳細",
                {T("ShosaiName", 30), I("ShosaiNO"), I("KomokuNO"), F("DispNO"), M("KanjaMuke"),
                 M("ShokuinMuke"), T("GazoNO1", 20), M("GazoWK"), P("GazoWK2")},
                {}};
  t << TableDef{"WK_日付説明", {T("説明コード", 2, true), T("説明", 20), F("表示順"), L("CheckSelect")}, {}};
  t << TableDef{"WK_基本情報", hospitalFields(), {}};
  // The same patient fields plus one trailing text field; wkM_患者情報2 keeps the plain form without
  // it.
  QList<Field> wk = patientFields();
  wk << T("生年月日_和暦", 20);
  t << TableDef{"wkM_患者情報", wk, {}};
  t << TableDef{"wkM_患者情報2", patientFields(), {}};
  t << TableDef{"wkMI_患者情報", wk, {}};
  return t;
}

QList<TableDef> buildKango() {
  QList<TableDef> t;
  t << TableDef{"Template_DH", headerFields(), {}};
  t << TableDef{"Template_DD",
                {I("日番号"), D("日付"), T("日付説明", 20), M("患者向メモ"), M("職員向メモ")}, {}};
  t << TableDef{"Template_DR", {F("行"), T("項目１", 30), L("ProtectInput")}, {}};
  t << TableDef{"Template_DRD",
                {F("行"), I("日番号"), T("画面名称", 20), T("患者向", 160), T("職員向", 160), T("画像番号", 20)},
                {}};

  // One row per plan line: row and item, then four text fields for each of the 28 days, then 28
  // pictures and two trailing fields, 144 fields in all.
  QList<Field> wk = {F("行"), T("項目１", 30)};
  for (int d = 1; d <= 28; ++d)
    wk << T(n("画面名称", d), 20) << T(n("患者向", d), 160) << T(n("職員向", d), 160) << T(n("画像番号", d), 20);
  for (int d = 1; d <= 28; ++d) wk << P(n("Gazo", d));
  wk << L("ProtectInput") << F("行_整数");
  t << TableDef{"WK_看護計画", wk, {Index{"KangoRizirerIndex1", {"行"}, true}}};

  // The 14 header fields followed by 28 dates, 28 labels and two sets of 28 memos, 126 fields in
  // all.
  QList<Field> head = headerFields();
  for (int d = 1; d <= 28; ++d) head << D(n("日付", d));
  for (int d = 1; d <= 28; ++d) head << T(n("日付説明", d), 20);
  for (int d = 1; d <= 28; ++d) head << M(n("患者向メモ", d));
  for (int d = 1; d <= 28; ++d) head << M(n("職員向メモ", d));
  t << TableDef{"WK_HEAD_看護計画", head, {}};
  t << TableDef{"WK_INFO_看護計画", {T("患者名", 40)}, {}};

  t << TableDef{"WK_看護計画一覧",
                {T("TableName", 20, true), T("KanjaCD", 10, true), T("Path", 40), T("KanjaName", 40),
                 T("SakuseiSha", 40), D("SakuseiBi"), T("KoshinSha", 40), D("KoshinBi"), T("Doctor", 40),
                 T("Nurse", 40), D("NyuinBi"), D("TaiinYoteiBi"), D("TaiinBi"), L("SelectCheck"),
                 T("KanjaName2", 40)},
                {}};
  t << TableDef{"WP_INFO_看護計画一覧", {M("KensakuJoken"), T("ExecDate", 10)}, {}};

  t << TableDef{"WP_HEAD_看護計画",
                {T("Setsumei", 60), T("DoctorName", 20), T("NSName", 20), T("KanjaName", 40),
                 T("ByoinName", 60), T("TelNO", 20), T("TelNaisen", 10)},
                {}};
  // A print table holds one week of seven day columns. The patient form adds 21 picture memos,
  // named Gazo11 to Gazo13 through Gazo71 to Gazo73 (c*10+k); the staff form has none.
  const QList<Field> printHead = {I("week"), I("gyo"), I("GroupKey"), T("komoku1", 30), M("komoku1disp")};
  QList<Field> patient = printHead;
  for (int c = 1; c <= 7; ++c) patient << M(n("KanjaMuke", c));
  for (int c = 1; c <= 7; ++c) patient << T(n("Hizuke", c), 10);
  for (int c = 1; c <= 7; ++c) patient << M(n("HizukeS", c));
  for (int c = 1; c <= 7; ++c)
    for (int k = 1; k <= 3; ++k) patient << M(n("Gazo", c * 10 + k));
  QList<Field> staff = printHead;
  for (int c = 1; c <= 7; ++c) staff << M(n("ShokuinMuke", c));
  for (int c = 1; c <= 7; ++c) staff << T(n("Hizuke", c), 10);
  for (int c = 1; c <= 7; ++c) staff << M(n("HizukeS", c));
  for (const char* suffix : {"", "2", "3", "4"}) {
    // Four copies of each print table share one structure: no suffix, 2, 3 and 4.
    t << TableDef{QStringLiteral("WP_看護計画") + suffix, patient, {}};
    t << TableDef{QStringLiteral("WP_看護計画_職員") + suffix, staff, {}};
  }
  return t;
}

// Exact, case-sensitive match. It is only called with names that buildKango adds.
const TableDef& byName(const QList<TableDef>& list, const char* name) {
  for (const TableDef& d : list)
    if (d.name == QString::fromUtf8(name)) return d;
  Q_UNREACHABLE();
}

}  // namespace

// Built on first use; the returned references and Find's pointers stay valid for the life of the
// program.
const QList<TableDef>& MasterLocationTables() {
  static const QList<TableDef> t = buildMaster();
  return t;
}

const QList<TableDef>& KangoLocationTables() {
  static const QList<TableDef> t = buildKango();
  return t;
}

// The master list is searched before the plan list, and the first match by db::BaseName wins.
const TableDef* Find(const QString& name) {
  const QString base = db::BaseName(name);
  for (const auto* list : {&MasterLocationTables(), &KangoLocationTables()})
    for (const TableDef& d : *list)
      if (d.name.compare(base, Qt::CaseInsensitive) == 0) return &d;
  return nullptr;
}

const TableDef& PlanHeader() { return byName(KangoLocationTables(), "Template_DH"); }
const TableDef& PlanDays() { return byName(KangoLocationTables(), "Template_DD"); }
const TableDef& PlanRows() { return byName(KangoLocationTables(), "Template_DR"); }
const TableDef& PlanCells() { return byName(KangoLocationTables(), "Template_DRD"); }

void RequireStructure(const db::Location& Location, const QString& Table, const TableDef* Expected) {
  // Expected takes the place of the lookup by name. With neither, only the table's presence and
  // its file kind are checked.
  const TableDef* def = Expected ? Expected : Find(Table);
  const QString name = db::BaseName(Table);
  // Tables kept on the server are checked only for presence.
  if (Location.onServer(Table)) {
    // A ward's table has no file to be wrong about; it is there, or its absence is said.
    Location.require(Table);
  } else {
    const QString path = Location.filePath(Table);
    // Missing, or an entry of its name that is no regular file: said as such.
    if (path.isEmpty()) Location.require(Table);
    // A link could bring in any file of the machine; a folder or a device is no table.
    const QFileInfo info(path);
    // isSymLink comes first because isFile follows a link to its target. An empty path is no file
    // either, so it is refused here as well, even if require returns.
    if (info.isSymLink() || !info.isFile())
      throw db::Error(QStringLiteral("テーブル %1 は通常のファイルではないため使えません（%2）").arg(name, path));
  }
  if (!def) return;
  // The fields and keys only: a copy written by an older version of the suite keeps its older
  // form of the length rules, which the check of the installation brings up to date.
  QStringList problems;
  // A failure to read the structure becomes one more problem in the list.
  try {
    const TableDef got = Location.structure(Table);
    // The table name is compared without regard to case.
    if (got.name.compare(def->name, Qt::CaseInsensitive) != 0)
      problems << QStringLiteral("ファイルの中のテーブルが %1 です").arg(got.name);
    // After a count mismatch, the common leading fields are still compared pair by pair, so a
    // field inserted early also shows every later field as different.
    if (got.fields.size() != def->fields.size())
      problems << QStringLiteral("項目数が違います（%1、正しくは %2）").arg(got.fields.size()).arg(def->fields.size());
    for (int i = 0; i < qMin(got.fields.size(), def->fields.size()); ++i) {
      const Field& a = got.fields[i];
      const Field& b = def->fields[i];
      // NOT NULL is shown: a field that differs only there would read alike on both sides.
      const auto shown = [](const Field& f) {
        return f.name + QLatin1Char(' ') + db::DeclaredType(f) + (f.required ? QStringLiteral(" NOT NULL") : QString());
      };
      // Field names are compared with case, unlike the table name.
      if (a.name != b.name || a.kind != b.kind || a.size != b.size || a.required != b.required)
        problems << QStringLiteral("%1 番目の項目が違います: %2（正しくは %3）").arg(i + 1).arg(shown(a), shown(b));
    }
    // Each expected index must appear with the same name (case aside), the same fields in the same
    // order and the same uniqueness. Extra indexes in the file are not reported.
    for (const Index& ix : def->indexes) {
      bool found = false;
      for (const Index& g : got.indexes)
        found = found || (g.name.compare(ix.name, Qt::CaseInsensitive) == 0 && g.fields == ix.fields && g.unique == ix.unique);
      if (!found) problems << QStringLiteral("索引 %1 がないか、違います").arg(ix.name);
    }
  } catch (const db::Error& e) {
    // A table another program holds is no wrong structure: its own message names the program.
    if (e.busy()) throw;
    // Any other read error is reported as a structure problem.
    problems << e.message();
  }
  // One error names the table and its folder, then lists every problem on its own line.
  if (!problems.isEmpty())
    throw db::Error(QStringLiteral("テーブル %1 の構造が正しくないため使えません（%2）：\n%3")
                        .arg(name, Location.dir(), problems.join(QLatin1Char('\n'))));
}

}  // namespace lumera::Schemas
