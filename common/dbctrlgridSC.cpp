/*
 * Shows the records of an item model as a fixed number of stacked panels, each built once by the
 * panel factory and rebound to whichever record falls in its place as the grid scrolls. A mapping
 * names a child widget, a model column and a property. Values flow into the widgets in applyValues
 * and back through setData in commitMapping: at once for most controls, and on editingFinished or
 * loss of focus for text entries, which only mark themselves dirty while typed into. The current
 * record is a persistent index, and every structural notification from the model ends in
 * afterStructureChange, which rebinds the panels, keeps the scroll bar in step and announces the
 * current record; edits still pending are stashed before such a change and written back after it.
 * Event filters on every panel widget route clicks, double clicks and the wheel to the grid.
 */
#include "common/dbctrlgridSC.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>

#include <algorithm>

#include "common/dbgridSC.h"

namespace lumera {

// Relays a mapped control's change signal, whatever its signature, to the grid together with
// the slot and mapping it belongs to.
class CtrlGridEditWatcher : public QObject {
  Q_OBJECT
 public:
  // slot is the panel's index in slots_ and mapping its index in mappings_; the grid looks both up
  // again on each change.
  CtrlGridEditWatcher(TDBCtrlGridSC* grid, int slot, int mapping, QObject* parent)
      : QObject(parent), grid_(grid), slot_(slot), mapping_(mapping) {}
  int slot() const { return slot_; }
  int mapping() const { return mapping_; }

 public Q_SLOTS:
  // This one argument-less slot serves any notify signal, since Qt lets a signal connect to a slot
  // that takes fewer arguments.
  void changed() { grid_->onEdited(this); }

 private:
  TDBCtrlGridSC* grid_;
  int slot_;
  int mapping_;
};

// One panel on screen. It paints its own background so that the current record stands out
// while the controls on it keep their own look.
class TDBCtrlGridSC::Panel : public QWidget {
 public:
  Panel(TDBCtrlGridSC* grid, int index, QWidget* parent)
      : QWidget(parent), grid_(grid), index_(index) {
    setObjectName(QStringLiteral("Panel%1").arg(index + 1));
    // Clicks end here; the grid sees them through its event filter, not twice.
    setAttribute(Qt::WA_NoMousePropagation);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QPalette& pal = palette();
    // The panel reads its slot's row through the grid at each paint, so rebinding a panel needs
    // only an update().
    const int row = grid_->slots_[index_].row;
    const bool current = row >= 0 && row == grid_->currentRow();
    const QRect r = rect();
    // The stripes go by record number rather than panel position, so row 5 gets AlternateBase
    // whichever panel shows it.
    p.fillRect(r, row % 2 ? pal.color(QPalette::AlternateBase) : pal.color(QPalette::Base));
    if (current) {
      p.fillRect(r, grid_->selectedColor());
      // A narrow bar in the full highlight colour keeps the current panel recognisable even
      // when its controls cover most of the tinted background.
      p.fillRect(QRect(r.left(), r.top(), 3, r.height()), pal.color(QPalette::Highlight));
      const QWidget* f = QApplication::focusWidget();
      // The outline is drawn only while the focus lies in the grid or inside it.
      if (f && (f == grid_ || grid_->isAncestorOf(f))) {
        p.setPen(QPen(pal.color(QPalette::Highlight), 1));
        p.drawRect(r.adjusted(0, 0, -1, -1));
      }
    }
    p.setPen(pal.color(QPalette::Mid));
    p.drawLine(r.bottomLeft(), r.bottomRight());
  }

