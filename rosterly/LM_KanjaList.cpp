/*
 * Keeps the patient list. LoadList copies every row of the patient master into a work table,
 * adding the birthday in short era form, and then queries the work table in the current sort order
 * into TKanjaListModel. LoadList and the sort methods all go through reopen, which replaces the
 * model's rows and makes the first row current; the current row lives in the QItemSelectionModel
 * built over the model. PrintList copies the rows, in the order shown, into a print table and runs
 * the report on it. The database connection is opened on first use and kept for the object's life.
 */
#include "rosterly/LM_KanjaList.h"

#include <QItemSelectionModel>

#include "common/ConstDef.h"
#include "common/comDir.h"
#include "common/FuncGetPath.h"
#include "rosterly/Wareki.h"

namespace lumera {

namespace {
// The list reads the work table, never the master directly; the print table gets a copy of the
// list for the report.
const QString kMaster = QStringLiteral("M_患者情報");
const QString kPrint = QStringLiteral("wkMI_患者情報");
const QString kWork = QStringLiteral("wkM_患者情報");
const QString kBirthDay = QStringLiteral("生年月日");
const QString kWareki = QStringLiteral("生年月日_和暦");
const QString kKanjaCD = QStringLiteral("患者番号");

// Double quotes let the Japanese table and field names serve as SQL identifiers.
QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }
}  // namespace

// Patients that share a kana name keep one order between reloads: by number among themselves.
// Kana names are ordered by reading, whether a row holds them half-width, in hiragana or in
// full-width katakana.
const QString TLMCKanjaList::Q_KanjaListByNO =
    QStringLiteral("SELECT * FROM \"wkM_患者情報\" ORDER BY \"患者番号\"");
const QString TLMCKanjaList::Q_KanjaListByKana =
    QStringLiteral("SELECT * FROM \"wkM_患者情報\" ORDER BY \"カナ氏名\" COLLATE KANA, \"患者番号\"");

// ---- TKanjaListModel ----

int TKanjaListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

// A valid parent would be a cell; the table is flat, so a cell has no children.
int TKanjaListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.columns.size());
}

QVariant TKanjaListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size() || index.column() >= rows_.columns.size()) return {};
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  const QVariant v = rows_.value(index.row(), index.column());
  // Dates are shown as "yyyy/MM/dd" and unset dates as blank; the edit role returns the raw value.
  if (role == Qt::DisplayRole && v.typeId() == QMetaType::QDate) {
    const QDate d = v.toDate();
    return db::IsDateSet(d) ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString();
  }
  return v;
}

QVariant TKanjaListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= rows_.columns.size())
    return QAbstractTableModel::headerData(section, orientation, role);
  const QString field = rows_.columns.at(section);
  // Titles are keyed by field name, not by section, so a title follows its field when setRows
  // brings the columns in another order. A field without a title shows its own name.
  return titles_.value(field, field);
}

bool TKanjaListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
  if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) || section < 0 ||
      section >= rows_.columns.size())
    return false;
  titles_.insert(rows_.columns.at(section), value.toString());
  Q_EMIT headerDataChanged(orientation, section, section);
  return true;
}

int TKanjaListModel::fieldColumn(const QString& field) const { return rows_.column(field); }

QVariant TKanjaListModel::value(int row, const QString& field) const {
  if (row < 0 || row >= rows_.size()) return {};
  return rows_.value(row, field);
}

