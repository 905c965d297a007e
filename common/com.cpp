#include "common/com.h"

#include <QStringList>

namespace lumera {

namespace {
// A trailing separator yields no empty last part; two in a row yield an empty part.
QStringList splitParts(const QString& s, const QString& sep) {
  QStringList parts = s.split(sep);
  if (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
  return parts;
}
}  // namespace

QString CombinePath(const QString& Base, const QString& Rel, const QString& Sep) {
  if (!Rel.startsWith(QLatin1Char('.'))) return Rel;
  QStringList base = splitParts(Base, Sep);
  QStringList rel = splitParts(Rel, Sep);
  const qsizetype rounds = base.size();
  for (qsizetype i = 0; i < rounds; ++i) {
    if (rel.isEmpty() || rel.first() != QLatin1String("..")) break;
    base.removeLast();
    rel.removeFirst();
  }
  if (!rel.isEmpty() && rel.first() == QLatin1String(".")) rel.removeFirst();
  if (!rel.isEmpty()) return base.join(Sep) + Sep + rel.join(Sep);
  return base.join(Sep);
}

}  // namespace lumera
