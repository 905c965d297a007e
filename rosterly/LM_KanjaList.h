#pragma once
// The patient list of the patient program's main window: a work copy of every patient with the
// birthday in Japanese-era form, shown in one of two orders, with a current row.
#include <QAbstractTableModel>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

#include "platform/db/db.h"
#include "platform/report/report.h"

class QItemSelectionModel;
class QWidget;

namespace lumera {

// The rows of the list as the window's grid shows them: one column per field of the work table,
// headed by the field's name unless the window gives a column a title of its own.
class TKanjaListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                     int role = Qt::EditRole) override;

  // Column of a field, -1 when the list has no such field.
  int fieldColumn(const QString& field) const;
  QVariant value(int row, const QString& field) const;

  void setRows(db::Rows rows);

 private:
  db::Rows rows_;
  QHash<QString, QString> titles_;
};

class TLMCKanjaList : public QObject {
  Q_OBJECT
 public:
  static const QString Q_KanjaListByNO;
  static const QString Q_KanjaListByKana;

  explicit TLMCKanjaList(QObject* parent = nullptr);
  ~TLMCKanjaList() override;

  // Rebuilds the work list from the patient master and shows it again in the current order,
  // positioned on its first row. 0, or -1 with ErrMsg.
  int LoadList();
  // Shows the list by kana name or by patient number (both compared as text: "10" before "9"),
  // positioned on its first row. 0, or -1 with ErrMsg.
  int SortByKana();
  int SortByKanjaNO();
  // Moves the current row to the patient whose number is exactly KanjaCD; without one the
  // current row stays. Never fails.
  int LocateKanja(const QString& KanjaCD);

  // Prints the list in its current order (report "Report1" of the patient list layout in the
  // program folder) to the output the user chooses, or to out. 0 (also when the user cancelled
  // the output dialog), or -1 with ErrMsg.
  int PrintList(QWidget* parent = nullptr);
  int PrintList(const report::Output& out);

  // The statement the list is shown with (one of the two above).
  QString CurrentStatement() const { return statement_; }

  TKanjaListModel* model() const { return model_; }
  // The current row of the list; the window's grid shares it.
  QItemSelectionModel* selection() const { return selection_; }
  int RecordCount() const { return model_->rowCount(); }
  // -1 when the list is empty.
  int CurrentRow() const;
  void SetCurrentRow(int row);
  // A field of the current row as text ("" when the list is empty).
  QString CurrentText(const QString& field) const;

  QString ErrMsg;

 private:
  int reopen(const QString& statement);
  db::Connection& connection();

  std::unique_ptr<db::Connection> conn_;
  std::vector<db::OpenTable> held_;
  QString statement_;
  TKanjaListModel* model_ = nullptr;
  QItemSelectionModel* selection_ = nullptr;
};

}  // namespace lumera