 private:
  TDBCtrlGridSC* grid_;
  int index_;
};

TDBCtrlGridSC::TDBCtrlGridSC(QWidget* parent) : QAbstractScrollArea(parent) {
  // StrongFocus lets the arrow and page keys reach keyPressEvent even when no panel control has
  // the focus.
  setFocusPolicy(Qt::StrongFocus);
  // With the bar always shown, the viewport width, and so every panel's width, does not change
  // with the record count.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setBackgroundRole(QPalette::Window);
  viewport()->setAutoFillBackground(true);
  // The scroll bar's value is top_, the first shown record, so one step is one record.
  verticalScrollBar()->setSingleStep(1);
  // Application-wide focus changes drive two things: commits when a control is left, and a change
  // of current record when a control of another panel is entered.
  connect(qApp, &QApplication::focusChanged, this, &TDBCtrlGridSC::onFocusChanged);
  syncScrollBar();
}

TDBCtrlGridSC::~TDBCtrlGridSC() {
  // Closing the window moves the focus out of the panels, which would commit into a grid
  // whose members are already gone: the panels go first, with every notification cut.
  dying_ = true;
  // qApp is disconnected first so that onFocusChanged cannot run while the panels are being
  // deleted.
  disconnect(qApp, nullptr, this, nullptr);
  for (auto& c : modelConnections_) QObject::disconnect(c);
  for (auto& s : slots_) delete s.panel;
  slots_.clear();
}

// ---- configuration --------------------------------------------------------------------------

void TDBCtrlGridSC::setModel(QAbstractItemModel* model) {
  if (model == model_) return;
  for (auto& c : modelConnections_) QObject::disconnect(c);
  modelConnections_.clear();
  // The old current row is taken from the cache because current_ is cleared just below.
  const int previous = currentRowCache_;
  model_ = model;
  current_ = QPersistentModelIndex();
  top_ = 0;
  if (model_) {
    auto& mc = modelConnections_;
    mc.push_back(connect(model_, &QAbstractItemModel::modelAboutToBeReset, this,
                         &TDBCtrlGridSC::onModelAboutToBeReset));
    mc.push_back(connect(model_, &QAbstractItemModel::modelReset, this, &TDBCtrlGridSC::onModelReset));
    // Before rows or columns shift, the values of dirty widgets are saved against persistent
    // indexes, so that they reach the right records afterwards.
    mc.push_back(connect(model_, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { stashEdits(); }));
    mc.push_back(connect(model_, &QAbstractItemModel::rowsAboutToBeMoved, this, [this] { stashEdits(); }));
    mc.push_back(connect(model_, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { stashEdits(); }));
    mc.push_back(connect(model_, &QAbstractItemModel::columnsAboutToBeInserted, this, [this] { stashEdits(); }));
    mc.push_back(connect(model_, &QAbstractItemModel::columnsAboutToBeRemoved, this, [this] { stashEdits(); }));
    mc.push_back(connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                         &TDBCtrlGridSC::onRowsAboutToBeRemoved));
    mc.push_back(connect(model_, &QAbstractItemModel::rowsRemoved, this, &TDBCtrlGridSC::onRowsRemoved));
    mc.push_back(connect(model_, &QAbstractItemModel::rowsInserted, this, &TDBCtrlGridSC::onRowsInserted));
    mc.push_back(connect(model_, &QAbstractItemModel::rowsMoved, this, [this] { onRowsMoved(); }));
    mc.push_back(connect(model_, &QAbstractItemModel::layoutChanged, this, [this] { onLayoutChanged(); }));
    mc.push_back(connect(model_, &QAbstractItemModel::dataChanged, this,
                         [this](const QModelIndex& tl, const QModelIndex& br) { onDataChanged(tl, br); }));
    // Inserting or removing columns keeps the current record but rebinds every panel, since the
    // mapped column numbers may now point elsewhere.
    for (auto sig : {&QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved})
      mc.push_back(connect(model_, sig, this, [this] { afterStructureChange(currentRow(), false); }));
    mc.push_back(connect(model_, &QAbstractItemModel::columnsMoved, this, [this] { bindAll(); }));
    // If the model dies first, the grid drops it and empties itself; the connections die with the
    // sender, so their list is only cleared.
    mc.push_back(connect(model_, &QObject::destroyed, this, [this] {
      model_ = nullptr;
      modelConnections_.clear();
      current_ = QPersistentModelIndex();
      stash_.clear();
      afterStructureChange(-1, true);
    }));
    // A non-empty model starts with its first record current, which afterStructureChange then
    // announces against previous.
    if (recordCount() > 0) current_ = model_->index(0, 0);
  }
  // Every slot is unbound so that afterStructureChange rebinds them all from scratch.
  for (auto& s : slots_) s.row = -1;
  afterStructureChange(previous, true);
}

void TDBCtrlGridSC::setPanelFactory(PanelFactory factory) {
  // The factory builds each panel's contents, so replacing it discards every panel and builds new
  // ones.
  factory_ = std::move(factory);
  for (auto& s : slots_) delete s.panel;
  slots_.clear();
  rebuildSlots();
}

void TDBCtrlGridSC::addMapping(const QString& childName, int column, const QByteArray& property) {
  // A new mapping is attached to the existing panels at once and filled in on the bound ones, so
  // mappings may be added after the panels exist.
  mappings_.append({childName, column, property});
  for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
    attachMapping(slots_[i], i, static_cast<int>(mappings_.size()) - 1);
    if (slots_[i].row >= 0) applyValues(slots_[i], static_cast<int>(mappings_.size()) - 1);
  }
}

