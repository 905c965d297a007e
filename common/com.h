#pragma once
#include <QString>

namespace lumera {

// Resolves Rel against Base when Rel begins with "."; any other Rel is returned unchanged.
QString CombinePath(const QString& Base, const QString& Rel, const QString& Sep = QStringLiteral("/"));

}  // namespace lumera
