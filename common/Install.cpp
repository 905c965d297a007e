/*
 * Builds or completes an installation tree for the suite: its folders, the LUMERA and LUMERA_KANGO
 * aliases, report layouts from resources, and the tables of both data locations, optionally filled
 * with demo data from a JSON resource. Each step skips what already exists, so running it again
 * over an installation only adds what is missing. The file also copies the shipped manual into an
 * installation, finds another installation that the aliases point at and that holds data, and
 * tells whether any data alias is set.
 */
#include "common/Install.h"

#include <QColor>
#include <QDate>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include "common/CommonFunc.h"
#include "common/ConstDef.h"
#include "common/FuncGetPath.h"
#include "common/LMKangoRizirer.h"
#include "common/Schemas.h"
#include "platform/text/sjis.h"

// Q_INIT_RESOURCE cannot be used inside a namespace, so the two initialisers are wrapped at file
// scope and called from inside lumera before a resource is opened.
static void initDemoResource() { Q_INIT_RESOURCE(demo); }
static void initReportResource() { Q_INIT_RESOURCE(reports); }

namespace lumera {

namespace {

// Double-quotes an identifier for SQL, so the Japanese table and column names can be written into
// the statements.
QString q(const QString& ident) { return QLatin1Char('"') + ident + QLatin1Char('"'); }

// Creates every table of a list that is not there yet; an existing table keeps its rows.
void createTables(const db::Location& loc, const QList<db::TableDef>& defs, QStringList* log) {
  for (const db::TableDef& def : defs) {
    // An existing table is upgraded if needed and never recreated, so its rows survive a repeated
    // installation.
    if (loc.exists(def.name)) {
      // Tables of older versions carried a length rule that stock SQLite tools cannot evaluate.
      if (loc.needsUpgrade(def.name)) {
        loc.upgrade(def.name);
        if (log) *log << QStringLiteral("新しい形式にしました: ") + loc.filePath(def.name);
      }
      continue;
    }
    loc.create(def);
    if (log) *log << QStringLiteral("テーブル作成: %1/%2.db").arg(loc.dir(), def.name);
  }
}

bool isEmptyTable(db::Connection& c, const QString& table) {
  // Each demo master is filled only when this count is 0, so data a ward has entered is never
  // mixed with demo rows.
  return c.query(QStringLiteral("SELECT count(*) FROM ") + q(table)).value(0, 0).toLongLong() == 0;
}

// A small pictogram: a coloured rounded square with one white character.
void writePicture(const QString& path, const QString& mark, const QColor& color) {
  QImage img(40, 40, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(color);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(2, 2, 36, 36), 8, 8);
  // Text is drawn only under a QGuiApplication, which font rendering needs. Under a console-only
  // application, the picture is just the coloured square.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QFont f(QStringLiteral("IPAGothic"));
    f.setPixelSize(24);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 40, 40), Qt::AlignCenter, mark);
  }
  p.end();
  // Stored as a 24-bit BMP at the path the demo JSON names.
  img.convertToFormat(QImage::Format_RGB888).save(path, "BMP");
}

// One detail of a care item. In the demo JSON, each detail is an array of [name, patient text,
// staff text, picture].
struct Detail {
  QString name, patient, staff, picture;
};

