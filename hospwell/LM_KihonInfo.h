#pragma once
// The hospital's basic information: the one record of name, telephone number and extension that
// the plan printout carries in its head.
//
// The window edits a work copy of the record; the master changes only when the user saves, and
// then holds exactly that one record.
//
// Every operation returns 0 on success and -1 on failure with the reason in ErrMsg.
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

#include "common/MasterWork.h"
#include "platform/db/db.h"

namespace lumera {

class WorkTableModel;

class TLMCKihonInfo : public QObject {
  Q_OBJECT
 public:
  // The fields of the master and of its work copy.
  static const QString kByoinName;
  static const QString kTelNO;
  static const QString kNaisenNO;

  // Connects to the location of alias LUMERA; a failure to find it is reported by the first
  // operation.
  explicit TLMCKihonInfo(QObject* parent = nullptr);
  ~TLMCKihonInfo() override;

  // The work copy: one record once LoadMasterToWork has run.
  WorkTableModel* WK_KihonInfo() const { return work_; }

  // The work copy becomes one record with the master's first record (empty texts when the
  // master holds none), and the master is held for editing while the module lives. A failed load
  // empties the work copy (when it can) and the save is refused until a load succeeds.
  int LoadMasterToWork();
  // Loaded for reading only, since another program or workstation edits the master; the text
  // says who.
  bool ReadOnly() const { return data_->ReadOnly(); }
  QString ReadOnlyText() const { return data_->ReadOnlyText(); }
  // The master becomes exactly the work record, in one transaction: a failure leaves it as it was.
  int SaveWorkToMaster();

  QString ErrMsg;

 private:
  db::Connection& conn();

  std::unique_ptr<TMasterWork> data_;
  WorkTableModel* work_ = nullptr;
};

}  // namespace lumera