void TDBCtrlGridSC::clearMappings() {
  // Pending edits are written first, while the widgets and mappings still line up.
  commitAll();
  mappings_.clear();
  for (auto& s : slots_) {
    // Deleting a watcher cuts its connections; the widgets themselves stay on their panels.
    for (QObject* w : s.watchers) delete w;
    s.widgets.clear();
    s.dirty.clear();
    s.watchers.clear();
  }
}

void TDBCtrlGridSC::setPanelBinder(PanelBinder binder) {
  binder_ = std::move(binder);
  bindAll();
}

void TDBCtrlGridSC::addDoubleClickChild(const QString& childName) {
  if (!dblClickChildren_.contains(childName)) dblClickChildren_.append(childName);
}

void TDBCtrlGridSC::setRowCount(int n) {
  // There is always at least one panel: setRowCount(0) gives 1.
  n = std::max(1, n);
  if (n == rowCount_) return;
  rowCount_ = n;
  rebuildSlots();
  updateGeometry();
}

void TDBCtrlGridSC::setPanelHeight(int h) {
  panelHeight_ = std::max(1, h);
  updateGeometry();
}

// The panels share the viewport height evenly, with the remainder left blank at the bottom; a
// 302-pixel viewport with 4 panels gives 75 each.
int TDBCtrlGridSC::currentPanelHeight() const { return std::max(1, viewport()->height() / rowCount_); }

QColor TDBCtrlGridSC::selectedColor() const {
  if (selectedColor_.isValid()) return selectedColor_;
  QColor c = palette().color(QPalette::Highlight);
  // By default the highlight colour is used at alpha 60 of 255, painted over the base so that the
  // stripe still shows through.
  c.setAlpha(60);
  return c;
}

void TDBCtrlGridSC::setSelectedColor(const QColor& c) {
  selectedColor_ = c;
  refreshPanels();
}

// ---- panels ---------------------------------------------------------------------------------

void TDBCtrlGridSC::rebuildSlots() {
  // Shrinking deletes panels from the end; growing builds new ones carrying all the current
  // mappings.
  while (static_cast<int>(slots_.size()) > rowCount_) {
    delete slots_.back().panel;
    slots_.pop_back();
  }
  while (static_cast<int>(slots_.size()) < rowCount_) {
    slots_.emplace_back();
    buildSlot(slots_.back(), static_cast<int>(slots_.size()) - 1);
  }
  afterStructureChange(currentRow(), false);
}

void TDBCtrlGridSC::buildSlot(Slot& s, int index) {
  s.panel = new Panel(this, index, viewport());
  s.row = -1;
  if (factory_) factory_(s.panel);
  // The widgets, dirty and watchers vectors are indexed by mapping number and hold one entry per
  // mapping, even when the child is missing.
  for (int m = 0; m < mappings_.size(); ++m) attachMapping(s, index, m);
  // The filter covers the panel and every widget inside it, and the ChildAdded case in eventFilter
  // extends it to widgets added later.
  watchTree(s.panel);
  // A panel stays hidden until it is bound; layoutSlots shows only panels whose row is 0 or more.
  s.panel->hide();
}

void TDBCtrlGridSC::attachMapping(Slot& s, int index, int m) {
  QWidget* w = s.panel->findChild<QWidget*>(mappings_[m].childName);
  s.widgets.push_back(w);
  s.dirty.push_back(false);
  s.watchers.push_back(nullptr);
  // A child missing from this panel leaves null entries, and the mapping is then skipped for this
  // panel.
  if (!w) return;
  const QMetaObject* mo = w->metaObject();
  // An empty property name selects the widget's USER property, such as text for a line edit or
  // checked for a check box.
  const QMetaProperty prop = mappings_[m].property.isEmpty()
                                 ? mo->userProperty()
                                 : mo->property(mo->indexOfProperty(mappings_[m].property.constData()));
  auto* watcher = new CtrlGridEditWatcher(this, index, m, s.panel);
  s.watchers[m] = watcher;
  // A control without a notify signal never marks itself dirty; only submit writes its value.
  if (prop.hasNotifySignal()) {
    const int slotIndex = watcher->metaObject()->indexOfSlot("changed()");
    QObject::connect(w, prop.notifySignal(), watcher, watcher->metaObject()->method(slotIndex));
  }
  if (auto* le = qobject_cast<QLineEdit*>(w))
    connect(le, &QLineEdit::editingFinished, watcher, [this, index, m] {
      if (index < static_cast<int>(slots_.size())) commitMapping(slots_[index], m);
    });
}

