// The plan program's windows for the manual, on the demo installation's first plan.
#include <QApplication>
#include <QDir>
#include <QPushButton>

#include "careplot/CareplotWidgets.h"
#include "careplot/InputShosai.h"
#include "careplot/dadaM.h"
#include "careplot/menu.h"
#include "careplot/rizirer.h"
#include "common/CommonFunc.h"
#include "docs/manual/shots/shots.h"

namespace lumera::manual {
namespace {

// The first demo plan's header table and its patient.
bool firstPlan(QString* kanjaCD, QString* table) {
  // Header tables are matched by the D_*_H.db pattern and sorted by name, and the first one is
  // used. chopped(3) strips the ".db" to give the table name.
  const QStringList heads = QDir(demoRoot() + QStringLiteral("/KangoData"))
                                .entryList({QStringLiteral("D_*_H.db")}, QDir::Files, QDir::Name);
  // With no plan, the function returns false and leaves both outputs untouched.
  if (heads.isEmpty()) return false;
  *table = heads.first().chopped(3);
  *kanjaCD = KanjaCDFromName(*table);
  return true;
}

// masters is declared before form, so it is built first and destroyed last, which outlives the
// pointer that form receives.
struct Editor {
  TC_DB masters;
  Tkeikaku_form form{&masters};
};

Editor* openEditor() {
  QApplication::setFont(careplot::ProportionalFont());
  QString cd, table;
  if (!firstPlan(&cd, &table)) return nullptr;
  auto* e = new Editor;
  // A nonzero OpenPlan frees the editor and returns null, which the shots turn into an empty Shot.
  if (e->form.OpenPlan(cd, table) != 0) {
    delete e;
    return nullptr;
  }
  e->form.show();
  return e;
}

LUMERA_SHOT("careplot-list", [] {
  QApplication::setFont(careplot::ProportionalFont());
  auto* masters = new TC_DB;
  auto* w = new Tmenu_form(masters);
  // The menu holds a pointer to masters, so the window is deleted first.
  return Shot{w, [w, masters] {
                delete w;
                delete masters;
              }};
});

LUMERA_SHOT("careplot-editor", [] {
  Editor* e = openEditor();
  if (!e) return Shot{};
  return Shot{&e->form, [e] { delete e; }};
});

LUMERA_SHOT("careplot-detail", [] {
  Editor* e = openEditor();
  if (!e) return Shot{};
  // The detail window is parented to the form and is deleted before the editor.
  auto* d = new TFormInputShosai(e->form.Rows(), 0, &e->form);
  d->SetWeek(1);
  d->show();
  return Shot{d, [e, d] {
                delete d;
                delete e;
              }};
});

LUMERA_SHOT("careplot-updateinfo", [] {
  Editor* e = openEditor();
  if (!e) return Shot{};
  Shot s{&e->form, [e] { delete e; }};
  s.openModal = [e] {
    // If no such button exists, nothing opens and the tool reports that no modal window came up.
    if (auto* b = e->form.findChild<QPushButton*>(QStringLiteral("BitBtnUpdInfo"))) b->click();
  };
  return s;
});

}  // namespace
}  // namespace lumera::manual