void addDemo(const QString& root, QStringList* log) {
  initDemoResource();
  QFile f(QStringLiteral(":/demo/masters.json"));
  if (!f.open(QIODevice::ReadOnly)) throw db::Error(QStringLiteral("デモデータを読めません"));
  const QJsonObject demo = QJsonDocument::fromJson(f.readAll()).object();
  const db::Location data(root + QStringLiteral("/Data"));
  db::Connection c(data);

  const QString imageDir = root + QStringLiteral("/ImageData/");
  // An existing picture file is left alone, so pictures a ward has replaced are kept.
  for (const QJsonValue& v : demo[QStringLiteral("pictures")].toArray()) {
    const QJsonObject o = v.toObject();
    const QString path = imageDir + o[QStringLiteral("file")].toString();
    if (QFileInfo::exists(path)) continue;
    writePicture(path, o[QStringLiteral("mark")].toString(), QColor(o[QStringLiteral("color")].toString()));
  }

  if (isEmptyTable(c, QStringLiteral("M_基本情報"))) {
    const QJsonObject h = demo[QStringLiteral("hospital")].toObject();
    c.exec(QStringLiteral("INSERT INTO \"M_基本情報\" (\"病院名\", \"電話番号\", \"内線\") VALUES (?, ?, ?)"),
           {h[QStringLiteral("病院名")].toString(), h[QStringLiteral("電話番号")].toString(), h[QStringLiteral("内線")].toString()});
    if (log) *log << QStringLiteral("デモ: 基本情報");
  }

  if (isEmptyTable(c, QStringLiteral("M_患者情報"))) {
    db::Transaction tx(c);
    for (const QJsonValue& v : demo[QStringLiteral("patients")].toArray()) {
      const QJsonObject p = v.toObject();
      QVariantList vals;
      // The INSERT names no columns, so the seven values go into the table's columns in order:
      // four texts, the birth date parsed as an ISO date, then doctor and nurse.
      for (const char* k : {"患者番号", "氏名", "カナ氏名", "性別"}) vals << p[QString::fromUtf8(k)].toString();
      vals << QDate::fromString(p[QStringLiteral("生年月日")].toString(), Qt::ISODate);
      vals << p[QStringLiteral("担当医師")].toString() << p[QStringLiteral("担当看護師")].toString();
      c.exec(QStringLiteral("INSERT INTO \"M_患者情報\" VALUES (?, ?, ?, ?, ?, ?, ?)"), vals);
    }
    tx.commit();
    if (log) *log << QStringLiteral("デモ: 患者 %1 名").arg(demo[QStringLiteral("patients")].toArray().size());
  }

  // Items and details; also kept here to fill the demo plans' cells.
  QMap<QString, QMap<QString, Detail>> details;  // item name → detail name → detail
  const QJsonArray items = demo[QStringLiteral("items")].toArray();
  for (const QJsonValue& v : items) {
    const QJsonObject it = v.toObject();
    for (const QJsonValue& dv : it[QStringLiteral("details")].toArray()) {
      const QJsonArray d = dv.toArray();
      // Keyed by item name, then detail name. A later duplicate overwrites an earlier one.
      details[it[QStringLiteral("name")].toString()][d[0].toString()] =
          Detail{d[0].toString(), d[1].toString(), d[2].toString(), d[3].toString()};
    }
  }
  // Items and details are inserted only when both tables are empty, so neither table ends up with
  // half of a demo set.
  if (isEmptyTable(c, QStringLiteral("D_項目情報")) && isEmptyTable(c, QStringLiteral("D_項目詳細"))) {
    db::Transaction tx(c);
    int order = 0;
    for (const QJsonValue& v : items) {
      const QJsonObject it = v.toObject();
      const int no = it[QStringLiteral("no")].toInt();
      // Display order is 1.0, 2.0, … in JSON order, as a floating key. The item number comes from
      // the JSON.
      c.exec(QStringLiteral("INSERT INTO \"D_項目情報\" (\"項目番号\", \"表示順\", \"項目名称\") VALUES (?, ?, ?)"),
             {no, double(++order), it[QStringLiteral("name")].toString()});
      int k = 0;
      for (const QJsonValue& dv : it[QStringLiteral("details")].toArray()) {
        const QJsonArray d = dv.toArray();
        ++k;
        // Detail number and display order are both k, counted from 1 within each item. An empty
        // picture is stored as NULL.
        c.exec(QStringLiteral("INSERT INTO \"D_項目詳細\" VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {no, k, k, d[0].toString(), d[1].toString(), d[2].toString(),
                d[3].toString().isEmpty() ? QVariant() : QVariant(d[3].toString())});
      }
    }
    tx.commit();
    if (log) *log << QStringLiteral("デモ: 看護項目 %1 件").arg(items.size());
  }

  if (isEmptyTable(c, QStringLiteral("S_日付説明"))) {
    db::Transaction tx(c);
    int code = 0;
    for (const QJsonValue& v : demo[QStringLiteral("dateExplanations")].toArray()) {
      ++code;
      // Codes are the texts "1", "2", … and the display order is the same number as an integer.
      c.exec(QStringLiteral("INSERT INTO \"S_日付説明\" VALUES (?, ?, ?)"), {QString::number(code), v.toString(), code});
    }
    tx.commit();
    if (log) *log << QStringLiteral("デモ: 日付説明 %1 件").arg(code);
  }

  // Two plans, saved the way the plan program saves them, unless plans already exist.
  const db::Location kango(root + QStringLiteral("/KangoData"));
  // Any D_ table ending in _H counts as a stored plan header. With even one present, no demo plans
  // are written.
  bool hasPlans = false;
  for (const QString& t : kango.tablesWithPrefix(QStringLiteral("D_")))
    if (t.endsWith(QLatin1String("_H"))) hasPlans = true;
  if (hasPlans) return;
  QMap<QString, QJsonObject> patients;
  for (const QJsonValue& v : demo[QStringLiteral("patients")].toArray())
    patients[v.toObject()[QStringLiteral("患者番号")].toString()] = v.toObject();
  for (const QJsonValue& v : demo[QStringLiteral("plans")].toArray()) {
    const QJsonObject plan = v.toObject();
    const QString code = plan[QStringLiteral("patient")].toString();
    const QJsonObject patient = patients.value(code);
    TLMKK kk;
    // The plan goes through the work tables: NewWKKK for the patient code, then the header and
    // rows are filled through kk.Connection(), then SetWKKKtoOrg stores them. A non-zero result
    // throws with kk.ErrMsg.
    if (kk.NewWKKK(code) != 0) throw db::Error(kk.ErrMsg);
    db::Connection& w = kk.Connection();
    // For example, start -3 makes day 1 three days before today.
    const QDate day1 = QDate::currentDate().addDays(plan[QStringLiteral("start")].toInt());
    const QJsonObject expl = plan[QStringLiteral("explanations")].toObject();
    int lastDay = 14;
    QDate discharge;
    // The keys of the explanations object are day numbers. The day whose text is 退院日 sets the
    // planned discharge; key "5" gives day1 + 4 days.
    for (auto it = expl.begin(); it != expl.end(); ++it)
      if (it.value().toString() == QStringLiteral("退院日")) discharge = day1.addDays(it.key().toInt() - 1);
    QStringList sets = {q("説明") + "=?", q("医師名") + "=?", q("ＮＳ名") + "=?", q("作成者名") + "=?",
                        q("作成日") + "=?", q("入院日") + "=?", q("退院予定日") + "=?"};
    QVariantList vals = {plan[QStringLiteral("path")].toString(), patient[QStringLiteral("担当医師")].toString(),
                         patient[QStringLiteral("担当看護師")].toString(), patient[QStringLiteral("担当看護師")].toString(),
                         day1, day1, discharge.isValid() ? QVariant(discharge) : QVariant()};
    // Days 1 to 14 get the dates day1 to day1 + 13. An explanation column is set only for the days
    // listed in the JSON.
    for (int d = 1; d <= lastDay; ++d) {
      sets << q(QStringLiteral("日付%1").arg(d)) + "=?";
      vals << day1.addDays(d - 1);
      if (expl.contains(QString::number(d))) {
        sets << q(QStringLiteral("日付説明%1").arg(d)) + "=?";
        vals << expl[QString::number(d)].toString();
      }
    }
    // The UPDATE has no WHERE, so every row of the header work table gets these values.
    w.exec(QStringLiteral("UPDATE \"WK_HEAD_看護計画\" SET ") + sets.join(QLatin1Char(',')), vals);
    // The work rows are cleared before the plan's rows are inserted.
    w.exec(QStringLiteral("DELETE FROM \"WK_看護計画\""));
    int row = 0;
    for (const QJsonValue& rv : plan[QStringLiteral("rows")].toArray()) {
      const QJsonObject r = rv.toObject();
      const QString item = r[QStringLiteral("item")].toString();
      QStringList cols = {q("行"), q("項目１")};
      // Row keys are 1.0, 2.0, … in JSON order.
      QVariantList rvals = {double(++row), item};
      const QJsonObject cells = r[QStringLiteral("cells")].toObject();
      for (auto it = cells.begin(); it != cells.end(); ++it) {
        const Detail dt = details.value(item).value(it.value().toString());
        const QString d = it.key();
        // Each cell key d is appended to the column names, for example "画面名称3". An unknown item or
        // detail gives an empty Detail: empty texts and a NULL picture.
        cols << q("画面名称" + d) << q("患者向" + d) << q("職員向" + d) << q("画像番号" + d);
        // The texts are cut by text::sjisLeft to 20 and 160.
        rvals << text::sjisLeft(dt.name, 20) << text::sjisLeft(dt.patient, 160) << text::sjisLeft(dt.staff, 160)
              << (dt.picture.isEmpty() ? QVariant() : QVariant(dt.picture));
      }
      QStringList ph;
      for (int i = 0; i < cols.size(); ++i) ph << QStringLiteral("?");
      w.exec(QStringLiteral("INSERT INTO \"WK_看護計画\" (%1) VALUES (%2)").arg(cols.join(','), ph.join(',')), rvals);
    }
    if (kk.SetWKKKtoOrg() != 0) throw db::Error(kk.ErrMsg);
    if (log) *log << QStringLiteral("デモ: 看護計画 %1（%2）").arg(kk.TableID(), plan[QStringLiteral("path")].toString());
  }

}