void TDBCtrlGridSC::watchTree(QObject* o) {
  o->installEventFilter(this);
  for (QObject* c : o->children())
    if (c->isWidgetType()) watchTree(c);
}

void TDBCtrlGridSC::layoutSlots() {
  const int h = currentPanelHeight();
  const int w = viewport()->width();
  for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
    Slot& s = slots_[i];
    // Panel i sits at y = i*h; with h = 75, panel 2 starts at 150.
    s.panel->setGeometry(0, i * h, w, h);
    s.panel->setVisible(s.row >= 0);
  }
}

QList<QWidget*> TDBCtrlGridSC::panels() const {
  QList<QWidget*> out;
  for (const auto& s : slots_) out.append(s.panel);
  return out;
}

QWidget* TDBCtrlGridSC::panelForRow(int row) const {
  // Only records shown on screen have a panel; any other row gives nullptr.
  if (row < 0) return nullptr;
  for (const auto& s : slots_)
    if (s.row == row) return s.panel;
  return nullptr;
}

int TDBCtrlGridSC::slotOfWidget(const QWidget* w) const {
  for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
    const QWidget* p = slots_[i].panel;
    // The panel itself or any descendant maps to the slot; the first panel that contains the
    // widget wins.
    if (w == p || p->isAncestorOf(w)) return i;
  }
  return -1;
}

int TDBCtrlGridSC::rowOfWidget(const QWidget* w) const {
  const int s = w ? slotOfWidget(w) : -1;
  return s < 0 ? -1 : slots_[s].row;
}

void TDBCtrlGridSC::refreshPanels() {
  // Nothing is repainted while frozen().
  if (frozen()) return;
  for (auto& s : slots_) s.panel->update();
}

// ---- binding --------------------------------------------------------------------------------

namespace {

QMetaProperty mappedProperty(const QWidget* w, const QByteArray& name) {
  const QMetaObject* mo = w->metaObject();
  return name.isEmpty() ? mo->userProperty() : mo->property(mo->indexOfProperty(name.constData()));
}

// The model's value in the form the widget's property holds; an unset or unconvertible value
// becomes the property's empty value.
QVariant asPropertyValue(QVariant v, const QMetaProperty& prop) {
  // A property of type QVariant takes the model value as it is, null included.
  if (prop.metaType() == QMetaType::fromType<QVariant>()) return v;
  // A null model value for a QString property gives an empty QString, and the text "abc" for an
  // int property fails to convert and gives 0.
  if (!v.isValid() || v.isNull() || (v.metaType() != prop.metaType() && !v.convert(prop.metaType())))
    return QVariant(prop.metaType());
  return v;
}

}  // namespace

void TDBCtrlGridSC::bindAll() {
  if (frozen()) return;
  const int n = recordCount();
  for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
    // Panel i shows record top_ + i, or nothing past the last record: with top_ 8, 10 records and
    // 4 panels, the rows are 8, 9, -1, -1.
    const int row = top_ + i < n ? top_ + i : -1;
    bindSlot(slots_[i], row);
  }
  layoutSlots();
  refreshPanels();
}

void TDBCtrlGridSC::bindSlot(Slot& s, int row) {
  s.row = row;
  // Rebinding discards the dirty marks, so pending edits must be committed or stashed before this.
  std::fill(s.dirty.begin(), s.dirty.end(), false);
  if (row < 0) return;
  applyValues(s);
  // The binder runs after the mapped values are in place.
  if (binder_) binder_(s.panel, row);
}

void TDBCtrlGridSC::applyValues(Slot& s, int mappingIndex) {
  if (!model_ || s.row < 0) return;
  // The flag suppresses onEdited for the notify signals these writes fire; it is restored rather
  // than cleared so that a nested call leaves it set for the outer one.
  const bool wasBinding = binding_;
  binding_ = true;
  for (int m = 0; m < mappings_.size(); ++m) {
    // A mappingIndex of -1 applies every mapping; any other value applies only that one.
    if (mappingIndex >= 0 && m != mappingIndex) continue;
    QWidget* w = s.widgets[m];
    if (!w) continue;
    const QMetaProperty prop = mappedProperty(w, mappings_[m].property);
    if (!prop.isValid()) continue;
    const QVariant v = asPropertyValue(model_->data(model_->index(s.row, mappings_[m].column), Qt::EditRole), prop);
    // Writing an equal value would still reset a text cursor or scroll position.
    if (prop.read(w) != v) prop.write(w, v);
  }
  binding_ = wasBinding;
}