void TKanjaListModel::setRows(db::Rows rows) {
  // A full reset: views drop their rows and the selection model loses its current index, which
  // reopen then sets again.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// ---- TLMCKanjaList ----

TLMCKanjaList::TLMCKanjaList(QObject* parent)
    : QObject(parent), statement_(Q_KanjaListByNO), model_(new TKanjaListModel(this)),
      selection_(new QItemSelectionModel(model_, this)) {}

TLMCKanjaList::~TLMCKanjaList() = default;

db::Connection& TLMCKanjaList::connection() {
  // Opened on first use, so a missing alias shows as the load error of the list.
  if (!conn_) {
    const db::Location location = AliasLocation(ConstDef::kAliasLumera);
    // The list lives in its work table while the window shows it.
    held_ = location.hold({kWork});
    conn_ = std::make_unique<db::Connection>(location);
  }
  return *conn_;
}

int TLMCKanjaList::LoadList() {
  try {
    db::Connection& c = connection();
    db::KeepAttached keep(c);
    // The work table's definition, needed to map the master's columns by position.
    const db::TableDef work = c.location().structure(kWork);
    {
      // Emptying and refilling share one transaction, committed only after the last row is in.
      db::Transaction tx(c);
      c.exec(QStringLiteral("DELETE FROM %1").arg(quoted(kWork)));
      const db::Rows master = c.query(QStringLiteral("SELECT * FROM %1").arg(quoted(kMaster)));
      const int n = int(master.columns.size());
      // The first n fields of the work table take the master's columns by position, and one more
      // field is needed for the era text. A master of 8 columns therefore needs a work table of at
      // least 9 fields, among them 生年月日_和暦.
      if (n > work.fields.size() - 1 || work.fieldIndex(kWareki) < 0)
        throw db::Error(QStringLiteral("患者一覧の作業表 %1 の項目が患者マスタ %2 と合いません。").arg(kWork, kMaster));
      // Field by field in the master's order; the era form of the birthday after them.
      QStringList cols, marks;
      for (int i = 0; i < n; ++i) {
        cols << quoted(work.fields.at(i).name);
        marks << QStringLiteral("?");
      }
      cols << quoted(kWareki);
      marks << QStringLiteral("?");
      db::Statement ins(c, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(quoted(kWork), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
      // -1 when the master has no birthday column; every row then gets an empty era text.
      const int birth = master.column(kBirthDay);
      for (int r = 0; r < master.size(); ++r) {
        for (int i = 0; i < n; ++i) ins.bind(i, master.value(r, i));
        const QVariant b = birth < 0 ? QVariant() : master.value(r, birth);
        ins.bind(n, db::IsDateSet(b) ? wareki::FormatShort(b.toDate()) : QString());
        ins.execute();
      }
      tx.commit();
    }
    // Reopened with the sort last chosen, so a reload keeps the user's order.
    return reopen(statement_);
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    // On a db::Error the model keeps its old rows.
    return -1;
  }
}

int TLMCKanjaList::PrintList(QWidget* parent) {
  report::Output out;
  // Only the parent is set; the other output settings keep their defaults.
  out.parent = parent;
  return PrintList(out);
}

int TLMCKanjaList::PrintList(const report::Output& out) {
  report::Data data;
  try {
    db::Connection& c = connection();
    db::KeepAttached keep(c);
    // The print copy holds the rows in the order the list shows them.
    const db::Rows rows = c.query(statement_);
    {
      db::Transaction tx(c);
      c.exec(QStringLiteral("DELETE FROM %1").arg(quoted(kPrint)));
      // An empty list still clears the print table, so the report shows no rows left from an
      // earlier print.
      if (!rows.isEmpty()) {
        QStringList cols, marks;
        for (const QString& col : rows.columns) {
          cols << quoted(col);
          marks << QStringLiteral("?");
        }
        db::Statement ins(c, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(quoted(kPrint), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        for (const QVariantList& row : rows.data) {
          for (int i = 0; i < row.size(); ++i) ins.bind(i, row[i]);
          ins.execute();
        }
      }
      tx.commit();
    }
    // Read back by rowid, the order in which the rows were inserted.
    data.sets.insert(QStringLiteral("RvDSC_KanjaList"), c.query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(quoted(kPrint))));
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
  TLCDir dir;
  QString pg;
  // The report's project file is looked up in the program directory; if that lookup fails,
  // printing ends with its message.
  if (dir.GetPgDir(pg) != 0) {
    ErrMsg = dir.ErrMsg;
    return -1;
  }
  data.params.insert(QStringLiteral("AppName"), QStringLiteral("Lumera"));
  return report::RunReport(report::ProjectFileName(pg, QStringLiteral("KanjaList")), QStringLiteral("Report1"), data,
                           out, &ErrMsg);
}

int TLMCKanjaList::SortByKana() { return reopen(Q_KanjaListByKana); }
int TLMCKanjaList::SortByKanjaNO() { return reopen(Q_KanjaListByNO); }

int TLMCKanjaList::reopen(const QString& statement) {
  try {
    db::Rows rows = connection().query(statement);
    // statement_ changes only after the query succeeds, so a failed sort leaves the previous order
    // in force.
    statement_ = statement;
    model_->setRows(std::move(rows));
    // Row 0 becomes current after every reload; with no rows SetCurrentRow does nothing.
    SetCurrentRow(0);
    return 0;
  } catch (const db::Error& e) {
    ErrMsg = e.message();
    return -1;
  }
}

// Returns 0 whether or not the number is found; when it is absent, the current row stays where it
// was.
int TLMCKanjaList::LocateKanja(const QString& KanjaCD) {
  for (int r = 0; r < model_->rowCount(); ++r)
    if (model_->value(r, kKanjaCD).toString() == KanjaCD) {
      SetCurrentRow(r);
      break;
    }
  return 0;
}

int TLMCKanjaList::CurrentRow() const {
  const QModelIndex i = selection_->currentIndex();
  return i.isValid() ? i.row() : -1;
}

void TLMCKanjaList::SetCurrentRow(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  const QModelIndex cur = selection_->currentIndex();
  // The current column is kept when the row changes.
  const int column = cur.isValid() ? cur.column() : 0;
  selection_->setCurrentIndex(model_->index(row, column),
                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QString TLMCKanjaList::CurrentText(const QString& field) const {
  // With no current row, value() gets -1 and gives an empty text.
  return model_->value(CurrentRow(), field).toString();
}

}  // namespace lumera