// Masters a ward fills (work, print and template tables hold nothing to keep) or any plan.
bool holdsData(const QString& folder, bool plans) {
  const db::Location loc(folder);
  try {
    // Plans are detected by their header tables alone, without opening a connection.
    if (plans) {
      for (const QString& t : loc.tablesWithPrefix(QStringLiteral("D_")))
        if (IsHeaderTable(t)) return true;
      return false;
    }
    db::Connection c(loc);
    for (const db::TableDef& d : Schemas::MasterLocationTables()) {
      if (!d.name.startsWith(QLatin1String("M_")) && !d.name.startsWith(QLatin1String("D_")) &&
          !d.name.startsWith(QLatin1String("S_")))
        continue;
      // Only tables that exist and have rows count. Work, print and template tables are skipped by
      // the prefix test above.
      if (loc.exists(d.name) && !isEmptyTable(c, d.name)) return true;
    }
    return false;
  } catch (const db::Error&) {
    return true;  // a table that cannot be read may well hold data
  }
}

}  // namespace

QString OtherInstallationWithData(const QString& Root) {
  // Root is made absolute and cleaned so that it can be compared with the alias folders.
  const QString root = QDir::cleanPath(QDir(Root).absolutePath());
  const struct {
    QString alias, folder;
    bool plans;
  } aliases[] = {{ConstDef::kAliasLumera, QStringLiteral("Data"), false},
                 {ConstDef::kAliasKango, QStringLiteral("KangoData"), true}};
  for (const auto& a : aliases) {
    QString path, err;
    if (GetAliasPath(a.alias, path, err) != 0 || path.isEmpty()) continue;
    const QFileInfo fi(QDir::cleanPath(path));
    // An alias is skipped when it points at this root's own Data or KangoData folder, or at no
    // existing folder.
    if (fi.absoluteFilePath() == root + QLatin1Char('/') + a.folder || !fi.isDir()) continue;
    if (!holdsData(fi.absoluteFilePath(), a.plans)) continue;
    // When the folder has the standard name, the installation root is returned (/x/Data gives /x);
    // otherwise the alias folder itself.
    return fi.fileName() == a.folder ? fi.absolutePath() : fi.absoluteFilePath();
  }
  return {};
}