void TDBCtrlGridSC::onEdited(QObject* watcher) {
  if (dying_ || binding_) return;
  auto* wt = static_cast<CtrlGridEditWatcher*>(watcher);
  // A watcher whose slot no longer exists is ignored.
  if (wt->slot() >= static_cast<int>(slots_.size())) return;
  Slot& s = slots_[wt->slot()];
  s.dirty[wt->mapping()] = true;
  QWidget* w = s.widgets[wt->mapping()];
  // Controls other than text entries write at once; text entries only stay marked until
  // editingFinished or the focus leaves them.
  if (w && !isTextEntry(w)) commitMapping(s, wt->mapping());
}

bool TDBCtrlGridSC::isTextEntry(const QWidget* w) const {
  // A read-only line edit does not count as text entry, so a change made to it commits at once.
  if (auto* le = qobject_cast<const QLineEdit*>(w)) return !le->isReadOnly();
  if (qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w)) return true;
  if (auto* cb = qobject_cast<const QComboBox*>(w)) return cb->isEditable();
  return false;
}

void TDBCtrlGridSC::commitMapping(Slot& s, int m) {
  if (dying_ || binding_ || !model_ || s.row < 0 || m >= static_cast<int>(s.dirty.size())) return;
  // The mark is cleared first, so that whatever the outcome, this edit is no longer pending.
  s.dirty[m] = false;
  QWidget* w = s.widgets[m];
  if (!w) return;
  const QMetaProperty prop = mappedProperty(w, mappings_[m].property);
  if (!prop.isValid()) return;
  const QModelIndex idx = model_->index(s.row, mappings_[m].column);
  if (!idx.isValid()) return;
  const QVariant value = prop.read(w);
  // The comparison is made in the property's form, so a null model value and an empty text count
  // as equal, and nothing is written.
  if (asPropertyValue(model_->data(idx, Qt::EditRole), prop) == value) return;
  // A refused value must not stay on screen as if it had been stored.
  if (!model_->setData(idx, value, Qt::EditRole)) applyValues(s, m);
}

void TDBCtrlGridSC::commitSlot(Slot& s) {
  for (int m = 0; m < static_cast<int>(s.dirty.size()); ++m)
    if (s.dirty[m]) commitMapping(s, m);
}

void TDBCtrlGridSC::commitAll() {
  for (auto& s : slots_) commitSlot(s);
}

void TDBCtrlGridSC::submit() {
  for (auto& s : slots_)
    for (int m = 0; m < static_cast<int>(s.dirty.size()); ++m) {
      // Controls without a change signal never mark themselves; compare them all.
      s.dirty[m] = true;
      commitMapping(s, m);
    }
}

void TDBCtrlGridSC::onFocusChanged(QWidget* old, QWidget* now) {
  if (old) {
    const int si = slotOfWidget(old);
    if (si >= 0) {
      Slot& s = slots_[si];
      for (int m = 0; m < static_cast<int>(s.dirty.size()); ++m) {
        QWidget* w = s.widgets[m];
        // Only mappings whose widget is, or contains, the control losing the focus are written.
        if (!s.dirty[m] || !w || !(w == old || w->isAncestorOf(old))) continue;
        // A focus move that stays inside one mapped widget does not end its editing.
        if (now && (w == now || w->isAncestorOf(now))) continue;
        commitMapping(s, m);
      }
    }
  }
  // Entering a control of another panel makes that panel's record current, as a click does.
  if (now) {
    const int si = slotOfWidget(now);
    if (si >= 0 && slots_[si].row >= 0) moveTo(slots_[si].row);
  }
  // The repaint shows or removes the focus outline on the current panel.
  refreshPanels();
}

// ---- position -------------------------------------------------------------------------------

int TDBCtrlGridSC::recordCount() const {
  // A model without columns counts as empty, since the current record is an index in column 0.
  if (!model_ || model_->columnCount() <= 0) return 0;
  return model_->rowCount();
}

int TDBCtrlGridSC::currentRow() const { return current_.isValid() ? current_.row() : -1; }

void TDBCtrlGridSC::setCurrentRow(int row) { moveTo(row); }

void TDBCtrlGridSC::setTop(int top) {
  const int n = recordCount();
  // top is clamped to 0 through n - rowCount_: 10 records with 4 panels allow 0 to 6.
  top = std::clamp(top, 0, std::max(0, n - rowCount_));
  if (top == top_) return;
  // Edits are committed before bindAll, which drops the dirty marks.
  commitAll();
  top_ = top;
  bindAll();
  syncScrollBar();
}

