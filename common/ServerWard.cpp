#include "common/ServerWard.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "common/Schemas.h"
#include "platform/db/server.h"

static void initWardDemoResource() { Q_INIT_RESOURCE(demo); }

namespace lumera {

namespace {

bool shared(const QString& name) {
  return name.startsWith(QLatin1String("M_")) || name.startsWith(QLatin1String("D_")) ||
         name.startsWith(QLatin1String("S_"));
}

void createTable(db::ServerConnection& c, const db::TableDef& def) {
  QStringList cols;
  for (const db::Field& f : def.fields) {
    QString col = c.quote(f.name) + QLatin1Char(' ') + db::ServerColumnType(f);
    if (f.required) col += QStringLiteral(" NOT NULL");
    if (f.kind == db::Kind::Text) {
      // The name carries the field and its size into the message of a refused write.
      const QString rule = QStringLiteral("bytes:%1:%2").arg(f.name).arg(f.size);
      if (rule.toUtf8().size() > 63)
        throw db::Error(QStringLiteral("テーブル %1 のフィールド名「%2」が長すぎます").arg(def.name, f.name));
      col += QStringLiteral(" CONSTRAINT %1 CHECK (%2)").arg(c.quote(rule), db::ServerByteRule(c, f));
    }
    cols << col;
  }
  c.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(c.table(def.name), cols.join(QStringLiteral(", "))), {}, def.name);
  for (const db::Index& ix : def.indexes) {
    QStringList fields;
    for (const QString& f : ix.fields) fields << c.quote(f);
    c.exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
               .arg(ix.unique ? QStringLiteral("UNIQUE ") : QString(), c.quote(ix.name), c.table(def.name),
                    fields.join(QStringLiteral(", "))),
           {}, def.name);
  }
}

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
  initWardDemoResource();
  QFile f(QStringLiteral(":/demo/masters.json"));
  if (!f.open(QIODevice::ReadOnly)) throw db::Error(QStringLiteral("デモデータを読めません"));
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
    const int no = it[QStringLiteral("no")].toInt();
    insert(c, QStringLiteral("D_項目情報"), {QStringLiteral("項目番号"), QStringLiteral("表示順"), QStringLiteral("項目名称")},
           {no, double(++order), it[QStringLiteral("name")].toString()});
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

  int code = 0;
  for (const QJsonValue& v : demo[QStringLiteral("dateExplanations")].toArray()) {
    ++code;
    insert(c, QStringLiteral("S_日付説明"), {QStringLiteral("説明コード"), QStringLiteral("説明"), QStringLiteral("表示順")},
           {QString::number(code), v.toString(), code});
  }
  if (log) *log << QStringLiteral("デモ: 日付説明 %1 件").arg(code);
}

}  // namespace

QList<db::TableDef> WardTables() {
  QList<db::TableDef> out;
  for (const db::TableDef& d : Schemas::MasterLocationTables())
    if (shared(d.name)) out << d;
  return out;
}

int CreateWard(const QString& Server, const QString& Ward, bool Demo, QString* ErrMsg, QStringList* Log) {
  try {
    db::ServerConnection c(Server, Ward);
    if (c.wardExists())
      throw db::Error(QStringLiteral("サーバー %1 にはワード %2 がすでにあります。別のワード名を --ward で指定してください")
                          .arg(c.server(), c.ward()));
    QStringList log;
    db::ServerTransaction tx(c);
    c.exec(QStringLiteral("CREATE SCHEMA %1").arg(c.quote(c.ward())));
    log << QStringLiteral("ワード作成: %1（%2）").arg(c.ward(), c.server());
    for (const db::TableDef& def : WardTables()) {
      createTable(c, def);
      log << QStringLiteral("テーブル作成: %1.%2").arg(c.ward(), def.name);
    }
    if (Demo) addDemo(c, &log);
    tx.commit();
    if (Log) *Log << log;
    return 0;
  } catch (const db::Error& e) {
    if (ErrMsg) *ErrMsg = e.message();
    return -1;
  }
}

}  // namespace lumera