namespace {
// Times say little here (a package keeps its build's times, a copy gets its own): the bytes decide.
bool sameContent(const QString& a, const QString& b) {
  QFile fa(a), fb(b);
  // Sizes are compared before reading. A missing destination cannot be opened, so it counts as
  // different.
  if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) return false;
  return fa.readAll() == fb.readAll();
}
}  // namespace

QString ShippedManualDir() {
  if (!QCoreApplication::instance()) return {};
  const QDir bin(QCoreApplication::applicationDirPath());
  // build/bin → build/share/lumera/manual; /usr/lib/lumera → /usr/share/lumera/manual.
  for (const char* rel : {"../share/lumera/manual", "../../share/lumera/manual"}) {
    const QString dir = QDir::cleanPath(bin.absoluteFilePath(QString::fromLatin1(rel)));
    // A candidate counts only when it holds index.html. The first one found wins.
    if (QFileInfo::exists(dir + QStringLiteral("/index.html"))) return dir;
  }
  return {};
}

int InstallManual(const QString& Root, QString* ErrMsg, QStringList* Log, const QString& From) {
  // With no source, nothing is copied and the call succeeds.
  if (From.isEmpty()) return 0;
  const QString from = QDir::cleanPath(QDir(From).absolutePath());
  const QString to = QDir::cleanPath(QDir(Root).absolutePath()) + QStringLiteral("/Manual");
  QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
  int copied = 0;
  while (it.hasNext()) {
    const QString src = it.next();
    const QString dst = to + QLatin1Char('/') + QDir(from).relativeFilePath(src);
    const QFileInfo d(dst);
    // Identical files are skipped, so copied counts only new or changed pages.
    if (sameContent(src, dst)) continue;
    // Written beside and renamed, so that an interrupted copy never leaves half a page.
    const QString part = dst + QStringLiteral(".part");
    QDir().mkpath(d.absolutePath());
    QFile::remove(part);
    // QFile::rename does not replace an existing file, so the old page is removed first. On any
    // failure the .part file is removed and copying stops.
    if (!QFile::copy(src, part) || (QFile::exists(dst) && !QFile::remove(dst)) || !QFile::rename(part, dst)) {
      QFile::remove(part);
      if (ErrMsg) *ErrMsg = QStringLiteral("操作説明書をコピーできません: %1").arg(dst);
      return -1;
    }
    // Gives the copied page owner read and write permission and read-only access for everyone
    // else.
    QFile::setPermissions(dst, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    ++copied;
  }
  // Nothing is logged when every page was already up to date.
  if (Log && copied) *Log << QStringLiteral("操作説明書: %1（%2 ファイル）").arg(to).arg(copied);
  return 0;
}

bool NoInstallationConfigured() {
  QMap<QString, QString> aliases;
  QString err;
  // An unreadable or broken alias file makes this return false, the same as a configured
  // installation.
  if (ReadAliases(aliases, err) != 0) return false;
  // Only LUMERA or LUMERA_KANGO with a non-blank PATH counts. Other aliases, including the .server
  // entries, are ignored.
  for (auto it = aliases.cbegin(); it != aliases.cend(); ++it)
    if (!it.value().trimmed().isEmpty() && (it.key().compare(ConstDef::kAliasLumera, Qt::CaseInsensitive) == 0 ||
        it.key().compare(ConstDef::kAliasKango, Qt::CaseInsensitive) == 0))
      return false;
  return true;
}

QString DefaultInstallRoot() {
  // $LUMERA_HOME when set, else ~/.local/share/lumera.
  const QString env = qEnvironmentVariable("LUMERA_HOME");
  if (!env.isEmpty()) return env;
  return QDir::homePath() + QStringLiteral("/.local/share/lumera");
}

int CreateInstallation(const QString& RootIn, bool Demo, QString* ErrMsg, QStringList* Log) {
  QString err;
  const QString root = QDir::cleanPath(QDir(RootIn).absolutePath());
  // mkpath creates nested folders such as Lumera_Backup/圧縮 in one call. A folder that already
  // exists is neither created nor logged.
  const QStringList folders = {QStringLiteral("Data"),     QStringLiteral("KangoData"),
                               QStringLiteral("ImageData"), QStringLiteral("Work"),
                               QStringLiteral("Pg"),        QStringLiteral("Manual"),
                               QStringLiteral("Lumera_Backup/圧縮")};
  for (const QString& f : folders) {
    const QString p = root + QLatin1Char('/') + f;
    if (QFileInfo(p).isDir()) continue;
    if (!QDir().mkpath(p)) {
      if (ErrMsg) *ErrMsg = QStringLiteral("フォルダを作成できません: %1").arg(p);
      return -1;
    }
    if (Log) *Log << QStringLiteral("フォルダ作成: %1").arg(p);
  }
  const QList<QPair<QString, QString>> aliases = {
      {ConstDef::kAliasLumera, root + QStringLiteral("/Data")},
      {ConstDef::kAliasKango, root + QStringLiteral("/KangoData")}};
  for (const auto& a : aliases) {
    QString current;
    // SetAliasPath removes an alias whose folder is missing, so the folders must exist before this
    // loop. An alias that already points here is not rewritten.
    if (GetAliasPath(a.first, current, err) == 0 && current == a.second) continue;
    if (SetAliasPath(a.first, a.second, err) != 0) {
      if (ErrMsg) *ErrMsg = err;
      return -1;
    }
    if (Log) *Log << QStringLiteral("エイリアス %1 = %2").arg(a.first, a.second);
  }
  // Report layouts go to the program folder; a layout the ward has adjusted is never replaced.
  initReportResource();
  const QString pg = root + QStringLiteral("/Pg/");
  // A layout already in Pg is kept. Only layouts missing there are copied.
  for (const QString& name : QDir(QStringLiteral(":/reports")).entryList(QDir::Files)) {
    if (QFileInfo::exists(pg + name)) continue;
    if (!QFile::copy(QStringLiteral(":/reports/") + name, pg + name)) {
      if (ErrMsg) *ErrMsg = QStringLiteral("帳票レイアウトをコピーできません: %1").arg(pg + name);
      return -1;
    }
    // A copy from a resource keeps the resource's read-only permissions, so owner write permission
    // is set to let the ward adjust the layout.
    QFile::setPermissions(pg + name, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (Log) *Log << QStringLiteral("帳票レイアウト: %1").arg(pg + name);
  }
  try {
    // Tables are created before addDemo, which inserts into them. A db::Error stops the
    // installation with -1, and the folders, aliases and layouts made so far remain.
    createTables(db::Location(root + QStringLiteral("/Data")), Schemas::MasterLocationTables(), Log);
    createTables(db::Location(root + QStringLiteral("/KangoData")), Schemas::KangoLocationTables(), Log);
    if (Demo) addDemo(root, Log);
  } catch (const db::Error& e) {
    if (ErrMsg) *ErrMsg = e.message();
    return -1;
  }
  return 0;
}

}  // namespace lumera