void TDBCtrlGridSC::moveTo(int row) {
  const int n = recordCount();
  if (n == 0) return;
  // A target past either end is clamped: PageDown from row 8 of 10 with 4 panels lands on 9.
  row = std::clamp(row, 0, n - 1);
  const int previous = currentRow();
  if (row == previous) return;
  // Pending edits are written under the old binding, before any rebind.
  commitAll();

  // The control that has the focus in the current panel keeps it in the panel that becomes
  // current, so typing and tabbing continue on the new record.
  QString focusName;
  QWidget* f = QApplication::focusWidget();
  const int focusSlot = f ? slotOfWidget(f) : -1;
  // The focus is carried over only when it lies inside the panel of the old current record.
  if (focusSlot >= 0 && slots_[focusSlot].row == previous) {
    // The nearest named widget between the focus and its panel is taken; unnamed wrappers are
    // passed over.
    for (QWidget* w = f; w && w != slots_[focusSlot].panel; w = w->parentWidget())
      if (!w->objectName().isEmpty()) {
        focusName = w->objectName();
        break;
      }
  }

  current_ = model_->index(row, 0);
  int top = top_;
  // The grid scrolls just enough to show the row: row 12 with top 5 and 4 panels gives top 9.
  if (row < top) top = row;
  if (row >= top + rowCount_) top = row - rowCount_ + 1;
  if (top != top_) {
    top_ = top;
    bindAll();
    syncScrollBar();
  }
  // The cache is updated here so that a later afterStructureChange sees no change to announce.
  currentRowCache_ = row;
  refreshPanels();

  if (!focusName.isEmpty()) {
    QWidget* panel = panelForRow(row);
    // When the focus already lies inside the new panel, it is left where it is.
    if (panel && !(f && panel->isAncestorOf(f))) {
      QWidget* target = panel->findChild<QWidget*>(focusName);
      if (target && target->isEnabled() && target->focusPolicy() != Qt::NoFocus) target->setFocus();
    }
  }
  Q_EMIT currentRowChanged(row, previous);
}

void TDBCtrlGridSC::syncScrollBar() {
  QScrollBar* sb = verticalScrollBar();
  const bool was = scrolling_;
  // The flag stops scrollContentsBy from calling setTop again when setValue moves the bar.
  scrolling_ = true;
  // The range ends where the last page starts: 10 records with 4 panels give 0 to 6.
  sb->setRange(0, std::max(0, recordCount() - rowCount_));
  sb->setPageStep(rowCount_);
  sb->setValue(top_);
  scrolling_ = was;
}

void TDBCtrlGridSC::scrollContentsBy(int, int) {
  if (scrolling_) return;
  setTop(verticalScrollBar()->value());
  // The current record is always on screen: scrolling it away takes the nearest shown record.
  const int cur = currentRow();
  if (cur < 0) return;
  // The nearest shown record is the first or the last panel's, whichever side the current record
  // left by.
  if (cur < top_)
    moveTo(top_);
  else if (cur >= top_ + rowCount_)
    moveTo(top_ + rowCount_ - 1);
}

void TDBCtrlGridSC::beginUpdate() {
  // Calls may nest; only the first one turns updates off.
  if (freeze_++ == 0) viewport()->setUpdatesEnabled(false);
}

void TDBCtrlGridSC::endUpdate() {
  // An unbalanced endUpdate is ignored, and only the outermost one rebinds and repaints.
  if (freeze_ == 0 || --freeze_ > 0) return;
  afterStructureChange(currentRow(), false);
  viewport()->setUpdatesEnabled(true);
  viewport()->update();
}

// ---- model notifications --------------------------------------------------------------------

void TDBCtrlGridSC::onModelAboutToBeReset() {
  // The current row is kept as a number because a reset invalidates the persistent index.
  rowBeforeReset_ = currentRow();
  // Edits pending across a reset are dropped, not written back.
  stash_.clear();
}

void TDBCtrlGridSC::stashEdits() {
  if (!model_) return;
  for (auto& s : slots_) {
    if (s.row < 0) continue;
    for (int m = 0; m < static_cast<int>(s.dirty.size()); ++m) {
      QWidget* w = s.widgets[m];
      if (!s.dirty[m] || !w) continue;
      const QMetaProperty prop = mappedProperty(w, mappings_[m].property);
      if (!prop.isValid()) continue;
      // The persistent index follows its record through the move, and the value is what the widget
      // holds.
      stash_.push_back({QPersistentModelIndex(model_->index(s.row, mappings_[m].column)), prop.read(w)});
      s.dirty[m] = false;
    }
  }
}

void TDBCtrlGridSC::applyStash() {
  // The stash is taken out before writing, so it is empty even if a write leads back here.
  auto pending = std::move(stash_);
  stash_.clear();
  for (const auto& p : pending)
    if (p.index.isValid() && p.index.data(Qt::EditRole) != p.value)
      model_->setData(p.index, p.value, Qt::EditRole);
}

