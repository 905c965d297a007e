#include "lumera/FormStay.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "lumera/MenuArt.h"
#include "lumera/MenuWidgets.h"

namespace lumera {

TFStay::TFStay(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
  setObjectName(QStringLiteral("FStay"));
  setFont(launcher::launcherFont());
  setWindowTitle(QStringLiteral("実行中"));
  // Closing frees the window; it never takes the focus from what the user is doing.
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowIcon(launcher::tilePixmap(launcher::Art::Launcher, 32));

  L_msg = new QLabel(QStringLiteral("XXX中です。しばらくお待ち下さい。"), this);
  L_msg->setObjectName(QStringLiteral("L_msg"));
  L_msg->setWordWrap(true);
  L_msg->setMinimumWidth(360);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setTextVisible(false);

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(22, 18, 22, 20);
  lay->setSpacing(12);
  lay->addWidget(L_msg);
  lay->addWidget(ProgressBar1);
}

bool TFStay::event(QEvent* e) {
  if (e->type() == QEvent::WindowDeactivate) {
    // Back on top of everything, without taking the focus.
    QTimer::singleShot(0, this, [this] { raise(); });
  }
  return QWidget::event(e);
}

}  // namespace lumera
