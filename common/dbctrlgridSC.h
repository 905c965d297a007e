#pragma once
// Panel grid: one panel of controls per record, a fixed number of panels on screen.
//
// Only the visible panels exist as widgets. Each visible slot is built once by the panel
// factory and re-bound to another record whenever the grid scrolls, so a long list with many
// controls per panel costs no more than the few panels the user sees.
//
// The controls of every panel carry the same object names (the names the windows use, such as
// DBEditKomoku); reach the ones of a record through panelForRow() or currentPanel(), never
// through a search of the whole window.
#include <QAbstractScrollArea>
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAbstractItemModel;

namespace lumera {

class TDBCtrlGridSC : public QAbstractScrollArea {
  Q_OBJECT
  Q_PROPERTY(int RowCount READ rowCount WRITE setRowCount)
  Q_PROPERTY(int PanelHeight READ panelHeight WRITE setPanelHeight)
  Q_PROPERTY(QColor SelectedColor READ selectedColor WRITE setSelectedColor)

 public:
  // Builds the controls of one empty panel (children of `panel`, laid out by a layout or by
  // fixed geometry). Called once per visible slot.
  using PanelFactory = std::function<void(QWidget* panel)>;
  // Called after the mapped values of a panel have been set for `row`, and again whenever that
  // row's data change: the place for pictures, colours and read-only states that depend on the
  // record.
  using PanelBinder = std::function<void(QWidget* panel, int row)>;

  explicit TDBCtrlGridSC(QWidget* parent = nullptr);
  ~TDBCtrlGridSC() override;

  void setModel(QAbstractItemModel* model);
  QAbstractItemModel* model() const { return model_; }

  // Replaces the panels; mappings and binder stay.
  void setPanelFactory(PanelFactory factory);
  // Binds the child named `childName` of every panel to `column` of the panel's record through
  // `property` (the widget's user property when empty). Edits are written back with
  // setData(EditRole): text fields when they lose the focus or finish editing, other controls at
  // once, and every pending edit before the panel shows another record.
  void addMapping(const QString& childName, int column, const QByteArray& property = {});
  void clearMappings();
  void setPanelBinder(PanelBinder binder);
  // Double clicks on these children count as double clicks on the grid (labels and the panel
  // background always do).
  void addDoubleClickChild(const QString& childName);

  // Number of panels shown at once.
  int rowCount() const { return rowCount_; }
  void setRowCount(int n);
  // Preferred height of one panel, for the size hint. The panels always share the height the
  // grid actually has, so changing RowCount at a fixed grid height makes them taller or
  // shorter.
  int panelHeight() const { return panelHeight_; }
  void setPanelHeight(int h);
  // The height each panel has now.
  int currentPanelHeight() const;

  QColor selectedColor() const;
  void setSelectedColor(const QColor& c);

  // The current record: -1 exactly when the model is empty (or absent).
  int currentRow() const;
  void setCurrentRow(int row);
  // First record shown in the top panel.
  int topRow() const { return top_; }
  int recordCount() const;

  // The panel showing `row`, or nullptr when that row is not on screen.
  QWidget* panelForRow(int row) const;
  QWidget* currentPanel() const { return panelForRow(currentRow()); }
  // The record a panel (or any widget inside one) shows; -1 for none.
  int rowOfWidget(const QWidget* w) const;
  // Every panel that exists, shown or not, top to bottom.
  QList<QWidget*> panels() const;

  // Writes every pending edit back to the model. Pending edits survive rows being inserted,
  // removed or moved elsewhere; a model reset drops them, so call this before re-reading.
  void submit();

  // While frozen (nestable), the panels are neither re-bound nor repainted; the current record
  // still moves and signals as usual. The last endUpdate shows the final state.
  void beginUpdate();
  void endUpdate();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  // After the current record moved (by wheel, key, click, scroll bar, code or a model change)
  // and the panels show the new position. Also after a reset of a non-empty model, because
  // the current record is then another one even when the row number is the same.
  void currentRowChanged(int current, int previous);
  // Double click on a panel (or on the grid outside the panels). `row` is the current record
  // after the click, -1 on an empty grid.
  void doubleClicked(int row);

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  class Panel;
  struct Mapping {
    QString childName;
    int column;
    QByteArray property;
  };
  struct Slot {
    Panel* panel = nullptr;
    int row = -1;
    std::vector<QPointer<QWidget>> widgets;  // per mapping; null when the child is absent
    std::vector<bool> dirty;                 // per mapping
    std::vector<QObject*> watchers;          // owned by the panel
  };

  void rebuildSlots();
  void buildSlot(Slot& s, int index);
  void attachMapping(Slot& s, int index, int m);
  void watchTree(QObject* o);
  void layoutSlots();
  void bindAll();
  void bindSlot(Slot& s, int row);
  void applyValues(Slot& s, int mappingIndex = -1);
  void commitSlot(Slot& s);
  void commitMapping(Slot& s, int m);
  void commitAll();
  void onEdited(QObject* watcher);
  void onFocusChanged(QWidget* old, QWidget* now);
  void syncScrollBar();
  void moveTo(int row);
  void setTop(int top);
  int slotOfWidget(const QWidget* w) const;
  bool isTextEntry(const QWidget* w) const;
  bool frozen() const { return freeze_ > 0; }
  void refreshPanels();

  // Model notifications.
  void onModelAboutToBeReset();
  void onModelReset();
  void onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
  void onRowsRemoved(const QModelIndex& parent, int first, int last);
  void onRowsInserted(const QModelIndex& parent, int first, int last);
  void onRowsMoved();
  void stashEdits();
  void applyStash();
  void onLayoutChanged();
  void onDataChanged(const QModelIndex& tl, const QModelIndex& br);
  void afterStructureChange(int previousRow, bool recordReplaced);

  QAbstractItemModel* model_ = nullptr;
  std::vector<QMetaObject::Connection> modelConnections_;
  PanelFactory factory_;
  PanelBinder binder_;
  QList<Mapping> mappings_;
  QStringList dblClickChildren_;
  std::vector<Slot> slots_;
  int rowCount_ = 3;
  int panelHeight_ = 40;
  QColor selectedColor_;
  int top_ = 0;
  QPersistentModelIndex current_;
  int currentRowCache_ = -1;   // row number last announced
  int rowBeforeReset_ = -1;    // where the current record stood before a reset or removal
  // Edits not yet written when the model's rows are about to shift, kept by cell so that they
  // reach their own record once the change is done.
  struct PendingEdit {
    QPersistentModelIndex index;
    QVariant value;
  };
  std::vector<PendingEdit> stash_;
  int freeze_ = 0;
  bool binding_ = false;
  bool scrolling_ = false;
  bool dying_ = false;
  // The same mouse event reaches every parent of the widget under the cursor; a double click
  // is acted on once.
  struct MouseKey {
    int type = 0;
    quint64 timestamp = 0;
    QPointF global;
  } lastMouse_;

  friend class CtrlGridEditWatcher;
};

}  // namespace lumera