void TDBCtrlGridSC::onModelReset() {
  const int n = recordCount();
  // The same row number is kept, clamped: row 7 before a reset that leaves 5 records becomes 4.
  current_ = n > 0 ? QPersistentModelIndex(model_->index(std::clamp(rowBeforeReset_, 0, n - 1), 0))
                   : QPersistentModelIndex();
  // A reset counts as a replaced record, so the current record is announced even when its row
  // number stays the same.
  afterStructureChange(currentRowCache_, true);
}

void TDBCtrlGridSC::onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) {
  if (parent.isValid()) return;
  const int cur = currentRow();
  // The record after the removed block takes the place of a removed current record.
  rowBeforeReset_ = (cur >= first && cur <= last) ? first : -1;
  stashEdits();
}

void TDBCtrlGridSC::onRowsRemoved(const QModelIndex& parent, int, int) {
  if (parent.isValid()) return;
  const int n = recordCount();
  bool replaced = false;
  // A removed current record leaves current_ invalid, so the row chosen in onRowsAboutToBeRemoved
  // takes its place.
  if (!current_.isValid() && n > 0) {
    current_ = model_->index(std::clamp(rowBeforeReset_, 0, n - 1), 0);
    replaced = true;
  }
  rowBeforeReset_ = -1;
  // The current record is announced when it was replaced or when no records are left.
  afterStructureChange(currentRowCache_, replaced || n == 0);
}

void TDBCtrlGridSC::onRowsInserted(const QModelIndex& parent, int first, int) {
  if (parent.isValid()) return;
  bool replaced = false;
  if (!current_.isValid() && recordCount() > 0) {
    // An insert into an empty grid makes the first inserted record current.
    current_ = model_->index(first, 0);
    replaced = true;
  }
  afterStructureChange(currentRowCache_, replaced);
}

void TDBCtrlGridSC::onRowsMoved() { afterStructureChange(currentRowCache_, false); }

void TDBCtrlGridSC::onLayoutChanged() { afterStructureChange(currentRowCache_, false); }

void TDBCtrlGridSC::onDataChanged(const QModelIndex& tl, const QModelIndex& br) {
  if (frozen()) return;
  // An invalid corner index means every bound panel is refreshed.
  const bool all = !tl.isValid() || !br.isValid();
  for (auto& s : slots_) {
    if (s.row < 0 || (!all && (s.row < tl.row() || s.row > br.row()))) continue;
    applyValues(s);
    if (binder_) binder_(s.panel, s.row);
  }
}

// Re-establishes every invariant after the records changed under the grid: a current record
// exactly when there are records, that record on screen, the panels bound, the scroll bar in
// step. Announces the current record when its row or identity changed.
void TDBCtrlGridSC::afterStructureChange(int previousRow, bool recordReplaced) {
  const int n = recordCount();
  if (n == 0) {
    current_ = QPersistentModelIndex();
  } else if (!current_.isValid()) {
    current_ = model_->index(0, 0);
    recordReplaced = true;
  }
  const int cur = currentRow();
  // The old top is clamped to the new record count, then moved just enough to keep the current
  // record on screen.
  int top = std::clamp(top_, 0, std::max(0, n - rowCount_));
  if (cur >= 0) {
    if (cur < top) top = cur;
    if (cur >= top + rowCount_) top = cur - rowCount_ + 1;
  }
  top_ = top;
  // The slots are unbound before the stash is written, so the dataChanged that those writes cause
  // touches no panel until bindAll fills them all.
  for (auto& s : slots_) s.row = -1;
  if (model_) applyStash();
  bindAll();
  syncScrollBar();
  // A reset that keeps row 3 current leaves cur equal to the cache, but recordReplaced still
  // announces it.
  const bool changed = cur != currentRowCache_ || (recordReplaced && cur >= 0) ||
                       (cur < 0 && previousRow >= 0);
  currentRowCache_ = cur;
  if (changed) Q_EMIT currentRowChanged(cur, previousRow);
}

// ---- input ----------------------------------------------------------------------------------

void TDBCtrlGridSC::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // Panels are resized along with the viewport.
  layoutSlots();
}

void TDBCtrlGridSC::wheelEvent(QWheelEvent* e) {
  e->accept();
  if (isWheelPhaseMarker(e)) return;
  const int cur = currentRow();
  // The wheel moves the current record, not the top; moveTo scrolls only as far as it needs to.
  if (cur >= 0) moveTo(cur + wheelStep(e));
}

