/*
 * Holds the small helpers of the table engine: constructing errors, finding a field or the key
 * index, the zero date, table base names, access to result rows, and the mapping between field
 * kinds and declared SQL types. DeclaredType and FieldFromDeclaredType turn each kind and text
 * size into its declared type and back. A structure read from a file therefore gets the same kinds
 * and sizes it was created with.
 */
#include "platform/db/db.h"

#include <QRegularExpression>

namespace lumera::db {

Error::Error(const QString& message, Reason reason)
    : std::runtime_error(message.toStdString()), message_(message), reason_(reason) {}

// ---------------------------------------------------------------------------------------------
// Definitions

int TableDef::fieldIndex(const QString& n) const {
  // Matches names exactly, case included, and returns the first match, or -1 when there is none.
  for (int i = 0; i < fields.size(); ++i)
    if (fields[i].name == n) return i;
  return -1;
}

const Index* TableDef::key() const {
  // The first unique index in declaration order; nullptr when the table has none.
  for (const Index& i : indexes)
    if (i.unique) return &i;
  return nullptr;
}

QDate ZeroDate() { return QDate(1899, 12, 30); }

bool IsDateSet(const QVariant& v) {
  if (v.isNull()) return false;
  // A QDate is used as it is, and any other value is parsed as ISO text. Text that does not parse
  // gives an invalid date, which counts as unset. "1899-12-30" is unset, while "1899-12-31" is
  // set.
  QDate d = v.typeId() == QMetaType::QDate ? v.toDate() : QDate::fromString(v.toString(), Qt::ISODate);
  return d.isValid() && d > ZeroDate();
}

QString BaseName(const QString& tableName) {
  QString n = tableName;
  // Removes one ".db" in any case: "X.DB" gives "X", and "X.db.db" gives "X.db".
  if (n.endsWith(QLatin1String(".db"), Qt::CaseInsensitive)) n.chop(3);
  return n;
}

int Rows::column(const QString& name) const { return int(columns.indexOf(name)); }

QVariant Rows::value(int row, const QString& col) const {
  const int c = column(col);
  // An unknown column throws instead of returning an index of -1.
  if (c < 0) throw Error(QStringLiteral("項目 %1 は結果にありません").arg(col));
  return data.at(row).at(c);
}

QString DeclaredType(const Field& f) {
  switch (f.kind) {
    case Kind::Text: return QStringLiteral("CHAR(%1)").arg(f.size);
    // The words "MEMO TEXT" keep the memo kind visible and give the column text affinity: a
    // bare MEMO would turn a memo "0012" into the number 12.
    case Kind::Memo: return QStringLiteral("MEMO TEXT");
    case Kind::Short: return QStringLiteral("SMALLINT");
    case Kind::Integer: return QStringLiteral("INTEGER");
    case Kind::Float: return QStringLiteral("DOUBLE");
    case Kind::Date: return QStringLiteral("DATE");
    case Kind::Logical: return QStringLiteral("BOOLEAN");
    case Kind::Picture: return QStringLiteral("BLOB");
  }
  return {};
}

bool FieldFromDeclaredType(const QString& declIn, Field* f) {
  const QString decl = declIn.trimmed().toUpper();
  // Only CHAR with digits matches, after trimming and upper-casing: "char(30)" gives Text of size
  // 30. "CHAR(30) NOT NULL" matches nothing below either, so the result is false.
  static const QRegularExpression charRe(QStringLiteral("^CHAR\\((\\d+)\\)$"));
  const auto m = charRe.match(decl);
  if (m.hasMatch()) {
    f->kind = Kind::Text;
    f->size = m.captured(1).toInt();
    return true;
  }
  f->size = 0;
  if (decl == QLatin1String("MEMO TEXT")) f->kind = Kind::Memo;
  else if (decl == QLatin1String("SMALLINT")) f->kind = Kind::Short;
  else if (decl == QLatin1String("INTEGER")) f->kind = Kind::Integer;
  else if (decl == QLatin1String("DOUBLE")) f->kind = Kind::Float;
  else if (decl == QLatin1String("DATE")) f->kind = Kind::Date;
  else if (decl == QLatin1String("BOOLEAN")) f->kind = Kind::Logical;
  else if (decl == QLatin1String("BLOB")) f->kind = Kind::Picture;
  else return false;
  return true;
}

}  // namespace lumera::db