void TDBCtrlGridSC::keyPressEvent(QKeyEvent* e) {
  const int cur = currentRow();
  // With no current record, keys pass straight to the base class.
  if (cur < 0) return QAbstractScrollArea::keyPressEvent(e);
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  switch (e->key()) {
    case Qt::Key_Up: moveTo(cur - 1); break;
    case Qt::Key_Down: moveTo(cur + 1); break;
    case Qt::Key_PageUp: moveTo(cur - rowCount_); break;
    case Qt::Key_PageDown: moveTo(cur + rowCount_); break;
    case Qt::Key_Home:
      // Home and End without Ctrl go to the base class; only Ctrl+Home and Ctrl+End jump to the
      // first or last record.
      if (!ctrl) return QAbstractScrollArea::keyPressEvent(e);
      moveTo(0);
      break;
    case Qt::Key_End:
      if (!ctrl) return QAbstractScrollArea::keyPressEvent(e);
      moveTo(recordCount() - 1);
      break;
    default: return QAbstractScrollArea::keyPressEvent(e);
  }
  e->accept();
}

QSize TDBCtrlGridSC::sizeHint() const {
  int w = 300;
  // The width comes from the first panel's size hint, with 300 pixels at least.
  if (!slots_.empty()) w = std::max(w, slots_.front().panel->sizeHint().width());
  const int f = 2 * frameWidth();
  return {w + f + verticalScrollBar()->sizeHint().width(), rowCount_ * panelHeight_ + f};
}

QSize TDBCtrlGridSC::minimumSizeHint() const {
  const int f = 2 * frameWidth();
  // The minimum allows 8 pixels for each panel.
  return {100 + f + verticalScrollBar()->sizeHint().width(), rowCount_ * 8 + f};
}

void TDBCtrlGridSC::mousePressEvent(QMouseEvent* e) {
  // A click on the viewport outside any panel takes the focus for the grid.
  setFocus(Qt::MouseFocusReason);
  e->accept();
}

void TDBCtrlGridSC::mouseDoubleClickEvent(QMouseEvent* e) {
  e->accept();
  // A double click on the viewport outside any panel reports the current record.
  Q_EMIT doubleClicked(currentRow());
}

bool TDBCtrlGridSC::eventFilter(QObject* watched, QEvent* e) {
  if (!watched->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(watched);
  switch (e->type()) {
    case QEvent::ChildAdded: {
      QObject* c = static_cast<QChildEvent*>(e)->child();
      // This keeps the filter on widgets added to a panel later.
      if (c->isWidgetType()) watchTree(c);
      return false;
    }
    case QEvent::Wheel:
      // Over a panel the wheel steps records, whatever control lies under the cursor.
      wheelEvent(static_cast<QWheelEvent*>(e));
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* me = static_cast<QMouseEvent*>(e);
      const int si = slotOfWidget(w);
      if (si < 0) return false;
      // An event that a child ignores is sent on to its parent, and the filter sees it again
      // there; the same type, timestamp and position mark that second sight.
      const MouseKey key{static_cast<int>(e->type()), me->timestamp(), me->globalPosition()};
      if (key.type == lastMouse_.type && key.timestamp == lastMouse_.timestamp &&
          key.global == lastMouse_.global)
        return false;  // a parent seeing the event the child did not take
      lastMouse_ = key;
      const int row = slots_[si].row;
      if (row >= 0) moveTo(row);
      // A click on a control that takes no focus gives it to the grid, unless the control is
      // part of one that does (the viewport of a memo hands the focus on to the memo).
      bool takesFocus = false;
      // The walk goes up from the clicked widget to its panel, looking for any widget that takes
      // focus by click.
      for (QWidget* p = w; p && !takesFocus; p = p == slots_[si].panel ? nullptr : p->parentWidget())
        takesFocus = p->focusPolicy() & Qt::ClickFocus;
      if (!takesFocus) setFocus(Qt::MouseFocusReason);
      if (e->type() == QEvent::MouseButtonDblClick) {
        // A double click counts on the panel background, on a label, or inside a child named
        // through addDoubleClickChild.
        bool counts = w == slots_[si].panel || qobject_cast<QLabel*>(w);
        for (QWidget* p = w; !counts && p && p != slots_[si].panel; p = p->parentWidget())
          counts = dblClickChildren_.contains(p->objectName());
        if (counts) Q_EMIT doubleClicked(currentRow());
      }
      // The filter returns false, so the clicked control still receives the event.
      return false;
    }
    default: return false;
  }
}

}  // namespace lumera

#include "dbctrlgridSC.moc"
